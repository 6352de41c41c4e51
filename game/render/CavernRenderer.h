#pragma once

// The cave backdrop behind underground parts of the zone, and behind the title screen (without a zone):
// a gradient that shifts from the biome's shallow to its deep cave colours as the camera descends, over
// two tiled lattice layers that scroll with the camera at different parallax rates.

#include "base/Color.h"
#include "base/Value.h"
#include "render/Parallaxer.h"

namespace kelvor {

class ParallaxSprite;
class WorldZone;

class CavernRenderer : public Parallaxer {
public:
    // The zone may be null (the title screen), which then sets the colours itself.
    static CavernRenderer* create(WorldZone* zone);

    void setColors(const ax::Color3B& top, const ax::Color3B& bottom);

    void setContentSize(const ax::Size& size) override;
    void rebuild() override;
    void updateSprites(float dt) override;
    void updateColors(float dt) override;

    ParallaxSprite* getHalfLattice() const { return halfLattice; }
    ParallaxSprite* getLattice() const { return lattice; }
    const ax::Color3B& getStoneColor() const { return stoneColor; }

private:
    explicit CavernRenderer(WorldZone* zone) : zone(zone) {}

    bool initLattices();
    void readColorPair(const ax::ValueMap& biome, std::string_view path, ax::Color3B& top, ax::Color3B& bottom);

    WorldZone* zone;
    ParallaxSprite* halfLattice = nullptr;
    ParallaxSprite* lattice = nullptr;
    ax::Color3B stoneColor = ax::Color3B::WHITE;
    ax::Color3B shallowTop = ax::Color3B::BLACK;
    ax::Color3B shallowBottom = ax::Color3B::BLACK;
    ax::Color3B deepTop = ax::Color3B::BLACK;
    ax::Color3B deepBottom = ax::Color3B::BLACK;
};

}
