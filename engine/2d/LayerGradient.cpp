#include "2d/LayerGradient.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/Director.h"
#include "base/Log.h"
#include "renderer/TextureAtlas.h"

namespace ax {

LayerGradient* LayerGradient::create()
{
    auto* layer = new LayerGradient();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerGradient* LayerGradient::createWithColors(const Color4B& start, const Color4B& end)
{
    auto* layer = new LayerGradient();
    if (!layer->initWithColor(start, end, Vec2(0, -1))) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

std::string LayerGradient::getDescription() const
{
    return fmt::format("<LayerGradient | Tag = {}>", getTag());
}

bool LayerGradient::init()
{
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255), Vec2(0, -1));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& direction)
{
    endColor = Color3B(end.r, end.g, end.b);
    endOpacity = end.a;
    startOpacity = start.a;
    vector = direction;
    compressedInterpolation = true;
    // The node's own opacity stays 255: the start alpha lives in the start opacity only.
    const Size window = Director::getInstance()->getWindowSize();
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255), window.width, window.height);
}

void LayerGradient::setEndColor(const Color3B& color)
{
    endColor = color;
    updateColor();
}

void LayerGradient::setVector(const Vec2& direction)
{
    vector = direction;
    updateColor();
}

void LayerGradient::updateColor()
{
    // Weights from a vector that is not finite would be NaN, which no colour byte can hold.
    if (!std::isfinite(vector.x) || !std::isfinite(vector.y)) {
        logWarn("{}[LayerGradient] the vector ({}, {}) is not finite; the colours stay\n", vector.x, vector.y);
        return;
    }
    // Divided by its larger component first, so that squares and sums of huge vectors stay finite.
    const float largest = std::max(std::abs(vector.x), std::abs(vector.y));
    if (largest == 0.0f)
        return;
    const Vec2 v = vector / largest;
    const float c = std::sqrt(2.0f);
    // Compressed: scaled so that |u.x| + |u.y| = c, which keeps every corner weight in [0, 1]. The
    // division by the length cancels there and is left out, so that axis and diagonal vectors give
    // weights of exactly 0, 0.5 and 1.
    const Vec2 u = compressedInterpolation ? v * (c / (std::abs(v.x) + std::abs(v.y)))
                                           : v / std::sqrt(v.x * v.x + v.y * v.y);

    const float opacity = float(getEffectiveOpacity()) / 255.0f;
    const Color3B& rgb = getEffectiveColor();
    const float start[4] = {float(rgb.r) / 255.0f, float(rgb.g) / 255.0f, float(rgb.b) / 255.0f,
                            float(startOpacity) * opacity / 255.0f};
    const float end[4] = {float(endColor.r) / 255.0f, float(endColor.g) / 255.0f, float(endColor.b) / 255.0f,
                          float(endOpacity) * opacity / 255.0f};
    const auto blend = [&](float weight) {
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(((start[i] - end[i]) * weight + end[i]) * 255.0f);
        return Color4B(bytes[0], bytes[1], bytes[2], bytes[3]);
    };

    // A layer's triangles are its sprite quad: top-left, bottom-left, top-right, bottom-right.
    TexturedVertex* corners = getPolygonInfo().getTriangles().verts;
    if (corners != &getQuad().tl)
        return;
    corners[0].color = blend((c + u.x - u.y) / (2.0f * c));
    corners[1].color = blend((c + u.x + u.y) / (2.0f * c));
    corners[2].color = blend((c - u.x - u.y) / (2.0f * c));
    corners[3].color = blend((c - u.x + u.y) / (2.0f * c));

    if (getRenderMode() != RenderMode::QUAD_BATCHNODE)
        return;
    if (getAtlasIndex() == -1)
        setDirty(true);
    else if (TextureAtlas* atlas = getTextureAtlas())
        atlas->updateQuad(getQuad(), size_t(getAtlasIndex()));
}

}
