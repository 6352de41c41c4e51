#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "2d/sprites/Sprite.h"
#include "base/StringUtils.h"
#include "LabelFixture.h"
#include "renderer/Texture2D.h"
#include "support/GLSceneFixture.h"
#include "support/TempDirectory.h"
#include "ui/fonts/BMFontConfiguration.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/fonts/SystemTextAtlas.h"
#include "ui/Label.h"
#include "ui/LabelLetter.h"

namespace ax {
namespace {

using test::Pixel;

constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// Counts the commands a label keeps for its drawing.
class DrawProbe : public Label {
public:
    DrawProbe() : Label(TextHAlignment::LEFT, TextVAlignment::TOP) {}
    size_t quadCommandCount() const { return quadCommands.size(); }
    size_t batchCommandCount() const { return batchCommands.size(); }
};

// "H" is a red 8 x 10 glyph advancing 10; "i" a green 4 x 10 glyph one pixel right of the pen, advancing 6;
// "W" is a white 8 x 10 glyph, for colours of the label's own.
class LabelGLTest : public test::GLSceneFixture {
protected:
    void SetUp() override
    {
        GLSceneFixture::SetUp();
        dir.writeFile("hi.fnt",
            "info face=\"Hi\" size=10\n"
            "common lineHeight=10 base=8 scaleW=32 scaleH=16 pages=1\n"
            "page id=0 file=\"hi.png\"\n"
            "char id=72 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n"
            "char id=105 x=16 y=0 width=4 height=10 xoffset=1 yoffset=0 xadvance=6 page=0 chnl=15\n"
            "char id=87 x=24 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n"
            "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n");
        test::writePng(dir / "hi.png", 32, 16,
            {{0, 0, 8, 10, {255, 0, 0, 255}}, {16, 0, 4, 10, {0, 255, 0, 255}}, {24, 0, 8, 10, {255, 255, 255, 255}}});
        fontPath = dir / "hi.fnt";
    }

    void TearDown() override
    {
        // Labels still alive at a purge would take fresh atlases from the cache.
        PoolManager::getInstance()->getCurrentPool()->clear();
        FontAtlasCache::purgeCachedData();
        BMFontConfiguration::purgeCache();
        GLSceneFixture::TearDown();
    }

    // "Hi" with its box's bottom-left corner at (10, 20): H covers x 10-17, i covers x 21-24, both y 20-29.
    template <typename L = DrawProbe>
    L* hiLabel(std::string_view text = "Hi")
    {
        auto* label = new L();
        EXPECT_TRUE(label->setBMFontFilePath(fontPath, 0));
        label->autorelease();
        label->setString(text);
        label->setAnchorPoint(Vec2());
        label->setPosition(Vec2(10, 20));
        return label;
    }

    // Pixels of the band y0 <= y < y1 whose channel is strong while the other two stay dark.
    static int pixelsOf(int channel, int y0, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Pixel p = pixelAt(x, y);
                bool only = p[size_t(channel)] > 128;
                for (int other = 0; other < 3; ++other)
                    only = only && (other == channel || p[size_t(other)] < 64);
                count += only ? 1 : 0;
            }
        }
        return count;
    }

    test::TempDirectory dir;
    std::string fontPath;
};

TEST_F(LabelGLTest, BitmapFontLabelDrawsItsGlyphRectangles)
{
    Label* label = hiLabel<DrawProbe>();
    EXPECT_EQ(label->getContentSize(), Size(16, 10));
    renderFrame(label);
    EXPECT_EQ(pixelAt(10, 20), kRed);
    EXPECT_EQ(pixelAt(17, 29), kRed);
    EXPECT_EQ(pixelAt(18, 25), kBlack);
    EXPECT_EQ(pixelAt(21, 20), kGreen);
    EXPECT_EQ(pixelAt(24, 29), kGreen);
    EXPECT_EQ(pixelAt(25, 25), kBlack);
    EXPECT_EQ(pixelAt(14, 30), kBlack);
    EXPECT_EQ(pixelAt(14, 19), kBlack);
}

