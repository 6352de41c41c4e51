/*
 * Gives block-drawing tests a zone whose sprites have textures behind them: a solid PNG is written
 * to a temporary folder for each atlas name, loaded as a texture, and cut into named frames. SetUp
 * prepares the device and the search paths before the base harness runs, and TearDown undoes this
 * with the device last. A test packs its cells with words and hands them to layOut, which fills
 * chunk 0, moves the view and drains the redraw queue. The outcome is then read back from the
 * sprites attached to a block or from a layer's batch.
 */
#include "AtlasZoneHarness.h"

#include <memory>
#include <set>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "platform/FileUtils.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/WorldLayerRenderer.h"
#include "render/WorldRenderer.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/TextureCache.h"
#include "support/JsonValues.h"
#include "ui/fonts/FontAtlasCache.h"
#include "support/PngWriter.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/definitions/Item.h"
#include "world/WorldZone.h"

namespace kelvor::test {

namespace {

// Each name is both the file written to the temporary folder and the string a FrameSpec gives as
// its atlas, so the two must match exactly for a frame to land on a generated texture.
constexpr const char* kAtlases[] = {"front-0+hd2.png", "front-1+hd2.png", "base+hd2.png", "back+hd2.png",
    "accents+hd2.png", "front-whole+hd2.png", "signs+hd2.png", "front-quality+hd2.png", "liquid+hd2.png",
    "masks+hd2.png", "entities+hd2.png", "effects+hd2.png", "biome-temperate+hd2.png", "biome-hell+hd2.png",
    "unrouted.png"};

// Column and row count in steps of 80 points, while width and height are in points, so a large
// frame takes up several cells: cell(2, 0, 160, 160) starts at (160, 0) and covers columns 2 and 3
// of rows 0 and 1.
ax::Rect cell(int column, int row, float width = 80, float height = 80)
{
    return ax::Rect(float(column) * 80, float(row) * 80, width, height);
}

}

void AtlasZoneHarness::SetUp()
{
    // A fatal failure here returns before the base set-up, so nothing tries to load textures
    // without a device.
    ASSERT_NE(context.installDevice(), nullptr);
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR);
    // The true puts the temporary folder at the front of the search order, so a generated atlas
    // wins over an asset of the same name.
    ax::FileUtils::getInstance()->addSearchPath(folder.path(), true);
    // Runs once the paths are in place, because the atlases are looked up through them by bare
    // file name.
    ZoneHarness::SetUp();
}

void AtlasZoneHarness::TearDown()
{
    ZoneHarness::TearDown();
    // Sign fonts stay cached until purged with no label left.
    ax::FontAtlasCache::purgeCachedData();
    ax::SpriteFrameCache::destroyInstance();
    ax::FileUtils::destroyInstance();
    ax::ProgramManager::destroyInstance();
    ax::ProgramStateRegistry::destroyInstance();
    // The device goes last, so that whatever the caches above still hold is released while its GL
    // context exists.
    ax::test::TestGLContext::removeDevice();
}

