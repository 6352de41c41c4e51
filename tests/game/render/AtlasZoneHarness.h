#pragma once

// A zone harness whose layers draw: an ES 3 context for the textures, one solid atlas per layer texture
// the world renderer loads, and the frames each test names registered on them before the configuration
// resolves item sprites. Fonts come from the placeholder assets.

#include <string>
#include <vector>

#include "base/math/Rect.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"
#include "support/ZoneHarness.h"

namespace ax {
class Node;
}

namespace kelvor {
class BaseBlock;
class Item;
class MaskedSprite;
class WorldLayerRenderer;
class WorldRenderer;
}

namespace kelvor::test {

struct FrameSpec {
    std::string name;
    std::string atlas;
    ax::Rect rect;
};

class AtlasZoneHarness : public ZoneHarness {
protected:
    void SetUp() override;
    void TearDown() override;
    void registerAssets() override;

    // Frames of every test: 80-point blocks in each atlas, the plugs, liquids and decoration parts.
    static std::vector<FrameSpec> commonFrames();
    // Frames a test adds; registered with the common ones.
    virtual std::vector<FrameSpec> extraFrames() const { return {}; }

    WorldRenderer* renderer() const;
    WorldLayerRenderer* layer(const std::string& name) const;
    // Registers the definition under the name, its sprites resolved now.
    Item* addItem(const std::string& name, const std::string& json);
    // Lays the cells out in chunk 0 (every other cell empty), looks at the first and redraws what is in view.
    void layOut(const std::vector<std::pair<std::pair<int32_t, int32_t>, BlockWords>>& cells);
    void drawQueued();
    BaseBlock* block(int32_t x, int32_t y) const;
    // The block's attached sprites drawn by the named layer renderer.
    std::vector<MaskedSprite*> spritesIn(const BaseBlock* cell, const std::string& layerName) const;
    // Visible sprites of the layer renderer's batch.
    size_t visibleCount(const std::string& layerName) const;

    static BlockWords words(uint8_t base, uint16_t back, uint16_t front, uint8_t liquid = 0, uint8_t level = 0,
        uint8_t frontMod = 0);

    ax::test::TestGLContext context;
    ax::test::TempDirectory folder;
};

}