TEST_F(LabelGLTest, ShadowIsDrawnBeforeTheText)
{
    Label* label = hiLabel("W");
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->setShadow(Color4B(0, 0, 255, 255), Vec2(4, -4), 0);
    renderFrame(label);
    // The text covers the shadow where they overlap; the shadow shows only beside it.
    EXPECT_EQ(pixelAt(15, 22), kRed);
    EXPECT_EQ(pixelAt(15, 17), kBlue);
    EXPECT_EQ(pixelAt(20, 18), kBlue);
    EXPECT_EQ(pixelAt(10, 17), kBlack);
    EXPECT_EQ(pixelAt(22, 18), kBlack);
}

TEST_F(LabelGLTest, HiddenLetterDrawsTransparentUntilShownAgain)
{
    Label* label = hiLabel();
    LabelLetter* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(label->getLetter(1), letter);
    letter->setVisible(false);
    EXPECT_FALSE(letter->isVisible());
    renderFrame(label);
    EXPECT_EQ(pixelAt(22, 25), kBlack);
    EXPECT_EQ(pixelAt(14, 25), kRed);

    // A colour change of the whole label leaves the hidden letter hidden.
    label->setColor(Color3B(255, 255, 255));
    label->setOpacity(254);
    renderFrame(label);
    EXPECT_EQ(pixelAt(22, 25), kBlack);

    letter->setVisible(true);
    label->setOpacity(255);
    renderFrame(label);
    EXPECT_EQ(pixelAt(22, 25), kGreen);
}

TEST_F(LabelGLTest, MovingALetterMovesOnlyItsQuad)
{
    Label* label = hiLabel();
    LabelLetter* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    // Letters are centred on their glyph box.
    EXPECT_EQ(letter->getPosition(), Vec2(4, 5));
    letter->setPosition(Vec2(4, 25));
    renderFrame(label);
    EXPECT_EQ(pixelAt(14, 25), kBlack);
    EXPECT_EQ(pixelAt(14, 45), kRed);
    EXPECT_EQ(pixelAt(22, 25), kGreen);
}

TEST_F(LabelGLTest, LettersWithoutAQuadAreNotHandedOut)
{
    Label* label = hiLabel("H i");
    EXPECT_EQ(label->getLetter(1), nullptr);
    EXPECT_EQ(label->getLetter(3), nullptr);
    EXPECT_EQ(label->getLetter(-1), nullptr);
    EXPECT_NE(label->getLetter(2), nullptr);
    // A shorter text takes back the letters beyond its end.
    label->setString("H");
    label->getContentSize();
    EXPECT_EQ(label->getChildrenCount(), 0u);
}

TEST_F(LabelGLTest, ClampDropsLettersCrossingTheRightEdge)
{
    Label* label = hiLabel();
    label->setDimensions(14, 10);
    label->setEnableWrap(false);
    label->setOverflow(LabelOverflow::CLAMP);
    renderFrame(label);
    EXPECT_EQ(pixelAt(14, 25), kRed);
    // "i" ends at 25, beyond the box's right edge at 24: it is dropped whole, not cut.
    EXPECT_EQ(pixelAt(22, 25), kBlack);
    EXPECT_EQ(label->getLetter(1), nullptr);
}

TEST_F(LabelGLTest, FixedHeightCutsGlyphsAtTheBoxBottom)
{
    Label* label = hiLabel("H\nH");
    label->setDimensions(30, 15);
    renderFrame(label);
    // The lines hang from the box's top at 35; the second one's lower half, below 20, is cut away.
    EXPECT_EQ(pixelAt(14, 34), kRed);
    EXPECT_EQ(pixelAt(14, 20), kRed);
    EXPECT_EQ(pixelAt(14, 17), kBlack);
}

// Beyond what 16-bit indices address, the quads go out in several commands.
TEST_F(LabelGLTest, MoreQuadsThanOneCommandCanIndexAreAllDrawn)
{
    for (bool shadow : {false, true}) {
        SCOPED_TRACE(shadow);
        DrawProbe* label = hiLabel<DrawProbe>(std::string(20000, 'H') + "i");
        // Every letter at the same place: only the last one, green, may show on top.
        label->setAdditionalKerning(-10);
        if (shadow)
            label->setShadow(Color4B(0, 0, 255, 255), Vec2(30, 0), 0);
        renderFrame(label);
        EXPECT_EQ(pixelAt(13, 25), kGreen);
        EXPECT_EQ(pixelAt(10, 25), kRed);
        if (shadow)
            EXPECT_EQ(label->batchCommandCount(), 2u);
        else
            EXPECT_EQ(label->quadCommandCount(), 2u);
    }
}

