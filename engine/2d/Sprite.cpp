/*
 * Creates autoreleased sprites and holds one reference to the shown frame, retaining before
 * releasing so that setting the same frame again cannot destroy it.
 */
#include "2d/Sprite.h"

#include "2d/SpriteFrame.h"

namespace ax {

Sprite* Sprite::create()
{
    auto* sprite = new Sprite();
    if (!sprite->init()) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite::~Sprite()
{
    if (spriteFrame)
        spriteFrame->release();
}

void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    if (frame)
        frame->retain();
    if (spriteFrame)
        spriteFrame->release();
    spriteFrame = frame;
}

}
