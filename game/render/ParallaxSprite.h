#pragma once

// A sprite of a backdrop layer: it moves against its backdrop's camera by a factor that grows with its
// local z-order (0 barely moves, 100 moves an eighth of the camera's motion) and follows the world zoom
// only partially. Without an owner it stays where it is.

#include "2d/sprites/Sprite.h"

namespace kelvor {

class Parallaxer;

class ParallaxSprite : public ax::Sprite {
public:
    static ParallaxSprite* create(std::string_view frameName);
    static ParallaxSprite* createWithTexture(ax::Texture2D* texture);

    virtual void updateParallax(float dt);

    float getParallaxFactor() const;
    ax::Vec2 getParallaxPosition(const ax::Vec2& offset) const;
    float getParallaxScale(float zoom) const;

    Parallaxer* getOwner() const { return owner; }
    void setOwner(Parallaxer* value) { owner = value; }
    const ax::Vec2& getBasePosition() const { return basePosition; }
    void setBasePosition(const ax::Vec2& position) { basePosition = position; }
    float getScaleFactor() const { return scaleFactor; }
    void setScaleFactor(float value) { scaleFactor = value; }

protected:
    ParallaxSprite() = default;

    Parallaxer* owner = nullptr;
    ax::Vec2 basePosition;
    float scaleFactor = 1.0f;
};

}