TEST_F(LabelGLTest, TrueTypeLabelDrawsTextInsideItsBox)
{
    Label* label = Label::create();
    FreeTypeConfig config;
    config.fontFilePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    config.fontSize = 20;
    ASSERT_TRUE(label->setFreeTypeConfig(config));
    label->setString("HH");
    label->setAnchorPoint(Vec2());
    label->setPosition(Vec2(4, 4));
    const Size size = label->getContentSize();
    ASSERT_GT(size.width, 20.0f);
    renderFrame(label);
    int lit = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (pixelAt(x, y)[0] > 128) {
                ++lit;
                EXPECT_TRUE(x >= 4 && x < 4 + int(size.width) + 1 && y >= 4 && y < 4 + int(size.height) + 1)
                    << x << "," << y;
            }
        }
    }
    EXPECT_GT(lit, 40);
    // Glyph coverage, not the glyph boxes: much of the box stays dark.
    EXPECT_LT(lit, int(size.width * size.height) / 2);
}

// White text with a red effect: both colours must reach the screen, the effect around the glyphs.
TEST_F(LabelGLTest, TrueTypeOutlineAndGlowDrawAroundTheText)
{
    struct Case {
        const char* name;
        bool glow;
        bool shadow;
    };
    const Case cases[] = {{"outline", false, false}, {"glow", true, false}, {"outline with shadow", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = Label::create();
        FreeTypeConfig config;
        config.fontFilePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        config.fontSize = 24;
        ASSERT_TRUE(label->setFreeTypeConfig(config));
        label->setString("HH");
        label->setAnchorPoint(Vec2());
        label->setPosition(Vec2(4, 10));
        if (c.glow)
            label->setGlow(Color4B(255, 0, 0, 255), 2);
        else
            label->setOutline(Color4B(255, 0, 0, 255), 2);
        if (c.shadow)
            label->setShadow(Color4B(0, 0, 255, 255), Vec2(3, -3), 0);
        renderFrame(label);
        int white = 0;
        int red = 0;
        int blue = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Pixel p = pixelAt(x, y);
                white += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
                red += p[0] > 128 && p[1] < 64 && p[2] < 64 ? 1 : 0;
                blue += p[2] > 128 && p[0] < 64 && p[1] < 64 ? 1 : 0;
            }
        }
        EXPECT_GT(white, 20);
        EXPECT_GT(red, 20);
        EXPECT_EQ(blue > 5, c.shadow);
    }
}

TEST_F(LabelGLTest, TrueTypeLabelDrawsEveryAtlasPage)
{
    DrawProbe* label = new DrawProbe();
    label->autorelease();
    FreeTypeConfig config;
    config.fontFilePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    config.fontSize = 96;
    ASSERT_TRUE(label->setFreeTypeConfig(config));
    std::u32string glyphs;
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        glyphs += c;
    for (char32_t c = 0xC0; c <= 0xFF; ++c)
        glyphs += c;
    std::string text;
    ASSERT_TRUE(StringUtils::UTF32ToUTF8(glyphs, text));
    label->setString(text);
    label->getContentSize();
    const size_t pages = label->getFontAtlas()->getTextures().size();
    ASSERT_GE(pages, 2u);
    renderer->setDrawnBatches(0);
    renderFrame(label);
    EXPECT_EQ(label->batchCommandCount(), pages);
    EXPECT_GE(renderer->getDrawnBatches(), pages);
}

// A DejaVu Sans label at 16 px with its box's bottom-left corner at (x, y).
Label* trueTypeLabel(std::string_view text, float x, float y, const Color4B& color)
{
    Label* label = Label::create();
    FreeTypeConfig config;
    config.fontFilePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    config.fontSize = 16;
    EXPECT_TRUE(label->setFreeTypeConfig(config));
    label->setString(text);
    label->setAnchorPoint(Vec2());
    label->setPosition(Vec2(x, y));
    label->setTextColor(color);
    return label;
}

