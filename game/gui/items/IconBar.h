#pragma once

// A row of repeated icons showing a fractional value, such as the health hearts: each icon has a dark
// back and a tinted front whose opacity follows the value; the icon the value just reached pops.

#include <string_view>
#include <vector>

#include "base/Color.h"
#include "base/Node.h"

namespace ax {
class Sprite;
class SpriteBatchNode;
class SpriteFrame;
}

namespace kelvor {

class IconBar : public ax::Node {
public:
    // Null when the sprite-frame cache has no frame of the name.
    static IconBar* create(std::string_view frameName, float maxValue);

    ~IconBar() override;

    // Clamped to 0 to the maximum.
    void setValue(float newValue);
    float getValue() const { return value; }
    // Ignored unless above 0.
    void setMaxValue(float newMaxValue);
    float getMaxValue() const { return maxValue; }
    void setSpacing(float newSpacing);
    float getSpacing() const { return spacing; }
    void setIconColor(const ax::Color3B& color);

    const std::vector<ax::Sprite*>& getBackIcons() const { return backIcons; }
    const std::vector<ax::Sprite*>& getFrontIcons() const { return frontIcons; }

private:
    IconBar() = default;
    bool initWithFrame(ax::SpriteFrame* frame, float initialMax);
    void rebuild();
    ax::Sprite* makeIcon(float fill, float x, const ax::Color3B& tint, int32_t z);
    void animateReached(ax::Sprite* icon, size_t index);

    ax::SpriteBatchNode* iconBatch = nullptr;
    // Retained.
    ax::SpriteFrame* iconFrame = nullptr;
    ax::Color3B fillColor = ax::Color3B::WHITE;
    // Held by the batch.
    std::vector<ax::Sprite*> backIcons;
    std::vector<ax::Sprite*> frontIcons;
    float spacing = 5.0f;
    float maxValue = 0.0f;
    float value = 0.0f;
};

}
