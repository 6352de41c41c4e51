/*
 * Sets up one-colour rectangles, window-sized unless a size is given. The factories and the plain
 * initializer lead to the three-argument one, which splits the colour: red, green and blue become
 * the node colour, alpha becomes its opacity. Callers get an autoreleased layer, or null when
 * initialization fails.
 */
#include "2d/LayerColor.h"

#include "base/Director.h"

namespace ax {

LayerColor* LayerColor::create()
{
    auto* layer = new LayerColor();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::createWithColor(const Color4B& color)
{
    auto* layer = new LayerColor();
    const Size window = Director::getInstance()->getWindowSize();
    if (!layer->initWithColor(color, window.width, window.height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init()
{
    const Size window = Director::getInstance()->getWindowSize();
    return initWithColor(Color4B(0, 0, 0, 0), window.width, window.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    if (!Sprite::init())
        return false;
    setCornerPositioning(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // The whole 2 x 2 white texture, stretched to the content size.
    setTextureRectWithSize(Rect(0, 0, 2, 2), false, Size(2, 2));
    // Set after the texture rectangle, which is given a 2 x 2 size of its own.
    setContentSize(Size(width, height));
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

}