// Labels of one font go out in one draw although each has its own colour, and a label drawn again
// shows what changed since: a new colour, a hidden letter, a new text.
TEST_F(LabelGLTest, TrueTypeLabelsOfOneFontDrawInOneBatchEachInItsColour)
{
    Node* parent = Node::create();
    Label* red = trueTypeLabel("HHH", 2, 40, Color4B(255, 0, 0, 255));
    Label* green = trueTypeLabel("HHH", 2, 4, Color4B(0, 255, 0, 255));
    parent->addChild(red);
    parent->addChild(green);
    renderer->setDrawnBatches(0);
    renderFrame(parent);
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    const int redLit = pixelsOf(0, 36, 64);
    EXPECT_GT(redLit, 30);
    EXPECT_EQ(pixelsOf(1, 36, 64), 0);
    EXPECT_GT(pixelsOf(1, 0, 30), 30);
    EXPECT_EQ(pixelsOf(0, 0, 30), 0);

    red->setTextColor(Color4B(0, 0, 255, 255));
    renderFrame(parent);
    EXPECT_EQ(pixelsOf(0, 36, 64), 0);
    EXPECT_EQ(pixelsOf(2, 36, 64), redLit);

    red->getLetter(0)->setVisible(false);
    renderFrame(parent);
    const int twoLetters = pixelsOf(2, 36, 64);
    EXPECT_GT(twoLetters, redLit / 2);
    EXPECT_LT(twoLetters, redLit);

    green->setString("H");
    renderFrame(parent);
    EXPECT_LT(pixelsOf(1, 0, 30), redLit / 2);
}

TEST_F(LabelGLTest, BatchedTrueTypeShadowLiesUnderTheTextInItsOwnColour)
{
    Node* parent = Node::create();
    Label* first = trueTypeLabel("H", 4, 30, Color4B(255, 0, 0, 255));
    first->setShadow(Color4B(0, 0, 255, 255), Vec2(3, -3), 0);
    Label* second = trueTypeLabel("H", 30, 30, Color4B(0, 255, 0, 255));
    second->setShadow(Color4B(0, 0, 255, 255), Vec2(3, -3), 0);
    parent->addChild(first);
    parent->addChild(second);
    renderer->setDrawnBatches(0);
    renderFrame(parent);
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    EXPECT_GT(pixelsOf(0, 0, 64), 10);
    EXPECT_GT(pixelsOf(1, 0, 64), 10);
    EXPECT_GT(pixelsOf(2, 0, 64), 10);

    first->clearEffect(LabelEffect::SHADOW);
    second->clearEffect(LabelEffect::SHADOW);
    renderFrame(parent);
    EXPECT_EQ(pixelsOf(2, 0, 64), 0);
}

TEST_F(LabelGLTest, TrueTypeUnderlineSitsAtTheLineBottom)
{
    Label* label = Label::create();
    FreeTypeConfig config;
    config.fontFilePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    config.fontSize = 20;
    config.underline = true;
    ASSERT_TRUE(label->setFreeTypeConfig(config));
    label->setString("..");
    label->setAnchorPoint(Vec2());
    label->setPosition(Vec2(4, 20));
    label->setTextColor(Color4B(0, 0, 255, 255));
    ASSERT_NE(label->getUnderlineNode(), nullptr);
    renderFrame(label);
    // The dots sit on the baseline; the underline spans the text along the box's bottom.
    const float width = label->getContentSize().width;
    EXPECT_GT(pixelAt(4 + int(width / 2), 20)[2], 128);
    EXPECT_EQ(pixelAt(4 + int(width / 2), 30), kBlack);

    label->clearEffect(LabelEffect::UNDERLINE);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    EXPECT_FALSE(label->isUnderlined());
}

TEST_F(LabelGLTest, SystemFontLabelDrawsItsTextSprite)
{
    Label* label = Label::create();
    label->setSystemFontName("DejaVu Sans");
    label->setSystemFontSize(16);
    label->setString("HH");
    label->setAnchorPoint(Vec2());
    label->setPosition(Vec2(2, 2));
    const Size size = label->getContentSize();
    ASSERT_NE(label->getTextSprite(), nullptr);
    EXPECT_EQ(size, label->getTextSprite()->getContentSize());
    renderFrame(label);
    int lit = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x)
            lit += pixelAt(x, y)[0] > 128 ? 1 : 0;
    }
    EXPECT_GT(lit, 20);
    // An odd side puts the sprite half a point in, so its pixels stay whole.
    const Vec2 expected(int32_t(size.width) % 2 ? 0.5f : 0.0f, int32_t(size.height) % 2 ? 0.5f : 0.0f);
    EXPECT_EQ(label->getTextSprite()->getPosition(), expected);
}

