#pragma once

// Darkens and tints the drawn world block by block. Every frame it computes one RGBA texel per block in
// the view grown by 8 blocks on each side (the light colour that reaches the block in red, green and
// blue, its darkness in alpha), uploads the grid into a texture, draws it through "custom/Lightmap_fs"
// into a half-size render target scaled so that a texel covers a block on screen, and cuts the player's
// light out of the darkness. The render target is its only child and lies over the world. The same pass
// decides whether the sky or the caverns show behind the world and writes the zone's sky exposure.
// Needs the current player, the current configuration and the game manager's clock; the world renderer
// calls update once per frame.
// Reaching up to the game manager is a crossing of the design.

#include <cstdint>
#include <vector>

#include "base/Node.h"
#include "base/EventListenerContainer.h"
#include "render/LightGrid.h"

namespace ax {
class RenderTexture;
class Sprite;
class Texture2D;
namespace backend {
class ProgramState;
}
}

namespace kelvor {

class BaseBlock;
class Item;
class Player;
class SkyRenderer;
class WorldZone;

class Lightmapper : public ax::Node, public EventListenerContainer {
public:
    static constexpr const char* kVertexShader = "positionTextureColor_vs";
    static constexpr const char* kFragmentShader = "custom/Lightmap_fs";
    static constexpr int32_t kMargin = 8;
    static constexpr int32_t kRings = 8;
    static constexpr float kBaseDarkness = 200.0f;

    struct Offset {
        int8_t dx;
        int8_t dy;
    };

    static Lightmapper* create(WorldZone* zone);

    ~Lightmapper() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    // Draws the light into the target, then the target over the world.
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;

    // The light pass alone, without drawing: the grid, its texture, the backdrop verdict.
    void computeLight(float dt);

    const LightGrid& getGrid() const { return grid; }
    int32_t getGridWidth() const { return grid.getWidth(); }
    int32_t getGridHeight() const { return grid.getHeight(); }
    // Red, green, blue and darkness of the texel of block (x, y); the unwritten value outside the grid.
    LightGrid::Texel getTexel(int32_t x, int32_t y) const;
    // Block units: origin at the top-left cell, both ends included.
    const ax::Rect& getLightRect() const { return lightRect; }
    const std::vector<BaseBlock*>& getBlocks() const { return blocks; }
    const std::vector<Offset>& getRingOffsets() const { return ringOffsets; }

    bool isSkyVisible() const { return skyVisible; }
    bool isCavernVisible() const { return cavernVisible; }
    int64_t getSkyOpenCount() const { return skyOpenCount; }
    int64_t getCaveCount() const { return caveCount; }
    float getFlash() const { return flash; }
    void setFlash(float value) { flash = value; }
    bool isFullDarkness() const { return fullDarkness; }
    void setFullDarkness(bool value) { fullDarkness = value; }
    float getDamageTint() const { return damageTint; }
    float getTeleportTint() const { return teleportTint; }
    float getBaseDarkness() const { return baseDarkness; }
    bool isZoneTeleportActive() const { return zoneTeleportActive; }
    const Item* getBestLightAccessory() const { return bestLightAccessory; }
    // Its lightning brightens the sky light; null leaves it out.
    void setSkyRenderer(const SkyRenderer* sky) { skyRenderer = sky; }
    ax::RenderTexture* getRenderTarget() const { return renderTarget; }
    ax::Sprite* getLightSprite() const { return lightSprite; }
    // The shape cut out of the darkness around the player; null when its image is missing.
    ax::Sprite* getPlayerLightSprite() const { return gradientSprite; }

private:
    explicit Lightmapper(WorldZone* zone) : zone(zone) {}

    bool initWithZone();
    void loadProgram();
    void makeRenderTarget();
    static ax::Sprite* makeShape(const char* file);
    void fillRingOffsets();

    void updateLightRect();
    void remakeGridIfResized();
    void easeTints(float dt);
    void placeLightSprite();
    void drawPlayerLight(const ax::Vec2& point, float progress);

    void resetScratch();
    void spreadSources();
    void spreadSource(const BaseBlock& block, const Item& item);
    BaseBlock* cellAt(int32_t x, int32_t y) const;
    void computeDarkness();
    float skyLight(const BaseBlock& block) const;
    float columnLight(int32_t x, int32_t y) const;
    float openSkyLight(const BaseBlock& block) const;
    void shareField();
    void writeTexel(const BaseBlock& block, const float channels[4]);
    int32_t columnOf(int32_t x) const;
    int32_t rowOf(int32_t y) const;
    void finishPass(float dt);
    const Item* playerLightItem() const;
    void onHealthChanged(const float* change);
    // Equipment with a light bonus lowers the darkness of unlit blocks; the brightest equipped
    // accessory lights the player.
    void readAccessories(const Player* player);

    WorldZone* zone;
    const SkyRenderer* skyRenderer = nullptr;
    ax::Sprite* gradientSprite = nullptr;
    ax::Sprite* circleSprite = nullptr;
    std::vector<Offset> ringOffsets;
    ax::RenderTexture* renderTarget = nullptr;
    float damageTint = 0.0f;
    float teleportTint = 0.0f;
    float baseDarkness = kBaseDarkness;
    float flash = 0.0f;
    bool zoneTeleportActive = false;
    bool fullDarkness = false;
    ax::Rect lightRect;
    bool skyVisible = false;
    int64_t skyOpenCount = 0;
    bool cavernVisible = false;
    int64_t caveCount = 0;
    ax::Sprite* lightSprite = nullptr;
    ax::Texture2D* lightTexture = nullptr;
    LightGrid grid;
    float lastZoom = 0.0f;
    // What the next draw shows of the player: its screen point and the level-up's progress.
    ax::Vec2 playerPoint;
    float levelUp = 0.0f;
    float clearAlpha = 0.0f;
    const Item* bestLightAccessory = nullptr;
    std::vector<BaseBlock*> blocks;
    // The loaded blocks of the light rectangle by cell, row by row: the spreading looks its targets up here.
    std::vector<BaseBlock*> cells;
    int32_t cellColumns = 0;
    int32_t cellRows = 0;
    ax::backend::ProgramState* programState = nullptr;
    // Cells already reported as light sources without a block, so the warning comes once per cell.
    std::vector<int64_t> reportedNullCells;
};

}
