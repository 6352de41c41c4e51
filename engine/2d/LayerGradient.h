#pragma once

#include <string>

#include "2d/LayerColor.h"

namespace ax {

// A colour layer whose four corners blend linearly from the start colour (the node's own colour) to
// the end colour along a direction. The node's opacity scales both the start and the end opacity.
class LayerGradient : public LayerColor {
public:
    static LayerGradient* create();
    // Along (0, -1): the start colour at the top, the end colour at the bottom.
    static LayerGradient* createWithColors(const Color4B& start, const Color4B& end);

    ~LayerGradient() override = default;

    std::string getDescription() const override;
    bool init() override;
    virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& direction);
    using LayerColor::initWithColor;

    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return getColor(); }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return endColor; }
    uint8_t getStartOpacity() const { return startOpacity; }
    uint8_t getEndOpacity() const { return endOpacity; }
    void setVector(const Vec2& direction);
    const Vec2& getVector() const { return vector; }

protected:
    LayerGradient() = default;

    void updateColor() override;

private:
    Color3B endColor = Color3B::BLACK;
    uint8_t startOpacity = 255;
    uint8_t endOpacity = 255;
    Vec2 vector{0, -1};
    bool compressedInterpolation = true;
};

}