Label* systemFontLabel(std::string_view text, float x, float y)
{
    Label* label = Label::create();
    label->setSystemFontName("DejaVu Sans");
    label->setSystemFontSize(14);
    label->setString(text);
    label->setAnchorPoint(Vec2());
    label->setPosition(Vec2(x, y));
    return label;
}

// System-font texts share pages: labels batch, and a text looks as it does in a texture of its own.
TEST_F(LabelGLTest, SystemFontLabelsShareAPageAndLookAsWithTexturesOfTheirOwn)
{
    Node* parent = Node::create();
    Label* top = systemFontLabel("Hg", 3, 40);
    Label* bottom = systemFontLabel("Wy", 4, 5);
    bottom->setTextColor(Color4B(255, 0, 0, 255));
    parent->addChild(top);
    parent->addChild(bottom);
    top->getContentSize();
    bottom->getContentSize();
    ASSERT_NE(top->getTextSprite(), nullptr);
    ASSERT_NE(bottom->getTextSprite(), nullptr);
    EXPECT_EQ(top->getTextSprite()->getTexture(), bottom->getTextSprite()->getTexture());
    renderer->setDrawnBatches(0);
    renderFrame(parent);
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    std::vector<Pixel> shared;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            shared.push_back(pixelAt(x, y));

    // The same labels once no page has room left: each text in a texture of its own.
    SystemTextAtlas::destroyInstance();
    const int32_t side = SystemTextAtlas::kPageSide - 2 * SystemTextAtlas::kBorder;
    const std::vector<uint8_t> page(size_t(side) * size_t(side) * 4, 0);
    std::vector<SystemTextAtlas::Place> full(SystemTextAtlas::kMaxPages);
    for (SystemTextAtlas::Place& place : full)
        ASSERT_TRUE(SystemTextAtlas::getInstance()->store(place, page.data(), side, side));
    Node* own = Node::create();
    Label* ownTop = systemFontLabel("Hg", 3, 40);
    Label* ownBottom = systemFontLabel("Wy", 4, 5);
    ownBottom->setTextColor(Color4B(255, 0, 0, 255));
    own->addChild(ownTop);
    own->addChild(ownBottom);
    renderFrame(own);
    ASSERT_NE(ownTop->getTextSprite()->getTexture(), ownBottom->getTextSprite()->getTexture());
    int lit = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Pixel& expected = shared[size_t(y * kSize + x)];
            ASSERT_EQ(pixelAt(x, y), expected) << x << "," << y;
            lit += expected[0] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20);
}

// A text that changes overwrites its place on the page; what it showed before never shows again.
TEST_F(LabelGLTest, ChangingSystemFontTextShowsOnlyTheNewText)
{
    Label* label = systemFontLabel("WWWW", 2, 20);
    label->setTextColor(Color4B(255, 0, 0, 255));
    renderFrame(label);
    const int wide = pixelsOf(0, 0, 64);
    label->setString("i");
    renderFrame(label);
    const int narrow = pixelsOf(0, 0, 64);
    EXPECT_GT(narrow, 0);
    EXPECT_LT(narrow * 4, wide);
    label->setString("WWWW");
    renderFrame(label);
    EXPECT_EQ(pixelsOf(0, 0, 64), wide);
}

TEST_F(LabelGLTest, SystemFontShadowReusesTheTextureWhenItsColourMatches)
{
    Label* label = Label::create();
    label->setString("Hi");
    label->setShadow(Color4B::WHITE, Vec2(2, -2), 0);
    label->getContentSize();
    ASSERT_NE(label->getShadowSprite(), nullptr);
    EXPECT_EQ(label->getShadowSprite()->getTexture(), label->getTextSprite()->getTexture());
    EXPECT_EQ(label->getShadowSprite()->getPosition(), Vec2(2, -2));

    label->setShadow(Color4B(0, 0, 0, 128), Vec2(2, -2), 0);
    ASSERT_NE(label->getShadowSprite(), nullptr);
    EXPECT_NE(label->getShadowSprite()->getTexture(), label->getTextSprite()->getTexture());
}

TEST_F(LabelGLTest, EmptySystemFontTextHasNoSpriteAndNoSize)
{
    Label* label = Label::create();
    label->setString("Hi");
    label->getContentSize();
    label->setString("");
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_EQ(label->getTextSprite(), nullptr);
    renderFrame(label);
}

}
}
