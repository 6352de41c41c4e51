/*
 * Checks how a label turns codes such as :heart: into icons drawn among its glyphs. Each test
 * builds a MultiLabel from a font and a text, then compares the string it holds, in which a NUL
 * byte stands for each icon, with its map of icons by text index. Where drawing matters, the label
 * joins the scene and a frame runs first, and the test then reads the quads of the icon batch.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "GuiFixture.h"
#include "gui/MultiLabel.h"
#include "renderer/TextureAtlas.h"
#include "ui/LabelLetter.h"
#include "ui/fonts/FontAtlas.h"

namespace {

using kelvor::MultiLabel;

class MultiLabelTest : public kelvor::test::GuiFixture {
protected:
    // The frame makes the label lay itself out, so its quads and letters can be read as soon as
    // this returns.
    MultiLabel* shown(const std::string& font, const std::string& text)
    {
        MultiLabel* label = MultiLabel::create(font, text);
        EXPECT_NE(label, nullptr);
        label->setPosition(ax::Vec2(300.0f, 400.0f));
        scene->addChild(label);
        frame();
        return label;
    }

    // Takes the middle between the quad's left and right corners; the index counts icons, not
    // characters.
    static float iconCentreX(MultiLabel* label, size_t index)
    {
        const ax::TexturedQuad& quad = label->getIconBatch()->getTextureAtlas()->getQuads()[index];
        return (quad.bl.position.x + quad.tr.position.x) / 2.0f;
    }
};

TEST_F(MultiLabelTest, AKnownCodeBecomesAnIconCentredInAGapOfOneAndAHalfLineHeights)
{
    // The code shrinks to one NUL, leaving a, b, space, NUL, space and 1. The icon is therefore at
    // index 3 and the digit at index 5. The explicit length of 6 is needed because a plain literal
    // would end at the NUL.
    MultiLabel* label = shown("menu.fnt", "ab :heart: 1");
    EXPECT_EQ(label->getString(), std::string_view("ab \0 1", 6));
    ASSERT_EQ(label->getIcons().size(), 1u);
    EXPECT_EQ(label->getIcons().begin()->first, 3);
    ASSERT_EQ(label->getIconBatch()->getTextureAtlas()->getTotalQuads(), 1u);
    // The pen advances by each glyph's advance at scale s; the placeholder takes the whole part of 1.5 lines.
    const float s = label->getFontScale();
    ax::FontAtlas* font = label->getFontAtlas();
    auto glyph = [font](char32_t c) {
        ax::FontLetterDefinition definition;
        EXPECT_TRUE(font->getLetterDefinitionForChar(c, definition));
        return definition;
    };
    const float line = font->getLineHeight();
    const float gapStart = (glyph('a').xAdvance + glyph('b').xAdvance + glyph(' ').xAdvance) * s;
    // Half of the 1.5 line gap is 0.75 lines, so the icon's centre lies that far behind the start
    // of the gap.
    EXPECT_NEAR(iconCentreX(label, 0), gapStart + 0.75f * line * s, 0.01f);
    const ax::FontLetterDefinition one = glyph('1');
    ax::LabelLetter* digit = label->getLetter(5);
    ASSERT_NE(digit, nullptr);
    // A letter's position is its centre. Taking off its offset and half its width gives back the
    // pen position, which can be compared with the sum of the advances before it.
    EXPECT_NEAR(digit->getPositionX() - (one.offsetX + one.width / 2.0f) * s,
                gapStart + std::floor(1.5f * line) * s + glyph(' ').xAdvance * s, 0.01f)
        << "the space and the digit follow the gap";
}

TEST_F(MultiLabelTest, UnknownCodesAndLineBreaksStayAsWritten)
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes in the expected strings. An unknown code does not stop a
    // later known one from being found, and two codes side by side each need their own pair of
    // colons.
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
    // The first colon is followed by 300000 letters and a line break, so it opens no code. The
    // icon's index is 1 + 300000 + 1 = 300002. The long run of colons at the end holds only empty
    // codes, which stay text.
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
    // The label keeps the text as written beside the converted one, so switching icons off brings
    // the code back and switching them on converts it again.
    label->setIconsEnabled(false);
    EXPECT_EQ(label->getString(), "x :crown:");
    EXPECT_TRUE(label->getIcons().empty());
    label->setIconsEnabled(true);
    EXPECT_EQ(label->getString(), std::string_view("x \0", 3));
    frame();
    EXPECT_EQ(label->getIconBatch()->getTextureAtlas()->getTotalQuads(), 1u);
    // Emptying the atlas by hand makes a new layout visible: if setString laid out the same text
    // again, the quad would come back.
    label->getIconBatch()->getTextureAtlas()->removeAllQuads();
    label->setString("x :crown:");
    frame();
    EXPECT_EQ(label->getIconBatch()->getTextureAtlas()->getTotalQuads(), 0u) << "an unchanged text is not laid out again";
}

TEST_F(MultiLabelTest, HdFontsDrawAtHalfScale)
{
    // Both labels use the same font file and text, so the plain one gives the unscaled size to
    // compare with. The name with +hd gets 0.5, the other font 1.
    MultiLabel* hd = MultiLabel::create("console+hd.fnt", "a");
    ax::Label* plain = ax::Label::createWithBMFont("console+hd.fnt", "a", ax::TextHAlignment::LEFT, 0);
    MultiLabel* other = MultiLabel::create("menu.fnt", "a");
    ASSERT_NE(hd, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(hd->getHdScale(), 0.5f);
    EXPECT_FLOAT_EQ(other->getHdScale(), 1.0f);
    EXPECT_FLOAT_EQ(hd->getContentSize().width * 2.0f, plain->getContentSize().width);
    EXPECT_FLOAT_EQ(hd->getLineHeight() * 2.0f, plain->getLineHeight());
    EXPECT_EQ(MultiLabel::create("no-such-font.fnt", "a"), nullptr);
}

TEST_F(MultiLabelTest, WithoutTheIconFramesCodesShowAsWritten)
{
    // The code crown needs the frame emoji/crown. Without it the text keeps its 7 characters, the
    // five letters and two colons. The erased frame is loaded again by the next SetUp.
    ax::SpriteFrameCache::getInstance()->eraseFrame(std::string_view("emoji/crown"));
    MultiLabel* label = MultiLabel::create("menu.fnt", ":crown:");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), ":crown:");
    EXPECT_EQ(label->getStringLength(), 7);
}

}
