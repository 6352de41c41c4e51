#pragma once

// The zone's map window over the world: one texel per block coloured by depth bands below the surface,
// a shade over the chunks not yet explored, markers for named signs, teleporters, the player's own
// field devices and the places the player died, a pulsing player marker, a side panel of zone facts and
// the bookmark, camera and range buttons. The heads-up display creates it with the zone, rebuilds it on
// every zone entry, lays it out with the window and toggles it. While hidden it keeps the shade current
// and only notes changed meta blocks, so opening it is immediate. A zone larger than the GPU's largest
// texture is drawn from every n-th block. Reaches the current player and display.

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "base/Color.h"
#include "base/Node.h"
#include "base/Value.h"
#include "base/actions/ActionTweenDelegate.h"
#include "base/EventListenerContainer.h"

namespace ax {
class DrawNode;
class Label;
class Sprite;
class Texture2D;
}

namespace kelvor {

class MetaBlock;
class MultiLabel;
class Panel;
class SpriteButton;
class WorldZone;

class GameMap : public ax::Node, public ax::ActionTweenDelegate, public EventListenerContainer {
public:
    static constexpr float kMapHeight = 332.0f;
    static constexpr float kMinimumMapWidth = 800.0f;
    static constexpr float kAnimationTime = 0.0678f;
    static constexpr float kHiddenScale = 0.888f;
    static constexpr uint8_t kFogAlpha = 127;

    struct GroundBand {
        ax::Color3B color;
        float fraction = 0.0f;
    };

    // The picture need not be finer than the window shows it: a huge zone is drawn from every n-th block.
    static constexpr int32_t kMaxPictureSide = 2048;

    static GameMap* create(WorldZone* zone);
    // Blocks per texel of the picture for the largest texture edge; 1 when the zone fits.
    static int32_t pictureStep(int32_t width, int32_t height, int32_t maxTextureSize);

    ~GameMap() override;

    void buildMap();
    void updateLayout();
    void toggle();
    void show();
    void dismiss();
    bool isShown() const { return shown; }
    void updateInfo();
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    void applyTweenValue(float value, std::string_view key) override;

    // The ground bands of the zone's biome, or the seven defaults.
    std::vector<GroundBand> groundBands() const;
    // The "map.ground" bands of a biome configuration; entries that are no [RRGGBB, fraction] pair are left out.
    static std::vector<GroundBand> groundBandsOf(const ax::ValueMap& biome);
    const std::vector<uint8_t>& getGroundPixels() const { return groundPixels; }
    const std::vector<uint8_t>& getFogPixels() const { return fogPixels; }
    int32_t getPictureWidth() const { return pictureWidth; }
    int32_t getPictureHeight() const { return pictureHeight; }
    float getMapWidth() const { return mapWidth; }
    ax::Sprite* getGroundSprite() const { return groundSprite; }
    ax::Sprite* getFogSprite() const { return fogSprite; }
    ax::Node* getMarkers() const { return markers; }
    ax::Node* getDeathMarkers() const { return deathMarkers; }
    ax::Sprite* getPlayerMarker() const { return playerMarker; }
    ax::Label* getTitleLabel() const { return titleLabel; }
    SpriteButton* getStarButton() const { return starButton; }
    SpriteButton* getCameraButton() const { return cameraButton; }
    SpriteButton* getRangeButton() const { return rangeButton; }
    Panel* getInfoPanel() const { return infoPanel; }
    const std::vector<MultiLabel*>& getInfoLabels() const { return infoLabels; }
    const std::set<int32_t>& getPendingMarkers() const { return pendingMarkers; }

private:
    GameMap() = default;
    bool initWithZone(WorldZone* owner);
    SpriteButton* makeButton(std::string_view icon);
    void buildGround();
    void buildFog();
    void uploadFogTexel(int32_t chunk);
    void tintStar();
    void refreshPerception();
    void rebuildMarker(int32_t index);
    ax::Node* makeMarker(MetaBlock* block) const;
    ax::Vec2 normalisedPosition(float blockX, float blockY) const;
    void onMetaBlockChanged(int32_t index);
    void onChunkExplored(int32_t chunk);
    void onPlayerDied();

    // Not retained: the zone outlives its interface.
    WorldZone* zone = nullptr;
    ax::Texture2D* groundTexture = nullptr;
    std::vector<uint8_t> groundPixels;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    ax::Sprite* groundSprite = nullptr;
    ax::Texture2D* fogTexture = nullptr;
    std::vector<uint8_t> fogPixels;
    ax::Sprite* fogSprite = nullptr;
    Panel* backgroundPanel = nullptr;
    Panel* infoPanel = nullptr;
    SpriteButton* starButton = nullptr;
    SpriteButton* cameraButton = nullptr;
    SpriteButton* rangeButton = nullptr;
    ax::Label* titleLabel = nullptr;
    ax::Sprite* playerMarker = nullptr;
    ax::Node* deathMarkers = nullptr;
    ax::Node* markers = nullptr;
    ax::DrawNode* pulse = nullptr;
    std::vector<MultiLabel*> infoLabels;
    std::set<int32_t> pendingMarkers;
    float mapWidth = kMinimumMapWidth;
    bool shown = false;
};

}
