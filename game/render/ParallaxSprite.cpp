/*
 * Derives a sprite's scale and position from its owner's zoom and camera, weighted by a factor
 * taken from the local z-order. updateParallax sets the scale before the position, which is
 * computed from it.
 */
#include "render/ParallaxSprite.h"

#include "base/Director.h"
#include "render/Parallaxer.h"

namespace kelvor {

namespace {

float lerp(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}

}

ParallaxSprite* ParallaxSprite::create(std::string_view frameName)
{
    auto* sprite = new ParallaxSprite();
    if (!sprite->initWithSpriteFrameName(frameName)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

ParallaxSprite* ParallaxSprite::createWithTexture(ax::Texture2D* texture)
{
    auto* sprite = new ParallaxSprite();
    if (!texture || !sprite->initWithTexture(texture)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

// A z-order of 50 gives about 0.0625. Values outside 0 to 100 are not clamped, so the factor keeps
// growing or turns negative.
float ParallaxSprite::getParallaxFactor() const
{
    return lerp(0.00005f, 0.125f, float(getLocalZOrder()) / 100.0f);
}

ax::Vec2 ParallaxSprite::getParallaxPosition(const ax::Vec2& offset) const
{
    return basePosition + offset * getParallaxFactor();
}

// With a scale factor of 1 and z-order 100, a zoom of 0.5 gives 1 - 0.5 * 0.125 * 4 = 0.75.
float ParallaxSprite::getParallaxScale(float zoom) const
{
    const float s = scaleFactor;
    return (s - (s - zoom) * getParallaxFactor() * 4.0f) * s;
}

void ParallaxSprite::updateParallax(float)
{
    if (!owner)
        return;
    const float factor = getParallaxFactor();
    setScale(getParallaxScale(owner->getZoom()));
    const float scale = getScale();
    const ax::Size window = getDirector()->getWindowSize();
    const ax::Vec2 centre(window.width / 2.0f, window.height / 2.0f);
    // The division needs a scale factor other than 0.
    setPosition(centre + (basePosition - owner->getCameraPosition() * factor) * (scale / scaleFactor));
}

}
