/*
 * Animates a slot's light and dark colours one float channel at a time. The kind fixes how many
 * values a frame holds and which channel each one drives, so a single loop in apply() serves all
 * kinds. The constructor registers the properties touched, and apply() mixes keyed values into the
 * slot's current colours.
 */
#include "spine/runtime/SlotColorTimeline.h"

#include "spine/runtime/Bone.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"

namespace spine {

namespace {

using Kind = SlotColorTimeline::Kind;

size_t valueCountOf(Kind kind)
{
    switch (kind) {
    case Kind::Rgba: return 4;
    case Kind::Rgb: return 3;
    case Kind::Alpha: return 1;
    case Kind::Rgba2: return 7;
    case Kind::Rgb2: return 6;
    }
    return 1;
}

// The channels each value of a kind sets: 0-3 light r, g, b, a; 4-6 dark r, g, b.
const int* channelsOf(Kind kind)
{
    static constexpr int rgba[] = {0, 1, 2, 3};
    static constexpr int alphaOnly[] = {3};
    static constexpr int rgba2[] = {0, 1, 2, 3, 4, 5, 6};
    static constexpr int rgb2[] = {0, 1, 2, 4, 5, 6};
    switch (kind) {
    case Kind::Rgba:
    // Rgb can share this table because its value count of 3 stops the loop before alpha.
    case Kind::Rgb: return rgba;
    case Kind::Alpha: return alphaOnly;
    case Kind::Rgba2: return rgba2;
    case Kind::Rgb2: return rgb2;
    }
    return rgba;
}

float& channel(Slot& slot, int index)
{
    Color& color = index < 4 ? slot.getColor() : slot.getDarkColor();
    float* channels[] = {&color.r, &color.g, &color.b, &color.a};
    // The remainder maps dark indices back to r, g, b: 4 gives 0 (red) and 6 gives 2 (blue).
    return *channels[index % 4];
}

float setupChannel(SlotData& data, int index)
{
    const Color& color = index < 4 ? data.getColor() : data.getDarkColor();
    const float channels[] = {color.r, color.g, color.b, color.a};
    return channels[index % 4];
}

}

SlotColorTimeline::SlotColorTimeline(Kind kind, size_t frameCount, int slotIndex)
    : CurveTimeline(frameCount, valueCountOf(kind)), kind(kind), slotIndex(slotIndex)
{
    if (kind != Kind::Alpha)
        propertyIds.push_back(makePropertyId(Property::Rgb, slotIndex));
    if (kind == Kind::Rgba || kind == Kind::Alpha || kind == Kind::Rgba2)
        propertyIds.push_back(makePropertyId(Property::Alpha, slotIndex));
    if (kind == Kind::Rgba2 || kind == Kind::Rgb2)
        propertyIds.push_back(makePropertyId(Property::Rgb2, slotIndex));
}

void SlotColorTimeline::apply(Skeleton& skeleton, float, float time, std::vector<Event*>*, float alpha, MixBlend blend, MixDirection)
{
    Slot& slot = *skeleton.getSlots()[static_cast<size_t>(slotIndex)];
    if (!slot.getBone().isActive())
        return;
    const int* channels = channelsOf(kind);
    for (size_t i = 0; i < getValueCount(); ++i) {
        float& value = channel(slot, channels[i]);
        const float setupValue = setupChannel(slot.getData(), channels[i]);
        // Before the first key, Setup restores the setup value, First eases towards it by alpha,
        // and other blends leave the channel alone.
        if (time < frameTime(0)) {
            if (blend == MixBlend::Setup)
                value = setupValue;
            else if (blend == MixBlend::First)
                value += (setupValue - value) * alpha;
            continue;
        }
        const float keyed = getCurveValue(time, i);
        if (alpha == 1) {
            value = keyed;
            continue;
        }
        // Setup mixes from the setup value, other blends from the current one. With alpha 0.5,
        // current 0.2 and keyed 1.0, the latter gives 0.6.
        if (blend == MixBlend::Setup)
            value = setupValue;
        value += (keyed - value) * alpha;
    }
}

}
