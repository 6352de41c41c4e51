#pragma once

#include "base/Clonable.h"
#include "base/Object.h"
#include "base/Value.h"

namespace ax {

class SpriteFrame;

// One frame of a sprite-frame animation: the frame shown, for how many delay units, and user
// information handed to frame-event listeners (empty for most frames).
class AnimationFrame : public Object, public Clonable {
public:
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    ~AnimationFrame() override;

    // Holds a clone of the sprite frame.
    AnimationFrame* clone() const override;

    bool initWithSpriteFrame(SpriteFrame* newSpriteFrame, float delayUnits, const ValueMap& userInfo);

    SpriteFrame* getSpriteFrame() const { return spriteFrame; }
    float getDelayUnits() const { return units; }
    void setDelayUnits(float delayUnits) { units = delayUnits; }
    const ValueMap& getUserInfo() const { return info; }

private:
    AnimationFrame() = default;

    SpriteFrame* spriteFrame = nullptr;
    float units = 0.0f;
    ValueMap info;
};

}
