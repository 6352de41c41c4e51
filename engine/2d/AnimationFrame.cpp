/*
 * Pairs a retained sprite frame, which may be null, with its delay units and user information.
 */
#include "2d/AnimationFrame.h"

#include "2d/sprites/SpriteFrame.h"

namespace ax {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    auto* frame = new AnimationFrame();
    frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
    frame->autorelease();
    return frame;
}

AnimationFrame::~AnimationFrame()
{
    if (spriteFrame)
        spriteFrame->release();
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* newSpriteFrame, float delayUnits, const ValueMap& userInfo)
{
    // The new frame is retained before the old one is released, so passing the frame already held
    // does not destroy it.
    if (newSpriteFrame)
        newSpriteFrame->retain();
    if (spriteFrame)
        spriteFrame->release();
    spriteFrame = newSpriteFrame;
    units = delayUnits;
    info = userInfo;
    return true;
}

AnimationFrame* AnimationFrame::clone() const
{
    return create(spriteFrame ? spriteFrame->clone() : nullptr, units, info);
}

}