std::vector<FrameSpec> AtlasZoneHarness::commonFrames()
{
    // Frames that share an atlas do not overlap, and all stay inside its 1024 by 1024 points: the
    // lowest, the winepress at row 6, ends at 480 + 240 = 720.
    return {
        {"masks/opaque", "masks+hd2.png", cell(0, 0)},
        {"masks/earth-deep-side", "masks+hd2.png", cell(1, 0)},
        {"base/maw-plug", "base+hd2.png", cell(0, 0)},
        {"base/pipe-plug", "base+hd2.png", cell(1, 0)},
        {"base/maw", "base+hd2.png", cell(2, 0)},
        {"base/pipe", "base+hd2.png", cell(3, 0)},
        {"base/clay", "base+hd2.png", cell(4, 0)},
        {"base/stone", "base+hd2.png", cell(5, 0)},
        {"back/brick", "back+hd2.png", cell(0, 0)},
        {"liquid/water", "liquid+hd2.png", cell(0, 0)},
        {"liquid/lava", "liquid+hd2.png", cell(1, 0)},
        {"liquid/water-1", "liquid+hd2.png", cell(0, 1)},
        {"liquid/water-2", "liquid+hd2.png", cell(1, 1)},
        {"liquid/water-3", "liquid+hd2.png", cell(2, 1)},
        {"test/opaque", "front-0+hd2.png", cell(0, 0)},
        {"furniture/painting", "front-1+hd2.png", cell(0, 0, 160, 160)},
        {"furniture/painting-distress", "front-1+hd2.png", cell(2, 0, 160, 160)},
        {"furniture/clock-giant", "front-1+hd2.png", cell(0, 2, 160, 240)},
        {"furniture/clock-giant-minute-hand", "front-1+hd2.png", cell(2, 2, 10, 60)},
        {"furniture/clock-giant-hour-hand", "front-1+hd2.png", cell(3, 2, 10, 40)},
        {"furniture/clock-giant-gear-large-1", "front-1+hd2.png", cell(4, 2)},
        {"furniture/clock-giant-gear-large-2", "front-1+hd2.png", cell(5, 2)},
        {"furniture/clock-giant-front", "front-1+hd2.png", cell(6, 2)},
        {"mechanical/winepress", "front-1+hd2.png", cell(0, 6, 240, 240)},
        {"mechanical/winepress-gear", "front-1+hd2.png", cell(3, 6)},
        {"mechanical/winepress-wheel", "front-1+hd2.png", cell(4, 6)},
        {"signs/counter", "signs+hd2.png", cell(0, 0, 160, 80)},
        {"signs/mechanical-letters", "signs+hd2.png", cell(0, 1, 240, 80)},
        {"signs/mechanical-letter-border", "signs+hd2.png", cell(0, 2, 20, 20)},
        {"signs/crests/frame-upper-left", "signs+hd2.png", cell(0, 3)},
        {"signs/crests/frame-upper-right", "signs+hd2.png", cell(1, 3)},
        {"signs/crests/frame-lower-left", "signs+hd2.png", cell(2, 3)},
        {"signs/crests/frame-lower-right", "signs+hd2.png", cell(3, 3)},
        {"signs/crests/frame-back", "signs+hd2.png", cell(4, 3)},
        {"signs/crests/lion", "signs+hd2.png", cell(5, 3)},
        {"signs/crest", "signs+hd2.png", cell(6, 3)},
        {"debris/blob", "effects+hd2.png", cell(0, 0, 16, 16)},
        {"particles/steam-1", "effects+hd2.png", cell(1, 0, 16, 16)},
    };
}

void AtlasZoneHarness::registerAssets()
{
    ax::TextureCache* cache = director->getTextureCache();
    std::set<std::string> written;
    for (const char* atlas : kAtlases) {
        // The file has to be on disk before addImage looks for it. A side of 1024 points holds
        // twelve whole 80-point cells.
        folder.writeFile(atlas, ax::test::solidRgbaPng(1024, 1024, 200, 100, 50, 255));
        ASSERT_NE(cache->addImage(atlas), nullptr) << atlas;
    }
    auto sheet = std::make_shared<ax::SpriteSheet>();
    sheet->path = "atlas-zone.plist";
    std::vector<FrameSpec> frames = commonFrames();
    // extraFrames returns by value and the loop keeps that temporary alive, so its elements can be
    // moved from.
    for (FrameSpec& extra : extraFrames())
        frames.push_back(std::move(extra));
    for (const FrameSpec& spec : frames) {
        // For an atlas loaded above this returns the cached texture, so the frames of one atlas
        // share it.
        ax::Texture2D* texture = cache->addImage(spec.atlas);
        ASSERT_NE(texture, nullptr) << spec.atlas;
        // The frame is neither rotated nor trimmed: its offset is zero and its original size
        // equals the size of its rect.
        ax::SpriteFrame* frame =
            ax::SpriteFrame::createWithTexture(texture, spec.rect, false, ax::Vec2(), spec.rect.size);
        ax::SpriteFrameCache::getInstance()->insertFrame(sheet, spec.name, frame);
    }
}

