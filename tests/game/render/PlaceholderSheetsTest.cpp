#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/WorldRenderer.h"
#include "support/DrawnZoneHarness.h"
#include "support/LogCapture.h"
#include "world/GameConfig.h"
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

TEST_F(PlaceholderSheetsTest, EveryFixtureFrontBlockIsDrawnByALayerOfItsOwnSheet)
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
    }
    for (const std::string& line : capture.texts())
        EXPECT_EQ(line.find("No alt renderer"), std::string::npos) << line;
}

}
}
