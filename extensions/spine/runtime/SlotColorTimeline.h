#pragma once

#include "spine/runtime/CurveTimeline.h"

namespace spine {

// Colour keys of one slot: the light colour (all four channels, red-green-blue only, or alpha only),
// optionally followed by the dark colour's red, green and blue.
class SlotColorTimeline : public CurveTimeline {
public:
    enum class Kind { Rgba, Rgb, Alpha, Rgba2, Rgb2 };

    SlotColorTimeline(Kind kind, size_t frameCount, int slotIndex);

    Kind getKind() const { return kind; }
    int getSlotIndex() const { return slotIndex; }

    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event*>* events, float alpha, MixBlend blend,
        MixDirection direction) override;

private:
    Kind kind;
    int slotIndex;
};

}
