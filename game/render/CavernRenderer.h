#pragma once

// The cave backdrop behind the zone and the title screen. Only its colour gradient exists yet: the lattice
// sprites and the parallax come with the world rendering.

#include "base/Color.h"
#include "base/Node.h"

namespace ax {
class LayerGradient;
}

namespace kelvor {

class WorldZone;

class CavernRenderer : public ax::Node {
public:
    // Without a zone the backdrop only shows its colours.
    static CavernRenderer* create(WorldZone* zone);

    void setColors(const ax::Color3B& top, const ax::Color3B& bottom);
    // Moves the shown colours toward the set ones by the factor; 1 applies them at once.
    virtual void updateColors(float factor);
    void setContentSize(const ax::Size& size) override;

    const ax::Color3B& getShownTopColor() const { return shownTop; }
    const ax::Color3B& getShownBottomColor() const { return shownBottom; }

private:
    explicit CavernRenderer(WorldZone* zone) : zone(zone) {}

    WorldZone* zone;
    ax::LayerGradient* gradient = nullptr;
    ax::Color3B top;
    ax::Color3B bottom;
    ax::Color3B shownTop;
    ax::Color3B shownBottom;
};

}
