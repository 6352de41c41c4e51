/*
 * Builds animations from sprite frames or ready-made animation frames and keeps the sum of their
 * delay units, from which the duration follows. Both factories and clone() pass through
 * initWithAnimationFrames, which checks the input before it changes anything.
 */
#include "2d/Animation.h"

#include <cmath>

#include "2d/AnimationFrame.h"
#include "2d/sprites/SpriteFrame.h"
#include "base/Log.h"

namespace ax {

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& spriteFrames, float delayPerUnit,
                                             uint32_t loops)
{
    std::vector<AnimationFrame*> frames;
    frames.reserve(spriteFrames.size());
    // One delay unit each, so delayPerUnit is the time every frame is shown.
    for (SpriteFrame* spriteFrame : spriteFrames)
        frames.push_back(AnimationFrame::create(spriteFrame, 1.0f, ValueMap()));
    return createWithAnimationFrames(frames, delayPerUnit, loops);
}

Animation* Animation::createWithAnimationFrames(const std::vector<AnimationFrame*>& frames, float delayPerUnit,
                                                uint32_t loops)
{
    auto* animation = new Animation();
    if (!animation->initWithAnimationFrames(frames, delayPerUnit, loops)) {
        animation->release();
        return nullptr;
    }
    animation->autorelease();
    return animation;
}

bool Animation::initWithAnimationFrames(const std::vector<AnimationFrame*>& newFrames, float delayPerUnit,
                                        uint32_t loopCount)
{
    if (!std::isfinite(delayPerUnit)) {
        logWarn("{}[Animation] refused a delay per unit of {}\n", delayPerUnit);
        return false;
    }
    for (AnimationFrame* frame : newFrames) {
        if (frame && !std::isfinite(frame->getDelayUnits())) {
            logWarn("{}[Animation] refused a frame of {} delay units\n", frame->getDelayUnits());
            return false;
        }
    }
    // Decided before the count is cut: 1048577 loops become endless with 1048576 stored, while
    // 1048576 stay a finite count.
    endless = loopCount > kMaxLoops;
    if (endless) {
        logWarn("{}[Animation] {} loops taken as forever\n", loopCount);
        loopCount = kMaxLoops;
    }
    unitDelay = delayPerUnit;
    loops = loopCount;
    // Filled aside and swapped in, so that frames present in both lists are retained again before
    // the old list lets go of them.
    RetainedVector<AnimationFrame> replacement;
    replacement.reserve(newFrames.size());
    totalUnits = 0.0f;
    // Null entries have nothing to show and are left out.
    for (AnimationFrame* frame : newFrames) {
        if (!frame)
            continue;
        replacement.pushBack(frame);
        totalUnits += frame->getDelayUnits();
    }
    frames.swap(replacement);
    return true;
}

Animation* Animation::clone() const
{
    Animation* copy = createWithAnimationFrames(std::vector<AnimationFrame*>(frames.begin(), frames.end()),
                                                unitDelay, loops);
    copy->restoreFrame = restoreFrame;
    // The copy was made from the already bounded count, which does not exceed the limit, so the
    // flag has to be carried over by hand.
    copy->endless = endless;
    return copy;
}

}
