/*
 * Checks the state a label reports as effects are set, cleared and combined, and how it copes when
 * its font atlas or its letters are taken away. Most tests start from a short TrueType label and
 * compare its configuration, effect type, kerning, shadow and child nodes after each call. Layout
 * is put off until something such as the content size is asked for, so tests read the size before
 * looking at what layout produces.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "2d/DrawNode.h"
#include "LabelFixture.h"
#include "support/RecordingDevice.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/Label.h"
#include "ui/LabelLetter.h"

namespace ax {
namespace {

// The TrueType tests need this font installed at this path.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class LabelEffectsTest : public test::LabelTestBase {
protected:
    void SetUp() override
    {
        // The override points at a fixture member, so the base TearDown resets it before the
        // fixture goes away.
        Image::setCapabilityOverride(&capabilities);
        Director::getInstance();
    }

    // Overwrites the path and size in its own copy of the configuration and keeps the other
    // settings, such as outline or bold. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    Label* trueTypeLabel(FreeTypeConfig config = {})
    {
        config.fontFilePath = kDejaVu;
        config.fontSize = 16;
        Label* label = Label::create();
        EXPECT_TRUE(label->setFreeTypeConfig(config));
        label->setString("ab");
        return label;
    }

    // Lives until after the base TearDown, which destroys the programs made on this device.
    test::RecordingDeviceScope device;
};

TEST_F(LabelEffectsTest, GlowTurnsOnTheDistanceFieldWithADefaultSize)
{
    Label* label = trueTypeLabel();
    // A size of 0 asks for the default, 3.
    label->setGlow(Color4B(255, 0, 0, 255), 0);
    EXPECT_EQ(label->getGlowSize(), 3.0f);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getFreeTypeConfig().distanceFieldEnabled);
    EXPECT_EQ(label->getEffectColor(), Color4F(1, 0, 0, 1));

    Label* plain = Label::create();
    // This label has no TrueType font, so the glow is ignored and leaves no size behind.
    plain->setGlow(Color4B::RED, 2);
    EXPECT_EQ(plain->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(plain->getGlowSize(), 0.0f);
}

TEST_F(LabelEffectsTest, OutlineGoesIntoTheTrueTypeConfiguration)
{
    Label* label = trueTypeLabel();
    label->setOutline(Color4B::BLACK, 0);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    // The font configuration holds a whole number, so 2.7 is cut to 2 there, while the label still
    // reports 2.7.
    label->setOutline(Color4B::BLACK, 2.7f);
    EXPECT_EQ(label->getFreeTypeConfig().outlineSize, 2);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_EQ(label->getOutlineSize(), 2.7f);
    label->clearEffect(LabelEffect::OUTLINE);
    EXPECT_EQ(label->getFreeTypeConfig().outlineSize, 0);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
}

TEST_F(LabelEffectsTest, ClearingUnderlineResetsTheEffectButStrikeThroughDoesNot)
{
    FreeTypeConfig config;
    config.outlineSize = 1;
    config.underline = true;
    config.strikethrough = true;
    Label* label = trueTypeLabel(config);
    // The outline came in through the configuration's outlineSize, with no call to setOutline.
    ASSERT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    ASSERT_NE(label->getUnderlineNode(), nullptr);

    label->clearEffect(LabelEffect::STRIKETHROUGH);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_NE(label->getUnderlineNode(), nullptr);
    // Taking the underline away also sets the effect type back to NORMAL, although the outline was
    // not what was cleared.
    label->clearEffect(LabelEffect::UNDERLINE);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    EXPECT_EQ(label->getChildrenCount(), 0u);
}

TEST_F(LabelEffectsTest, BoldAddsOneKerningAndAShadowOnceAndClearingTakesThemBack)
{
    FreeTypeConfig config;
    config.bold = true;
    Label* label = trueTypeLabel(config);
    // The configuration passed back already has bold set. If each call added its kerning again,
    // the total would be 3 instead of 1.
    label->setFreeTypeConfig(label->getFreeTypeConfig());
    label->setFreeTypeConfig(label->getFreeTypeConfig());
    EXPECT_TRUE(label->isBold());
    EXPECT_EQ(label->getAdditionalKerning(), 1.0f);
    EXPECT_TRUE(label->isShadowEnabled());
    // The shadow lies 0.9 to the right and not down, which thickens the strokes sideways.
    EXPECT_EQ(label->getShadowOffset(), Vec2(0.9f, 0.0f));

    label->clearEffect(LabelEffect::BOLD);
    EXPECT_FALSE(label->isBold());
    EXPECT_EQ(label->getAdditionalKerning(), 0.0f);
    EXPECT_FALSE(label->isShadowEnabled());
}

// Clearing underline re-applies the configuration, which must not bring italics or bold back.
TEST_F(LabelEffectsTest, ItalicsSkewsAndClearingAllRestoresThePlainLabel)
{
    FreeTypeConfig config;
    config.italics = true;
    config.bold = true;
    config.underline = true;
    Label* label = trueTypeLabel(config);
    // Replaces the shadow that bold brought along, so clearing has to remove one set by the caller
    // as well.
    label->setShadow(Color4B::BLACK, Vec2(1, -1), 0);
    EXPECT_EQ(label->getRotationSkewX(), 12.0f);
    label->clearAllEffects();
    EXPECT_EQ(label->getRotationSkewX(), 0.0f);
    EXPECT_FALSE(label->isShadowEnabled());
    EXPECT_FALSE(label->isBold());
    EXPECT_EQ(label->getAdditionalKerning(), 0.0f);
    EXPECT_FALSE(label->isUnderlined());
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
}

// One line of system-font text: the underline runs along the texture's bottom edge, across its width.
TEST_F(LabelEffectsTest, SystemFontUnderlineSitsAtTheLineBottomAndEmptyTextHasNone)
{
    FreeTypeConfig config;
    config.underline = true;
    Label* label = trueTypeLabel(config);
    // Moves the label from its TrueType font to a system font; the underline asked for in the
    // configuration stays on.
    label->setSystemFontName("DejaVu Sans");
    label->setString("Hi");
    // Reading the size lays the text out, which creates the sprite and the underline checked next.
    const Size size = label->getContentSize();
    ASSERT_NE(label->getTextSprite(), nullptr);
    ASSERT_NE(label->getUnderlineNode(), nullptr);
    const auto& vertices = label->getUnderlineNode()->getTriangles();
    ASSERT_FALSE(vertices.empty());
    // The bounds start from a real vertex, not from zero, so a line lying wholly off the origin
    // would still be measured correctly.
    float low = vertices[0].position.y;
    float high = low;
    float right = vertices[0].position.x;
    for (const TexturedVertex2D& vertex : vertices) {
        low = std::min(low, vertex.position.y);
        high = std::max(high, vertex.position.y);
        right = std::max(right, vertex.position.x);
    }
    // The line has thickness, so its middle is what lies on y = 0. Staying below a quarter of the
    // height tells it apart from a line through the text.
    EXPECT_NEAR((low + high) / 2.0f, 0.0f, 0.01f);
    EXPECT_LT(high, size.height / 4.0f);
    EXPECT_GE(right, size.width);

    label->setString("");
    label->getContentSize();
    // The node itself stays for later text; what goes is its geometry.
    EXPECT_TRUE(label->getUnderlineNode()->getTriangles().empty());
    EXPECT_TRUE(label->getUnderlineNode()->getLines().empty());
}

TEST_F(LabelEffectsTest, SystemFontLabelsLogTheStrokeTheyCannotDraw)
{
    Label* label = Label::create();
    label->setString("Hi");
    label->setOutline(Color4B::BLACK, 2);
    const FontDefinition definition = label->getFontDefinition();
    // The label has no TrueType or bitmap font set, so it uses a system font. The definition comes
    // back with the stroke off, and the message tells why.
    EXPECT_FALSE(definition.strokeEnabled);
    EXPECT_TRUE(log.contains("Stroke Currently only supported on iOS and Android!"));
}

TEST_F(LabelEffectsTest, PurgedAtlasIsReplacedAndHandedOutLettersRebuilt)
{
    Label* label = trueTypeLabel();
    // Holds the label through the purge; the release at the end matches it.
    label->retain();
    LabelLetter* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    ASSERT_NE(letter->getTextureAtlas(), nullptr);

    // The cache's purge drops the pages of atlases still in use; the label's is then the only holder.
    FontAtlasCache::purgeCachedData();
    FontAtlas* fresh = label->getFontAtlas();
    ASSERT_NE(fresh, nullptr);
    // The caller may still hold the letter, so the same object must be kept and given a texture
    // from the new atlas.
    EXPECT_EQ(label->getLetter(1), letter);
    EXPECT_NE(letter->getTextureAtlas(), nullptr);
    EXPECT_EQ(letter->getParent(), label);
    // One line of text is as high as the line height, so the layout was redone with valid font
    // measures.
    EXPECT_EQ(label->getContentSize().height, label->getLineHeight());
    label->release();
}

TEST_F(LabelEffectsTest, LetterRemovedByItsCallerIsForgotten)
{
    Label* label = trueTypeLabel();
    LabelLetter* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    // The label must drop its record of the letter here, or the next layout could reach a letter
    // that is already destroyed.
    letter->removeFromParent();
    label->setString("abc");
    label->getContentSize();
    LabelLetter* again = label->getLetter(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getParent(), label);
    // The same rule when letters go with all the other children at once, without a call on the
    // letter itself.
    label->removeAllChildren();
    label->setString("xyz");
    label->getContentSize();
    EXPECT_NE(label->getLetter(2), nullptr);
}

}
}
