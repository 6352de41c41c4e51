/*
 * Checks the three statistics lines that the director draws: frame rate, draw calls and vertices.
 * A recording device and a fake clock stand in for the real ones, so the frame-rate text depends
 * on the frames driven and not on the machine. The tests go one of two ways: frame() runs a whole
 * director turn, while setting the renderer's counts and calling showStats() directly tests the
 * lines with chosen numbers. Direct calls leave the lines waiting in the renderer, so those tests
 * end with a render() that draws them.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/Director.h"
#include "base/Scene.h"
#include "platform/FileUtils.h"
#include "platform/RenderView.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "support/FakeClock.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"
#include "ui/LabelAtlas.h"

namespace ax::test {
namespace {

// 16666 whole microseconds: thirty frames stay under half a second, the thirty-first passes it.
constexpr int64_t kSixtiethOfASecond = 16'666'000;

class DirectorStatsTest : public SceneGraphFixture {
protected:
    void SetUp() override
    {
        // The recording device goes in first and out last, so the fixture, the view and the
        // program singletons are both set up and torn down while it is in place.
        device = std::make_unique<RecordingDeviceScope>();
        SceneGraphFixture::SetUp();
        FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
        // Installed before the scene runs, so no frame mixes real time with fake time.
        director->setClock(&clock);
        installView(Director::Projection::_2D);
        director->setDisplayStats(true);
        director->runWithScene(Scene::create());
    }
    void TearDown() override
    {
        SceneGraphFixture::TearDown();
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        device.reset();
    }

    void frame(int64_t nanoseconds = kSixtiethOfASecond)
    {
        // Time moves before the turn, so that this turn's time step covers the given span.
        clock.advance(nanoseconds);
        director->mainLoop();
    }
    std::string fpsText() const { return std::string(director->getFpsLabel()->getString()); }

    std::unique_ptr<RecordingDeviceScope> device;
    FakeClock clock;
};

TEST_F(DirectorStatsTest, TheFrameRateLineShowsFramesPerSecondAndTheSmoothedFrameTimeAtMostEveryHalfSecond)
{
    frame();
    ASSERT_NE(director->getFpsLabel(), nullptr);
    EXPECT_EQ(fpsText(), "00.0");
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(fpsText(), "00.0") << "half a second has not passed yet";
    frame();
    const std::string first = fpsText();
    EXPECT_NE(first, "00.0");

    // The rewrite starts a new half second: another thirty frames make 499.98 ms and must leave
    // the text as it is, and the thirty-first brings 516.646 ms.
    for (int i = 0; i < 30; ++i) {
        frame();
        ASSERT_EQ(fpsText(), first) << i;
    }
    frame();
    // 1 / 0.016666 is 60.002, shown as 60.0, and the frame time 0.016666 rounds to 0.017.
    EXPECT_EQ(fpsText(), "60.0 / 0.017");
}

TEST_F(DirectorStatsTest, CountLinesAreRightAlignedInSixCharactersAndRewrittenOnlyWhenTheCountsChange)
{
    frame();
    Renderer* renderer = director->getRenderer();
    struct Case {
        uint64_t calls;
        uint64_t vertices;
        const char* callsText;
        const char* verticesText;
    };
    // 1234 gets two spaces to fill six places and 56789 gets one. 1234567 has seven digits, so it
    // exceeds the width and is written whole rather than cut.
    const Case cases[] = {
        {1234, 56789, "GL calls:  1234", "GL verts: 56789"},
        {7, 1234567, "GL calls:     7", "GL verts:1234567"},
    };
    for (const Case& c : cases) {
        renderer->setDrawnBatches(c.calls);
        renderer->setDrawnVertices(c.vertices);
        director->showStats();
        EXPECT_EQ(director->getDrawCallsLabel()->getString(), c.callsText);
        EXPECT_EQ(director->getDrawVerticesLabel()->getString(), c.verticesText);
    }
    // The same counts leave the texts alone, even a text changed behind the director's back.
    director->getDrawCallsLabel()->setString("kept");
    director->showStats();
    EXPECT_EQ(director->getDrawCallsLabel()->getString(), "kept");
    renderer->render();
}

TEST_F(DirectorStatsTest, CharactersWithoutACellDrawNothingAndTheOthersTakeTheirCellsFromTheFullStop)
{
    frame();
    director->getRenderer()->setDrawnBatches(1234);
    director->showStats();
    LabelAtlas* label = director->getDrawCallsLabel();
    ASSERT_EQ(label->getString(), "GL calls:  1234");
    // From '.' (46) to 'z' (122) there are 77 cells; a space (32) lies below that range and has
    // none.
    EXPECT_EQ(label->getItemsPerRow(), 'z' - '.' + 1);
    const TexturedQuad* quads = label->getTextureAtlas()->getQuads();
    for (size_t i = 0; i < label->getString().size(); ++i) {
        const TexturedQuad& quad = quads[i];
        // A character without a cell still occupies a quad, so index i keeps matching the text,
        // but that quad shrinks to a point.
        const bool space = label->getString()[i] == ' ';
        EXPECT_EQ(quad.tr.position.x == quad.bl.position.x && quad.tr.position.y == quad.bl.position.y, space) << i;
    }
    // 'G' is cell 'G' - '.' of the one row of 12-pixel cells.
    const float textureWidth = float(label->getTexture()->getPixelsWide());
    // 25 cells of 12 pixels put the left edge of 'G' at pixel 300.
    EXPECT_FLOAT_EQ(quads[0].tl.texCoord.u, float('G' - '.') * 12 / textureWidth);
    EXPECT_EQ(director->getTextureCache()->getTextureForKey("/ax_fps_images"), label->getTexture());
    director->getRenderer()->render();
}

TEST_F(DirectorStatsTest, LinesStackUpwardsFromTheSafeAreaOriginAndARebuildKeepsTheirTexts)
{
    frame();
    director->getRenderer()->setDrawnBatches(42);
    director->showStats();
    director->getRenderer()->render();
    // The lines' own draw counts for the next turn; the count shown stays 42.
    director->getRenderer()->setDrawnBatches(42);
    // A wider window under the no-border policy moves the visible area's origin up.
    director->getRenderView()->setFrameSize(1600, 864);
    // The policy takes the larger scale, 1600 / 1536, which leaves 829.44 of the 864 design units
    // visible. Half of the rest, 17.28, lies below the visible area, so the lines belong at about
    // 17.28, 39.28 and 61.28.
    director->getRenderView()->setDesignResolutionSize(1536, 864, ResolutionPolicy::NO_BORDER);
    // Kept for comparing addresses only, since the rebuild may free the old label.
    LabelAtlas* before = director->getFpsLabel();
    director->showStats();
    EXPECT_NE(director->getFpsLabel(), before) << "the new view rebuilt the lines";
    const float originY = director->getRenderView()->getSafeAreaRect().origin.y;
    // With an origin of zero, the position check below could not tell whether the lines follow the
    // safe area.
    ASSERT_GT(originY, 0);
    LabelAtlas* lines[] = {director->getFpsLabel(), director->getDrawCallsLabel(), director->getDrawVerticesLabel()};
    for (int line = 0; line < 3; ++line) {
        ASSERT_NE(lines[line], nullptr);
        EXPECT_EQ(lines[line]->getAnchorPoint(), Vec2(0, 0));
        EXPECT_FLOAT_EQ(lines[line]->getPosition().x, 0);
        EXPECT_FLOAT_EQ(lines[line]->getPosition().y, originY + 22.0f * float(line)) << line;
    }
    EXPECT_EQ(director->getFpsLabel()->getString(), "00.0");
    EXPECT_EQ(director->getDrawCallsLabel()->getString(), "GL calls:    42");
    director->getRenderer()->render();
}

}
}
