#pragma once

#include "2d/sprites/Sprite.h"

namespace ax {

// A flat rectangle of one colour: a sprite over the white texture, stretched to its content size,
// so it draws, batches, tints and fades like any sprite. Positioned by its corner.
class LayerColor : public Sprite {
public:
    static LayerColor* create();
    // As large as the window in points.
    static LayerColor* createWithColor(const Color4B& color);

    ~LayerColor() override = default;

    // Transparent black, window-sized.
    bool init() override;
    virtual bool initWithColor(const Color4B& color, float width, float height);

protected:
    LayerColor() = default;
};

}
