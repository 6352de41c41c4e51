/*
 * Builds a cloud as an invisible parent sprite with 8 to 32 steam puffs strung along a curving
 * path, then drifts it each frame. The shape comes from the sky's generator, so the number and
 * order of draws in build() are part of the result: one draw more or less changes whatever is
 * built afterwards.
 */
#include "render/SkyCloud.h"

#include <cmath>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/Utils.h"
#include "render/SkyRenderer.h"

namespace kelvor {

namespace {

constexpr const char* kCloudFrame = "particles/steam-2";
constexpr float kPi = 3.14159265f;

}

SkyCloud* SkyCloud::create(SkyRenderer* sky)
{
    auto* cloud = new SkyCloud(sky);
    if (!cloud->initWithSpriteFrameName(kCloudFrame)) {
        delete cloud;
        return nullptr;
    }
    // Only the puffs draw.
    cloud->setTextureRect(ax::Rect());
    cloud->autorelease();
    return cloud;
}

void SkyCloud::onEnter()
{
    ParallaxSprite::onEnter();
    onAdded();
}

void SkyCloud::onAdded()
{
    if (built)
        return;
    // Stays set, so entering the scene again neither adds a second set of puffs nor advances the
    // generator.
    built = true;
    build();
}

void SkyCloud::build()
{
    const ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(kCloudFrame);
    const float frameWidth = frame ? frame->getUntrimmedSize().width : 0.0f;
    const uint32_t puffs = sky->nextInt(25) + 8;
    const float h = (sky->nextFloat() * 0.25f + 0.25f) * frameWidth;
    // Within half a radian of pi, so the chain of puffs first heads left; each step then turns it
    // by 0.2.
    float angle = sky->nextFloat() - 0.5f + kPi;
    const float spread = sky->nextFloat() * 0.9f + 0.4f;
    float ox = 0.0f;
    float oy = 0.0f;
    for (uint32_t i = 0; i < puffs; ++i) {
        const uint32_t k = sky->nextInt(2);
        ax::Sprite* puff = ax::Sprite::createWithSpriteFrameName(k == 0 ? "particles/steam-2" : "particles/steam-3");
        const float px = sky->nextFloat();
        const float py = sky->nextFloat();
        ox += std::cos(angle) * h * spread;
        oy += std::sin(angle) * h * 0.25f;
        const float rotation = sky->nextFloat() * 360.0f;
        const float scale = sky->nextFloat() * 0.5f + 1.5f;
        angle += 0.2f;
        // Tested only after all of this puff's draws, so a missing frame does not shift the
        // sequence for the next ones.
        if (!puff)
            continue;
        // Scatters the puff up to h either side of the chain: px = 0 gives ox - h and px = 0.5
        // gives ox.
        puff->setPosition(ax::Vec2(px * 2.0f * h - h + ox, py * 2.0f * h - h + oy));
        puff->setRotation(rotation);
        puff->setScale(scale);
        addChild(puff);
    }
    setContentSize(ax::Size(float(puffs) * h, float(puffs) * h * 0.5f));
}

void SkyCloud::updateParallax(float dt)
{
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    const float parentScale = getParent() ? getParent()->getScale() : 1.0f;
    const float width = getContentSize().width;
    const float factor = getParallaxFactor();
    const ax::Vec2 camera = owner ? owner->getCameraPosition() : ax::Vec2();
    // Once past the right edge by its own width, the cloud restarts left of the window at a random
    // extra distance, which takes a draw from the sky's generator. Until then it drifts by its
    // z-order: z 15 moves about 5 units a second.
    if (getPosition().x - width > window.width / parentScale)
        basePosition.x = factor * camera.x - window.width - factor * (sky->nextFloat() * 2.5f + 0.5f) * width;
    else
        basePosition.x += float(getLocalZOrder()) * dt * 0.333f;
    ParallaxSprite::updateParallax(dt);
    const float wobble = std::sin(float(ax::utils::getTimeInMilliseconds()) / 1000.0f * 0.4f) * dt * 3.0f;
    for (ax::Node* puff : getChildren()) {
        const float rotation = puff->getRotation() + dt;
        puff->setRotation(rotation);
        // The rotation in degrees serves directly as the angle: the puffs circle slowly.
        puff->setPosition(puff->getPosition() + ax::Vec2(std::cos(rotation) * wobble, std::sin(rotation) * wobble));
    }
}

}
