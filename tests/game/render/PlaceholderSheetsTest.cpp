#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "render/WorldRenderer.h"
#include "support/DrawnZoneHarness.h"
#include "support/LogCapture.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor::test {
namespace {

constexpr int32_t kCentreX = 100;
constexpr int32_t kCentreY = 60;

// The generated sheets that scripts/run plays with, drawn by the world renderer's layers.
class PlaceholderSheetsTest : public DrawnZoneHarness {
protected:
    PlaceholderSheetsTest() : DrawnZoneHarness(KELVOR_ASSET_DIR) {}
};

// Every front item of the fixture is drawn from its own sheet, as a picture of whole cells of its size: the
// layers place, cut and join frames by the 80-point block.
TEST_F(PlaceholderSheetsTest, EveryFixtureFrontBlockIsDrawnByALayerOfItsOwnSheetInWholeCells)
{
    lookAtBlock(kCentreX, kCentreY);
    renderer()->update(0.0f);
    std::vector<uint16_t> codes;
    for (const auto& [name, item] : config->getItems())
        if (item->layer == BlockLayer::Front && item->visible && item->code != 0)
            codes.push_back(item->code);
    std::sort(codes.begin(), codes.end());
    ASSERT_FALSE(codes.empty());

    ax::test::LogCapture capture;
    // A row of ten at a time stays inside the view.
    for (size_t first = 0; first < codes.size(); first += 10) {
        const int32_t count = int32_t(std::min<size_t>(10, codes.size() - first));
        drawBlocks(kCentreX - 5, kCentreY, count, 1, [&](int32_t i) { return front(codes[first + size_t(i)]); });
        for (int32_t i = 0; i < count; ++i) {
            const Item* item = config->getItem(codes[first + size_t(i)]);
            BaseBlock* block = zone->getBlock(kCentreX - 5 + i, kCentreY, false);
            ASSERT_NE(block, nullptr);
            auto* sprite = dynamic_cast<ax::Sprite*>(block->getSpriteForLayer(BlockLayer::Front));
            EXPECT_NE(sprite, nullptr) << item->name << " draws nothing";
            if (!sprite)
                continue;
            EXPECT_TRUE(sprite->isVisible()) << item->name;
            const ax::Size size = sprite->getTextureRect().size;
            EXPECT_EQ(size.width, 80.0f * float(item->width)) << item->name;
            EXPECT_EQ(size.height, 80.0f * float(item->height)) << item->name;
        }
    }
    for (const std::string& line : capture.texts())
        EXPECT_EQ(line.find("No alt renderer"), std::string::npos) << line;
}

}
}
