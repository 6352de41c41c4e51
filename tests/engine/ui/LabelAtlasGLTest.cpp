/*
 * Draws a two-letter label through GL and reads screen pixels back, checking which cell each
 * letter shows, where it lands and how opacity darkens it. The fixture replaces the shared program
 * objects before the scene is set up and builds a small texture with one colour per cell. The test
 * then renders the same label at two opacities and compares pixels within a small tolerance.
 */
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "renderer/Texture2D.h"
#include "support/GLSceneFixture.h"
#include "ui/LabelAtlas.h"

namespace {

using ax::test::Pixel;

class LabelAtlasGLTest : public ax::test::GLSceneFixture {
protected:
    void SetUp() override
    {
        // Programs an earlier test of this process made on another device would not draw here.
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
        GLSceneFixture::SetUp();
    }

    // Four cells of 4 x 4 pixels in one row: red, green, blue, white.
    ax::Texture2D* grid()
    {
        const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        std::vector<uint8_t> pixels;
        // All four rows are alike; x / 4 picks the cell, so columns 0-3 are red and 4-7 green.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                pixels.insert(pixels.end(), colours[x / 4], colours[x / 4] + 4);
        auto* texture = new ax::Texture2D();
        texture->initWithData(pixels.data(), int64_t(pixels.size()), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, 16, 4, false);
        // Nearest sampling keeps neighbouring cells from mixing at the edges when the label is
        // scaled up.
        texture->setNearestFiltering();
        texture->autorelease();
        return texture;
    }

    // Colour only: the window's alpha takes the blend too and is never shown.
    static bool near(const Pixel& drawn, const Pixel& expected)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(drawn[i]) - int(expected[i])) > 2)
                return false;
        return true;
    }
};

TEST_F(LabelAtlasGLTest, LettersShowTheirCellsSideBySideAtTheNodesOpacity)
{
    // '2' takes cell 2, blue, and '0' takes cell 0, red.
    ax::LabelAtlas* label = ax::LabelAtlas::create("20", grid(), 4, 4, '0');
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint(ax::Vec2(0, 0));
    label->setScale(4);
    label->setPosition(ax::Vec2(8, 8));
    struct Case {
        uint8_t opacity;
        Pixel blue;
        Pixel red;
    } cases[] = {{255, {0, 0, 255, 255}, {255, 0, 0, 255}}, {128, {0, 0, 128, 255}, {128, 0, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.opacity));
        label->setOpacity(c.opacity);
        renderFrame(label);
        // At scale 4 each letter covers 16 pixels from 8 on: blue x 8-23, red x 24-39, both y
        // 8-23. The last two probes lie right of the text and above it.
        EXPECT_PRED2(near, pixelAt(16, 16), c.blue);
        EXPECT_PRED2(near, pixelAt(32, 16), c.red);
        EXPECT_PRED2(near, pixelAt(48, 16), (Pixel{0, 0, 0, 255}));
        EXPECT_PRED2(near, pixelAt(16, 30), (Pixel{0, 0, 0, 255}));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}
