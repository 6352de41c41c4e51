#include <gtest/gtest.h>

#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "GuiFixture.h"
#include "gui/MultiLabel.h"
#include "renderer/TextureAtlas.h"
#include "ui/LabelLetter.h"

namespace {

using kelvor::MultiLabel;

class MultiLabelTest : public kelvor::test::GuiFixture {
protected:
    MultiLabel* shown(const std::string& font, const std::string& text)
    {
        MultiLabel* label = MultiLabel::create(font, text);
        EXPECT_NE(label, nullptr);
        label->setPosition(ax::Vec2(300.0f, 400.0f));
        scene->addChild(label);
        frame();
        return label;
    }

    static float iconCentreX(MultiLabel* label, size_t index)
    {
        const ax::TexturedQuad& quad = label->getIconBatch()->getTextureAtlas()->getQuads()[index];
        return (quad.bl.position.x + quad.tr.position.x) / 2.0f;
    }
};

TEST_F(MultiLabelTest, AKnownCodeBecomesAnIconCentredInAGapOfOneAndAHalfLineHeights)
{
    MultiLabel* label = shown("menu.fnt", "ab :heart: 1");
    EXPECT_EQ(label->getString(), std::string_view("ab \0 1", 6));
    ASSERT_EQ(label->getIcons().size(), 1u);
    EXPECT_EQ(label->getIcons().begin()->first, 3);
    ax::TextureAtlas* atlas = label->getIconBatch()->getTextureAtlas();
    ASSERT_EQ(atlas->getTotalQuads(), 1u);
    // The placeholder fonts advance 18 per glyph over a line height of 32 at scale s.
    const float s = label->getFontScale();
    const float gapStart = 3.0f * 18.0f * s;
    EXPECT_NEAR(iconCentreX(label, 0), gapStart + 0.75f * 32.0f * s, 0.01f);
    ax::LabelLetter* digit = label->getLetter(5);
    ASSERT_NE(digit, nullptr);
    EXPECT_NEAR(digit->getPositionX() - 11.0f * s, gapStart + 48.0f * s + 18.0f * s, 0.01f)
        << "the space and the digit follow the gap";
}

TEST_F(MultiLabelTest, UnknownCodesAndLineBreaksStayAsWritten)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string shownText;
        size_t icons;
    } cases[] = {
        {":x: :heart:", ":x: \0"s, 1},
        {"a::b", "a::b", 0},
        {"one:\n:heart", "one:\n:heart", 0},
        {":crown::crown:", "\0\0"s, 2},
        {"ratio 1:2 :up:", "ratio 1:2 :up:", 0},
    };
    for (const Case& c : cases) {
        MultiLabel* label = MultiLabel::create("menu.fnt", c.text);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(std::string(label->getString()), c.shownText) << c.text;
        EXPECT_EQ(label->getIcons().size(), c.icons) << c.text;
    }
}

TEST_F(MultiLabelTest, ALongServerTextIsScannedWithoutDeepRecursion)
{
    const std::string text = ":" + std::string(300000, 'a') + "\n:heart: " + std::string(300000, ':');
    MultiLabel* label = MultiLabel::create("menu.fnt", text);
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->getIcons().size(), 1u);
    EXPECT_EQ(label->getIcons().begin()->first, 300002);
}

TEST_F(MultiLabelTest, SwitchingIconsOffAndOnRestoresThemAndTheSameTextDoesNoNewLayout)
{
    MultiLabel* label = shown("menu.fnt", "x :crown:");
    ASSERT_EQ(label->getIconBatch()->getTextureAtlas()->getTotalQuads(), 1u);
    label->setIconsEnabled(false);
    EXPECT_EQ(label->getString(), "x :crown:");
    EXPECT_TRUE(label->getIcons().empty());
    label->setIconsEnabled(true);
    EXPECT_EQ(label->getString(), std::string_view("x \0", 3));
    frame();
    EXPECT_EQ(label->getIconBatch()->getTextureAtlas()->getTotalQuads(), 1u);
    label->getIconBatch()->getTextureAtlas()->removeAllQuads();
    label->setString("x :crown:");
    frame();
    EXPECT_EQ(label->getIconBatch()->getTextureAtlas()->getTotalQuads(), 0u) << "an unchanged text is not laid out again";
}

TEST_F(MultiLabelTest, HdFontsDrawAtHalfScale)
{
    MultiLabel* hd = MultiLabel::create("console+hd.fnt", "a");
    MultiLabel* plain = MultiLabel::create("menu.fnt", "a");
    ASSERT_NE(hd, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(hd->getHdScale(), 0.5f);
    EXPECT_FLOAT_EQ(hd->getContentSize().width * 2.0f, plain->getContentSize().width);
    EXPECT_FLOAT_EQ(hd->getFontScale(), plain->getFontScale() / 2.0f);
    EXPECT_EQ(MultiLabel::create("no-such-font.fnt", "a"), nullptr);
}

TEST_F(MultiLabelTest, WithoutTheIconFramesCodesShowAsWritten)
{
    ax::SpriteFrameCache::getInstance()->eraseFrame(std::string_view("emoji/crown"));
    MultiLabel* label = MultiLabel::create("menu.fnt", ":crown:");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), ":crown:");
    EXPECT_EQ(label->getStringLength(), 7);
}

}
