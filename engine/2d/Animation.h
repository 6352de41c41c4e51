#pragma once

#include <cstdint>
#include <vector>

#include "base/Clonable.h"
#include "base/Object.h"
#include "base/RetainedVector.h"

namespace ax {

class AnimationFrame;
class SpriteFrame;

// A timed sequence of sprite frames: each frame lasts its delay units times the delay per unit.
class Animation : public Object, public Clonable {
public:
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& spriteFrames, float delayPerUnit,
                                             uint32_t loops);
    static Animation* createWithAnimationFrames(const std::vector<AnimationFrame*>& frames, float delayPerUnit,
                                                uint32_t loops);

    // Loop counts above this make the animation endless; the stored count stays bounded to this, so
    // a duration computed from it is finite.
    static constexpr uint32_t kMaxLoops = uint32_t(1) << 20;

    // Shares the frame objects.
    Animation* clone() const override;

    // Refuses a delay per unit or a frame's delay units that is not finite.
    bool initWithAnimationFrames(const std::vector<AnimationFrame*>& newFrames, float delayPerUnit,
                                 uint32_t loopCount);

    // One loop, in seconds.
    float getDuration() const { return unitDelay * totalUnits; }
    const RetainedVector<AnimationFrame>& getFrames() const { return frames; }
    float getDelayPerUnit() const { return unitDelay; }
    float getTotalDelayUnits() const { return totalUnits; }
    uint32_t getLoops() const { return loops; }
    // Played until stopped: Animate repeats one loop without end.
    bool isEndless() const { return endless; }
    void setEndless(bool forever) { endless = forever; }
    bool getRestoreOriginalFrame() const { return restoreFrame; }
    void setRestoreOriginalFrame(bool restore) { restoreFrame = restore; }

private:
    Animation() = default;

    float totalUnits = 0.0f;
    float unitDelay = 0.0f;
    RetainedVector<AnimationFrame> frames;
    bool restoreFrame = false;
    uint32_t loops = 0;
    bool endless = false;
};

}