WorldRenderer* AtlasZoneHarness::renderer() const
{
    return zone->getWorldRenderer();
}

WorldLayerRenderer* AtlasZoneHarness::layer(const std::string& name) const
{
    return renderer()->getLayer(name);
}

Item* AtlasZoneHarness::addItem(const std::string& name, const std::string& json)
{
    ax::Value definition;
    // Bad JSON fails the test without stopping it. Anything that does not parse to a map becomes
    // an empty definition, so an item is still registered under the name.
    EXPECT_TRUE(parseJsonValue(json, definition)) << json;
    Item* item =
        config->addItem(name, definition.getType() == ax::Value::Type::MAP ? definition.asValueMap() : ax::ValueMap());
    // Sprites resolve when a biome is chosen.
    item->loadSprites();
    return item;
}

// Packs a block into its three words: base in bits 0 to 7 of the first, liquid from bit 8 and
// level from bit 16; back alone in the second; front in the low 16 bits of the third with its mod
// above. Front 880 with mod 1 gives 880 + 65536 = 66416.
BlockWords AtlasZoneHarness::words(uint8_t base, uint16_t back, uint16_t front, uint8_t liquid, uint8_t level,
    uint8_t frontMod)
{
    return {int64_t(base) | (int64_t(liquid) << 8) | (int64_t(level) << 16), int64_t(back),
        int64_t(front) | (int64_t(frontMod) << 16)};
}

void AtlasZoneHarness::layOut(const std::vector<std::pair<std::pair<int32_t, int32_t>, BlockWords>>& cells)
{
    // The index runs row by row: in a chunk 32 blocks wide, index 98 is x 2, y 3. If a position is
    // listed twice, the first entry wins.
    fillChunk(0, [&](int32_t i) {
        const int32_t x = i % zone->getChunkWidth();
        const int32_t y = i / zone->getChunkWidth();
        for (const auto& [at, value] : cells)
            if (at.first == x && at.second == y)
                return value;
        return BlockWords{};
    });
    // Needs at least one cell, since the first one decides where the view goes.
    lookAtBlock(cells.front().first.first, cells.front().first.second);
    drawQueued();
}

void AtlasZoneHarness::drawQueued()
{
    renderer()->updateVisibleBlocks();
    // Each pass hands the renderer zero elapsed time. The limit of 1000 passes keeps a queue that
    // never empties from hanging the test.
    for (int frames = 0; frames < 1000 && !renderer()->getRedrawQueue().empty(); ++frames)
        renderer()->update(0.0f);
}

BaseBlock* AtlasZoneHarness::block(int32_t x, int32_t y) const
{
    return zone->getBlock(x, y, false);
}

std::vector<MaskedSprite*> AtlasZoneHarness::spritesIn(const BaseBlock* cell, const std::string& layerName) const
{
    std::vector<MaskedSprite*> found;
    const WorldLayerRenderer* wanted = layer(layerName);
    // A layer renderer is recognised by the user data of its sprites, which points back to it;
    // nodes of other types are passed over.
    for (ax::Node* node : cell->getSprites())
        if (auto* sprite = dynamic_cast<MaskedSprite*>(node); sprite && sprite->getUserData() == wanted)
            found.push_back(sprite);
    return found;
}

size_t AtlasZoneHarness::visibleCount(const std::string& layerName) const
{
    size_t count = 0;
    // Hidden children stay in the batch, so the child count alone would be too high.
    for (ax::Node* child : layer(layerName)->getBatchNode()->getChildren())
        if (child->isVisible())
            ++count;
    return count;
}

}
