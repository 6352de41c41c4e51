/*
 * Checks on a recording device how a label atlas turns its string into textured quads, without
 * drawing anything. Tests build a label over a one-row grid texture, change its text, colour,
 * opacity or texture, and read the quads of its texture atlas back. Together they pin down the
 * cell arithmetic, how quads are kept when the text shrinks, and how opacity enters the vertex
 * colours of premultiplied and straight textures. The fixture owns the textures it hands out and
 * takes labels down before the director.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/PoolManager.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "ui/LabelAtlas.h"

namespace ax {
namespace {

class LabelAtlasTest : public testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }

    void TearDown() override
    {
        // Gives back the creation references from digits(). Clearing the pool next lets go of the
        // autoreleased labels while the director still exists.
        for (Texture2D* texture : textures)
            texture->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
    }

    // A grid of 120 x 32 pixels: ten cells of 12 x 32 in one row.
    Texture2D* digits(bool premultiplied)
    {
        // The pixel values do not matter, since the tests read quads and flags; what differs
        // between textures is the premultiplied mark.
        const std::vector<uint8_t> pixels(120 * 32 * 4, 0xff);
        auto* texture = new Texture2D();
        texture->initWithData(pixels.data(), int64_t(pixels.size()), backend::PixelFormat::RGBA8,
                              backend::PixelFormat::RGBA8, 120, 32, premultiplied);
        textures.push_back(texture);
        return texture;
    }

    // Returns the four corner colours of each letter in the current string, so "12" gives eight
    // entries. Quads left over from a longer text are not included.
    static std::vector<Color4B> colours(LabelAtlas* label)
    {
        std::vector<Color4B> result;
        const TexturedQuad* quads = label->getTextureAtlas()->getQuads();
        for (size_t i = 0; i < label->getString().size(); ++i)
            for (const TexturedVertex* v : {&quads[i].tl, &quads[i].bl, &quads[i].tr, &quads[i].br})
                result.push_back(v->color);
        return result;
    }

    // Built before SetUp creates the director and, as the first member declared here, destroyed
    // after the log and the list, once TearDown is done.
    test::RecordingDeviceScope device;
    test::LogCapture log;
    std::vector<Texture2D*> textures;
};

TEST_F(LabelAtlasTest, EachByteTakesItsCellCountedFromTheFirstCode)
{
    // '1' - '0' = 1, so the first letter takes cell 1, whose left edge is at 12 / 120 = 0.1 of the
    // texture.
    LabelAtlas* label = LabelAtlas::create("12", digits(false), 12, 32, '0');
    ASSERT_NE(label, nullptr);
    // 120 / 12 = 10 cells across and 32 / 32 = 1 down.
    EXPECT_EQ(label->getItemsPerRow(), 10);
    EXPECT_EQ(label->getItemsPerColumn(), 1);
    EXPECT_EQ(label->getContentSize().width, 24.0f);
    EXPECT_EQ(label->getContentSize().height, 32.0f);
    EXPECT_EQ(label->getQuadsToDraw(), 2);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2u);

    const TexturedQuad* quads = label->getTextureAtlas()->getQuads();
    struct Case {
        size_t index;
        float x;
        float left;
    } cases[] = {{0, 0.0f, 0.1f}, {1, 12.0f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const TexturedQuad& q = quads[c.index];
        EXPECT_EQ(q.tl.position.x, c.x);
        // Positions grow upwards while v grows downwards from the image's top row, so the top
        // corners have y 32 and v 0.
        EXPECT_EQ(q.tl.position.y, 32.0f);
        EXPECT_EQ(q.bl.position.y, 0.0f);
        EXPECT_EQ(q.br.position.x, c.x + 12.0f);
        EXPECT_FLOAT_EQ(q.tl.texCoord.u, c.left);
        EXPECT_FLOAT_EQ(q.tr.texCoord.u, c.left + 0.1f);
        EXPECT_EQ(q.tl.texCoord.v, 0.0f);
        EXPECT_EQ(q.bl.texCoord.v, 1.0f);
    }
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = -1, Label = '12'>");
}

TEST_F(LabelAtlasTest, ShorterTextKeepsTheQuadsAndDrawsOnlyItsOwn)
{
    LabelAtlas* label = LabelAtlas::create("1234567", digits(false), 12, 32, '0');
    ASSERT_NE(label, nullptr);
    label->setString("89");
    EXPECT_EQ(label->getString(), "89");
    // The seven quads of the first text stay in the atlas; the draw count of two is what keeps the
    // last five off the screen.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 7u);
    EXPECT_EQ(label->getQuadsToDraw(), 2);
    EXPECT_EQ(label->getContentSize().width, 24.0f);
    // A longer text grows the atlas.
    label->setString("0123456789.");
    EXPECT_GE(label->getTextureAtlas()->getCapacity(), 11u);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 11u);
    EXPECT_EQ(label->getQuadsToDraw(), 11);
    // '.' (46) lies before the first code and wraps to cell 254, far outside the one row.
    EXPECT_GT(label->getTextureAtlas()->getQuads()[10].tl.texCoord.v, 1.0f);

    // Any first code counts modulo 256.
    LabelAtlas* lowest = LabelAtlas::create("\x01", digits(false), 12, 32, INT32_MIN);
    ASSERT_NE(lowest, nullptr);
    // INT32_MIN is a multiple of 256, so it counts as 0 and byte 1 takes cell 1. Subtracting it
    // from 1 directly in 32 bits would overflow.
    EXPECT_FLOAT_EQ(lowest->getTextureAtlas()->getQuads()[0].tl.texCoord.u, 0.1f);
}

TEST_F(LabelAtlasTest, BlendFollowsTheTexturesPremultipliedAlpha)
{
    LabelAtlas* premultiplied = LabelAtlas::create("0", digits(true), 12, 32, '0');
    ASSERT_NE(premultiplied, nullptr);
    EXPECT_TRUE(premultiplied->isColorPremultiplied());
    EXPECT_EQ(premultiplied->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    LabelAtlas* straight = LabelAtlas::create("0", digits(false), 12, 32, '0');
    ASSERT_NE(straight, nullptr);
    EXPECT_FALSE(straight->isColorPremultiplied());
    EXPECT_EQ(straight->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);

    // A new texture decides the flag and the blend again; keeping the old blend would multiply the
    // colour by alpha twice.
    straight->setTexture(digits(true));
    EXPECT_TRUE(straight->isColorPremultiplied());
    EXPECT_EQ(straight->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(LabelAtlasTest, OpacityIsAppliedToTheQuadsOnce)
{
    LabelAtlas* label = LabelAtlas::create("12", digits(true), 12, 32, '0');
    ASSERT_NE(label, nullptr);
    label->setOpacity(128);
    label->setColor(Color3B(200, 100, 50));
    EXPECT_EQ(label->getColor(), Color3B(200, 100, 50));
    EXPECT_EQ(label->getEffectiveColor(), Color3B(200, 100, 50));
    // 200 * 128 / 255 is 100.4, cut to 100. Scaling a second time would give 50. Eight entries are
    // two letters of four corners.
    EXPECT_EQ(colours(label), std::vector<Color4B>(8, Color4B(100, 50, 25, 128)));
    label->setString("34");
    // New text must get quads in the scaled colour too, without another scaling.
    EXPECT_EQ(colours(label), std::vector<Color4B>(8, Color4B(100, 50, 25, 128)));
    // The channels follow a new opacity from the colour given, not from the one already scaled.
    label->setOpacity(64);
    // 50 * 64 / 255 is 12.5 and is cut to 12. Starting from the scaled 100 instead of 200, the red
    // channel would end at 25 rather than 50.
    EXPECT_EQ(colours(label), std::vector<Color4B>(8, Color4B(50, 25, 12, 64)));

    LabelAtlas* straight = LabelAtlas::create("1", digits(false), 12, 32, '0');
    ASSERT_NE(straight, nullptr);
    straight->setOpacity(128);
    straight->setColor(Color3B(200, 100, 50));
    // With straight alpha the blend applies the opacity, so the channels stay as given and alpha
    // alone carries the 128.
    EXPECT_EQ(colours(straight), std::vector<Color4B>(4, Color4B(200, 100, 50, 128)));
}

TEST_F(LabelAtlasTest, PremultipliedQuadsFadeWithTheirParent)
{
    LabelAtlas* label = LabelAtlas::create("12", digits(true), 12, 32, '0');
    ASSERT_NE(label, nullptr);
    label->setColor(Color3B(200, 100, 50));
    Node* parent = Node::create();
    // Lets the parent's opacity reach the label; the fades below depend on it.
    parent->setOpacityInheritedByChildren(true);
    parent->addChild(label);
    // Fading to zero wipes the channels in the quads, so the next step can pass only if they are
    // computed again from the label's own colour.
    parent->setOpacity(0);
    EXPECT_EQ(colours(label), std::vector<Color4B>(8, Color4B(0, 0, 0, 0)));
    parent->setOpacity(128);
    EXPECT_EQ(colours(label), std::vector<Color4B>(8, Color4B(100, 50, 25, 128)));
    label->setOpacity(128);
    // Both opacities multiply: 128 * 128 / 255 gives 64, and 200 * 64 / 255 gives 50.
    EXPECT_EQ(colours(label), std::vector<Color4B>(8, Color4B(50, 25, 12, 64)));

    // Made premultiplied after the fade: the fade applies at once.
    LabelAtlas* late = LabelAtlas::create("1", digits(false), 12, 32, '0');
    ASSERT_NE(late, nullptr);
    parent->addChild(late);
    parent->setOpacity(128);
    EXPECT_EQ(colours(late), std::vector<Color4B>(4, Color4B(255, 255, 255, 128)));
    late->setTexture(digits(true));
    // White at the inherited opacity becomes 255 * 128 / 255 = 128 in each channel, without any
    // further change of colour or opacity.
    EXPECT_EQ(colours(late), std::vector<Color4B>(4, Color4B(128, 128, 128, 128)));
}

TEST_F(LabelAtlasTest, MissingTextureOrCellsWithoutSizeAreRefused)
{
    struct Case {
        // A zero side cannot divide the texture into cells, and a negative one would give a
        // negative count. Each case spoils one side and keeps the rest valid.
        int32_t width;
        int32_t height;
    } cases[] = {{0, 32}, {12, 0}, {-12, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(LabelAtlas::create("1", digits(false), c.width, c.height, '0'), nullptr) << c.width << "x" << c.height;
    EXPECT_EQ(LabelAtlas::create("1", nullptr, 12, 32, '0'), nullptr);
    // The log gathers the messages of all the refusals above, so one matching entry is enough.
    EXPECT_TRUE(log.contains("[AtlasNode]"));

    // An empty label is fine and fills in later.
    LabelAtlas* empty = LabelAtlas::create("", digits(false), 12, 32, '0');
    ASSERT_NE(empty, nullptr);
    // No quads yet, but the label and its atlas exist, so the later text needs no new label.
    EXPECT_EQ(empty->getTextureAtlas()->getTotalQuads(), 0u);
    empty->setString("5");
    EXPECT_EQ(empty->getTextureAtlas()->getTotalQuads(), 1u);
}

TEST_F(LabelAtlasTest, SizesInPixelsRecountTheGridAndKeepTheContentSize)
{
    LabelAtlas* label = LabelAtlas::create("000", digits(false), 12, 32, '0');
    ASSERT_NE(label, nullptr);
    label->setSizesInPixels(true);
    EXPECT_TRUE(label->isSizesInPixels());
    EXPECT_EQ(label->getItemsPerRow(), 10);
    // Three letters of 12 make 36, and the third starts at 2 * 12 = 24, as they would without the
    // switch.
    EXPECT_EQ(label->getContentSize().width, 36.0f);
    EXPECT_EQ(label->getTextureAtlas()->getQuads()[2].tl.position.x, 24.0f);
}

}
}
