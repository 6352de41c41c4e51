/*
 * Animates one or two properties of a single bone. The constructor translates the kind into
 * properties whose order matches the curve's value indices, so apply can handle every kind in one
 * loop: read the setup and current values, work out the new one, write it back. Keys are relative
 * to the setup pose: scale keys multiply it and the others are added to it.
 */
#include "spine/runtime/BoneTimeline.h"

#include "spine/runtime/Bone.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/MathUtil.h"
#include "spine/runtime/Skeleton.h"

namespace spine {

namespace {

size_t valueCountOf(BoneTimeline::Kind kind)
{
    using Kind = BoneTimeline::Kind;
    // The base class is built with this count, so it must agree with the number of properties the
    // constructor fills in for the kind.
    return kind == Kind::Translate || kind == Kind::Scale || kind == Kind::Shear ? 2 : 1;
}

}

BoneTimeline::BoneTimeline(Kind kind, size_t frameCount, int boneIndex)
    : CurveTimeline(frameCount, valueCountOf(kind)), kind(kind), boneIndex(boneIndex), properties{Property::Rotate, Property::Rotate}
{
    switch (kind) {
    case Kind::Rotate: properties[0] = Property::Rotate; break;
    case Kind::Translate: properties[0] = Property::X; properties[1] = Property::Y; break;
    case Kind::TranslateX: properties[0] = Property::X; break;
    case Kind::TranslateY: properties[0] = Property::Y; break;
    case Kind::Scale: properties[0] = Property::ScaleX; properties[1] = Property::ScaleY; break;
    case Kind::ScaleX: properties[0] = Property::ScaleX; break;
    case Kind::ScaleY: properties[0] = Property::ScaleY; break;
    case Kind::Shear: properties[0] = Property::ShearX; properties[1] = Property::ShearY; break;
    case Kind::ShearX: properties[0] = Property::ShearX; break;
    case Kind::ShearY: properties[0] = Property::ShearY; break;
    }
    // One-value kinds leave the second property at its initial Rotate, and this bound keeps it out
    // of use. Translate registers the same ids as TranslateX and TranslateY would for that bone.
    for (size_t i = 0; i < getValueCount(); ++i)
        propertyIds.push_back(makePropertyId(properties[i], boneIndex));
}

void BoneTimeline::apply(Skeleton& skeleton, float, float time, std::vector<Event*>*, float alpha, MixBlend blend, MixDirection)
{
    Bone& bone = *skeleton.getBones()[static_cast<size_t>(boneIndex)];
    if (!bone.isActive())
        return;
    const BoneData& setup = bone.getData();
    for (size_t i = 0; i < getValueCount(); ++i) {
        const Property property = properties[i];
        float setupValue = 0;
        float value = 0;
        switch (property) {
        case Property::Rotate: setupValue = setup.rotation; value = bone.getRotation(); break;
        case Property::X: setupValue = setup.x; value = bone.getX(); break;
        case Property::Y: setupValue = setup.y; value = bone.getY(); break;
        case Property::ScaleX: setupValue = setup.scaleX; value = bone.getScaleX(); break;
        case Property::ScaleY: setupValue = setup.scaleY; value = bone.getScaleY(); break;
        case Property::ShearX: setupValue = setup.shearX; value = bone.getShearX(); break;
        // ShearY is the one property left that the constructor can have stored.
        default: setupValue = setup.shearY; value = bone.getShearY(); break;
        }
        // Before the first key, First eases towards the setup value (from 20 towards 10 at alpha
        // 0.5 gives 15), while Replace and Add leave the current value alone.
        if (time < frameTime(0)) {
            if (blend == MixBlend::Setup)
                value = setupValue;
            else if (blend == MixBlend::First)
                value += (setupValue - value) * alpha;
        } else {
            const float keyed = getCurveValue(time, i);
            const bool scale = property == Property::ScaleX || property == Property::ScaleY;
            // The pose the key asks for, and what adding it contributes.
            const float target = scale ? keyed * setupValue : setupValue + keyed;
            // With a setup scale of 2 and a key of 1.5 the target is 3 and the added part 1; a
            // scale key of 1 adds nothing.
            const float added = scale ? (keyed - 1) * setupValue : keyed;
            switch (blend) {
            case MixBlend::Setup:
                // Starts from the setup value, so the current pose is discarded: setup 10 and
                // target 40 at alpha 0.5 give 25.
                value = setupValue + (target - setupValue) * alpha;
                break;
            case MixBlend::First:
            case MixBlend::Replace:
                // Full alpha assigns the target itself, free of rounding and angle wrapping.
                // Partial rotation wraps the difference first, so that the bone takes the shorter
                // way round.
                if (alpha == 1)
                    value = target;
                else if (property == Property::Rotate)
                    value += wrapDegrees(target - value) * alpha;
                else
                    value += (target - value) * alpha;
                break;
            case MixBlend::Add:
                // Builds on the current value without pulling it towards a target, so several
                // animations can stack.
                value += added * alpha;
                break;
            }
        }
        switch (property) {
        case Property::Rotate: bone.setRotation(value); break;
        case Property::X: bone.setX(value); break;
        case Property::Y: bone.setY(value); break;
        case Property::ScaleX: bone.setScaleX(value); break;
        case Property::ScaleY: bone.setScaleY(value); break;
        case Property::ShearX: bone.setShearX(value); break;
        default: bone.setShearY(value); break;
        }
    }
}

}
