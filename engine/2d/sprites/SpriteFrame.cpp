/*
 * Fills a sprite frame from pixel measurements, storing them beside copies divided by the content
 * scale factor, and holds one reference to its texture. Creation and cloning both run through
 * initWithTexture. A frame without a texture can still name a file, which getTexture then resolves
 * through the texture cache.
 */
#include "2d/sprites/SpriteFrame.h"

#include "base/Director.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace ax {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels)
{
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame()
{
    if (texture)
        texture->release();
}

bool SpriteFrame::initWithTexture(Texture2D* newTexture, const Rect& newRectInPixels, bool isRotated,
                                  const Vec2& newOffsetInPixels, const Size& newUntrimmedSizeInPixels)
{
    // The new texture is retained before the old one is released, so passing the texture already
    // held cannot destroy it in between.
    if (newTexture)
        newTexture->retain();
    if (texture)
        texture->release();
    texture = newTexture;
    const float factor = Director::getInstance()->getContentScaleFactor();
    rectInPixels = newRectInPixels;
    // With a factor of 2, a rectangle 100 pixels wide becomes 50 points wide.
    rect = {newRectInPixels.origin.x / factor, newRectInPixels.origin.y / factor,
            newRectInPixels.size.width / factor, newRectInPixels.size.height / factor};
    offsetInPixels = newOffsetInPixels;
    offset = {newOffsetInPixels.x / factor, newOffsetInPixels.y / factor};
    untrimmedSizeInPixels = newUntrimmedSizeInPixels;
    untrimmedSize = {newUntrimmedSizeInPixels.width / factor, newUntrimmedSizeInPixels.height / factor};
    rotated = isRotated;
    // NaN is unequal to itself, which is how hasAnchorPoint and hasCenterRect detect absence.
    // Initialising again therefore drops both values.
    anchorPoint = {kAbsent, kAbsent};
    centerRect = {kAbsent, kAbsent, kAbsent, kAbsent};
    return true;
}

SpriteFrame* SpriteFrame::clone() const
{
    SpriteFrame* copy = createWithTexture(texture, rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    copy->polyInfo = polyInfo;
    return copy;
}

Texture2D* SpriteFrame::getTexture() const
{
    if (texture || textureFileName.empty())
        return texture;
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // The image is returned without being stored or retained, so the frame does not own it.
    return cache ? cache->addImage(textureFileName) : nullptr;
}

}
