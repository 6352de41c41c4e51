#pragma once

#include <cstdint>
#include <vector>

#include "base/actions/ActionInterval.h"
#include "base/Value.h"

namespace ax {

class Animation;
class EventCustom;
class Sprite;
class SpriteFrame;

// Plays a sprite-frame animation on a sprite. Each frame that carries user information is announced
// with the event "CCAnimationFrameDisplayedNotification" when it is shown.
class Animate : public ActionInterval {
public:
    static constexpr const char* FRAME_DISPLAYED_EVENT = "CCAnimationFrameDisplayedNotification";

    // The user data of the frame event.
    struct FrameDisplayedInfo {
        Sprite* target = nullptr;
        const ValueMap* frameUserInfo = nullptr;
    };

    static Animate* create(Animation* animation);

    ~Animate() override;

    Animate* clone() const override;
    // The frames in reverse order, as clones.
    Animate* reverse() override;
    bool isDone() const override;
    void startWithTarget(Node* newTarget) override;
    void step(float dt) override;
    void stop() override;
    void update(float t) override;

    bool initWithAnimation(Animation* newAnimation);
    Animation* getAnimation() const { return animation; }
    int32_t getCurrentFrameIndex() const { return currentFrame; }

private:
    Animate() = default;

    // Null when the target is not a sprite.
    Sprite* targetSprite() const;
    void computeFrameStarts();
    // One pass of an endless animation is one loop; it never ends.
    uint32_t loopsPerRun() const;
    void showFrame(Sprite* sprite, size_t index);
    void announceFrame(Sprite* sprite, const ValueMap& userInfo);
    void restoreSavedFrame(Sprite* sprite);

    Animation* animation = nullptr;
    // Fraction of a loop at which each frame starts.
    std::vector<float> frameStarts;
    int32_t nextFrame = 0;
    int32_t currentFrame = 0;
    uint32_t loopsDone = 0;
    SpriteFrame* savedFrame = nullptr;
    EventCustom* frameEvent = nullptr;
    FrameDisplayedInfo frameEventInfo;
};

}
