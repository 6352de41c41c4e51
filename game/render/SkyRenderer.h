#pragma once

// The backdrop shown where the view reaches open sky: a day-to-night gradient from the biome's sky
// colours, far and near clouds of steam puffs, twelve distant mountains and two strips of rolling hills
// from the biome's background sheet, or glittering diamonds in the space biome; and the lightning of
// storms, a flash that brightens the sky and the light map followed by thunder. The scenery's random
// draws come from its own xoshiro128** generator seeded from the zone's seed, so a zone always shows the
// same sky. Needs the zone it is made for; lightning uses the engine's shared generators.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Color.h"
#include "render/Parallaxer.h"

namespace ax {
class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
}

namespace kelvor {

class WorldZone;

class SkyRenderer : public Parallaxer {
public:
    using Variant = std::vector<ax::SpriteFrame*>;

    static constexpr int32_t kMountains = 12;
    static constexpr int32_t kNearClouds = 14;
    static constexpr int32_t kFarClouds = 28;
    static constexpr int32_t kTwinkles = 750;
    static constexpr int32_t kStars = 500;

    // Null without a zone.
    static SkyRenderer* create(WorldZone* zone);

    ~SkyRenderer() override;

    void rebuild() override;
    void clear() override;
    void updateSprites(float dt) override;
    void updateColors(float dt) override;
    // The delayed thunder of a strike: e the sky exposure at the strike, f its distance factor.
    void thunder(float exposure, float distance);

    // The sky's own generator.
    void seed(uint64_t value);
    uint32_t nextRandom();
    float nextFloat();
    // Uniform in [0, n); 0 for n = 0.
    uint32_t nextInt(uint32_t n);

    float getLightningFlash() const { return lightningFlash; }
    void setLightningFlash(float value) { lightningFlash = value; }
    WorldZone* getZone() const { return zone; }
    const std::string& getBiomeName() const { return biomeName; }
    ax::SpriteBatchNode* getNearBatch() const { return nearBatch; }
    ax::SpriteBatchNode* getFarBatch() const { return farBatch; }
    ax::SpriteBatchNode* getHillsBatch() const { return hillsBatch; }
    ax::SpriteBatchNode* getMountainsBatch() const { return mountainsBatch; }
    ax::Texture2D* getBiomeTexture() const { return biomeTexture; }
    const std::vector<Variant>& getMountainVariants() const { return mountainVariants; }
    const std::vector<Variant>& getHillVariants() const { return hillVariants; }
    const std::vector<Variant>& getAccentVariants() const { return accentVariants; }
    ax::SpriteFrame* getHillTileFrame() const { return hillTileFrame; }
    const std::array<ax::Color3B, 2>& getDayColors() const { return dayColors; }
    const std::array<ax::Color3B, 2>& getNightColors() const { return nightColors; }

private:
    explicit SkyRenderer(WorldZone* zone) : zone(zone) {}

    bool initSky();
    ax::SpriteBatchNode* makeBatch(ax::Texture2D* texture, int32_t z);
    std::vector<Variant> makeVariants(const std::string& type, const std::string& subtype, int32_t count) const;
    static void releaseVariants(std::vector<Variant>& variants);
    void buildScenery();
    void buildSpace();
    void spawnCloud(const ax::Rect& area, int32_t layer);
    void readColors();
    void decayLightning(float dt);
    void strikeLightning(float dt);

    WorldZone* zone;
    std::string biomeName;
    ax::SpriteBatchNode* nearBatch = nullptr;
    ax::SpriteBatchNode* farBatch = nullptr;
    ax::SpriteBatchNode* hillsBatch = nullptr;
    ax::SpriteBatchNode* mountainsBatch = nullptr;
    // Every frame retained.
    std::vector<Variant> mountainVariants;
    std::vector<Variant> hillVariants;
    std::vector<Variant> accentVariants;
    ax::SpriteFrame* hillTileFrame = nullptr;
    ax::Texture2D* biomeTexture = nullptr;
    std::array<ax::Color3B, 2> dayColors = {ax::Color3B::WHITE, ax::Color3B::WHITE};
    std::array<ax::Color3B, 2> nightColors = {ax::Color3B::BLACK, ax::Color3B::BLACK};
    std::array<uint32_t, 4> state = {1, 2, 3, 4};
    float lightningFlash = 0.0f;
};

}
