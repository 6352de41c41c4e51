/*
 * Checks the label's life around its layout: the defaults of a new label, the ways to give it a
 * bitmap font or character map, what a failed font change leaves behind, and how font atlases are
 * shared and returned. The fixture only writes a font file, and the tests create their own labels
 * from it. Font changes may stay pending until something such as a size request makes the label
 * apply them.
 */
#include <string>

#include <gtest/gtest.h>

#include "LabelFixture.h"
#include "support/RecordingDevice.h"
#include "ui/fonts/FontAtlas.h"
#include "base/events/EventDispatcher.h"
#include "ui/Label.h"

namespace ax {
namespace {

class LabelTest : public test::LabelTestBase {
protected:
    void SetUp() override
    {
        Image::setCapabilityOverride(&capabilities);
        Director::getInstance();
        fontPath = test::writeBitmapFont(dir, "grid.fnt", test::gridFontDescription(), 64, 32);
    }

    test::RecordingDeviceScope device;
    std::string fontPath;
};

TEST_F(LabelTest, NewLabelIsAnEmptySystemFontLabel)
{
    Label* label = Label::create();
    EXPECT_EQ(label->getLabelType(), LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_EQ(label->getSystemFontSize(), 12.0f);
    EXPECT_TRUE(label->isWrapEnabled());
    // A label without a bitmap font reports -1, so an unset size differs from the 0 that callers
    // pass to ask for the font's own size.
    EXPECT_EQ(label->getBMFontSize(), -1.0f);
    EXPECT_EQ(label->getLineHeight(), 0.0f);
    EXPECT_EQ(label->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(label->getTextAlignment(), TextHAlignment::LEFT);
    EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::TOP);
    EXPECT_EQ(label->getOverflow(), LabelOverflow::NONE);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(label->getString(), "");
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    label->setTag(7);
    label->setString("hi");
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 7, Label = >hi");
}

TEST_F(LabelTest, BitmapFontLabelTakesTheFontsSizeAndAlignment)
{
    Label* label = Label::createWithBMFont(fontPath, "ab", TextHAlignment::RIGHT, 50);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelType(), LabelType::BMFONT);
    EXPECT_EQ(label->getBMFontSize(), 10.0f);
    EXPECT_EQ(label->getLineHeight(), 10.0f);
    EXPECT_EQ(label->getTextAlignment(), TextHAlignment::RIGHT);
    EXPECT_EQ(label->getMaxLineWidth(), 50.0f);
    // The maximum width of 50 only limits wrapping; the content size still follows the text, two
    // letters of 10.
    EXPECT_EQ(label->getContentSize(), Size(20, 10));
    EXPECT_EQ(label->getStringLength(), 2);
}

// The director's end drops every listener before the last labels go (those still in an autorelease pool).
TEST_F(LabelTest, ALabelOutlivingTheDispatchersListenersIsDestroyedSafely)
{
    Label* label = Label::createWithBMFont(fontPath, "ab", TextHAlignment::LEFT, 0);
    ASSERT_NE(label, nullptr);
    label->retain();
    Director::getInstance()->getEventDispatcher()->removeAllListeners();
    // Pairs with the retain above. Nothing is checked afterwards: the test passes if the label can
    // be destroyed without a crash once its listeners are gone.
    label->release();
}

TEST_F(LabelTest, MissingFontFileGivesNoLabel)
{
    EXPECT_EQ(Label::createWithBMFont(dir / "missing.fnt", "ab", TextHAlignment::LEFT, 0), nullptr);
}

TEST_F(LabelTest, FailedFontChangeResetsTheLabel)
{
    Label* label = Label::createWithBMFont(fontPath, "ab", TextHAlignment::CENTER, 0);
    ASSERT_NE(label, nullptr);
    label->setLineSpacing(4);
    // A failed load does not keep the old font. The text, spacing and alignment set above fall
    // back to their defaults too, so a caller has to set them again.
    EXPECT_FALSE(label->setBMFontFilePath(dir / "missing.fnt", 0));
    EXPECT_EQ(label->getLabelType(), LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getString(), "");
    EXPECT_EQ(label->getLineSpacing(), 0.0f);
    EXPECT_EQ(label->getTextAlignment(), TextHAlignment::LEFT);
}

TEST_F(LabelTest, LabelsShareTheCachedAtlasAndGiveItBack)
{
    Label* first = Label::createWithBMFont(fontPath, "a", TextHAlignment::LEFT, 0);
    Label* second = Label::createWithBMFont(fontPath, "b", TextHAlignment::LEFT, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    FontAtlas* atlas = first->getFontAtlas();
    EXPECT_EQ(second->getFontAtlas(), atlas);
    // One reference for each of the two labels and one for the cache.
    EXPECT_EQ(atlas->getReferenceCount(), 3u);
    first->setSystemFontName("Arial");
    // The size request makes the label apply the font change, so the atlas is known to be given
    // back before the checks. The pointer stays usable because the second label and the cache
    // still hold the atlas.
    first->getContentSize();
    EXPECT_EQ(first->getFontAtlas(), nullptr);
    EXPECT_EQ(atlas->getReferenceCount(), 2u);
}

TEST_F(LabelTest, CharacterMapLabelLaysOutFixedCellsAndRefusesShrink)
{
    test::writePng(dir / "digits.png", 80, 10, {});
    Label* label = Label::create();
    // The 80 by 10 image holds ten cells of 8 by 10, numbered from '0', so "123" uses cells 1 to 3
    // and is 3 * 8 = 24 wide.
    ASSERT_TRUE(label->setCharMap(dir / "digits.png", 8, 10, '0'));
    EXPECT_EQ(label->getLabelType(), LabelType::CHARMAP);
    label->setString("123");
    EXPECT_EQ(label->getContentSize(), Size(24, 10));
    // Shrinking is refused for character maps, and the mode keeps its earlier value.
    label->setOverflow(LabelOverflow::SHRINK);
    EXPECT_EQ(label->getOverflow(), LabelOverflow::NONE);
    EXPECT_FALSE(label->setCharMap(dir / "missing.png", 8, 10, '0'));
    EXPECT_EQ(label->getLabelType(), LabelType::STRING_TEXTURE);
}

TEST_F(LabelTest, AdditionalKerningIsRefusedOnSystemFontLabels)
{
    Label* label = Label::create();
    label->setAdditionalKerning(3);
    // The refused value is not stored, so the getter still gives 0; the log message is the only
    // other sign.
    EXPECT_EQ(label->getAdditionalKerning(), 0.0f);
    EXPECT_TRUE(log.contains("Label::setAdditionalKerning not supported on LabelType::STRING_TEXTURE"));
}

}
}
