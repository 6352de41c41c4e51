/*
 * Follows Scale9Sprite from cap insets to the centre rectangle and on to the render mode. A test
 * puts a sprite frame into the cache under one fixed name, creates a sprite by that name, changes
 * its insets, state or rendering type and reads the result back. Insets count from the edges of
 * the untrimmed image, the centre rectangle from the corner of the trimmed one, so the two differ
 * for trimmed frames. The fixture supplies a recording device, which has to exist before textures
 * are made and be taken down last.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"
#include "ui/Scale9Sprite.h"

namespace {

using ax::Rect;
using ax::Size;
using ax::Sprite;
using ax::SpriteFrame;
using ax::Vec2;
using ax::ui::Scale9Sprite;

class Scale9SpriteTest : public ax::test::SceneGraphFixture {
protected:
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
        sheet->path = "test.plist";
    }
    void TearDown() override
    {
        // The order matters: cached frames and pooled sprites and textures go first, then the
        // programs and their states. The device goes last, even after the base fixture, so that
        // whatever was made on it is released while it still exists.
        ax::SpriteFrameCache::destroyInstance();
        drainAutoreleased();
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
        SceneGraphFixture::TearDown();
        device.reset();
    }

    ax::Texture2D* texture(int width, int height)
    {
        auto* made = new ax::Texture2D();
        std::vector<uint8_t> pixels(size_t(width * height * 4), 255);
        made->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                           ax::backend::PixelFormat::RGBA8, width, height, false);
        made->autorelease();
        return made;
    }

    // A frame named "frame" of the given rectangle in a 128x128 texture.
    SpriteFrame* frame(Rect rect, Vec2 offset, Size untrimmed)
    {
        SpriteFrame* made = SpriteFrame::createWithTexture(texture(128, 128), rect, false, offset, untrimmed);
        // Sprites find their image by name, so this has to run before createWithSpriteFrameName or
        // initWithSpriteFrameName.
        ax::SpriteFrameCache::getInstance()->insertFrame(sheet, "frame", made);
        return made;
    }

    static void expectRect(const Rect& actual, const Rect& expected)
    {
        EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3f);
        EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3f);
        EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3f);
        EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3f);
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    std::shared_ptr<ax::SpriteSheet> sheet = std::make_shared<ax::SpriteSheet>();
};

TEST_F(Scale9SpriteTest, AFrameWithoutNinePatchDataIsCutIntoThirds)
{
    frame(Rect(0, 0, 90, 60), Vec2(), Size(90, 60));
    Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrameName("frame");
    ASSERT_NE(sprite, nullptr);
    // A third of 90 and of 60. The centre begins at (30, 20) and takes the remaining 30 x 20.
    EXPECT_EQ(sprite->getInsetLeft(), 30.0f);
    EXPECT_EQ(sprite->getInsetTop(), 20.0f);
    EXPECT_EQ(sprite->getInsetRight(), 30.0f);
    EXPECT_EQ(sprite->getInsetBottom(), 20.0f);
    expectRect(sprite->getCenterRect(), Rect(30, 20, 30, 20));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);

    sprite->setPreferredSize(Size(300, 200));
    EXPECT_EQ(sprite->getContentSize(), Size(300, 200));
    // Insets belong to the image and not to the size on screen: at 300 wide the side borders stay
    // 30 each and the middle stretches to 240.
    EXPECT_EQ(sprite->getInsetLeft(), 30.0f);
}

TEST_F(Scale9SpriteTest, AMissingFrameIsReported)
{
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("nothing"), nullptr);
    EXPECT_TRUE(capture.contains("Could not allocate Scale9Sprite()"));
}

TEST_F(Scale9SpriteTest, CapInsetsAreClampedToTheImage)
{
    struct Case {
        Rect insets;
        float left, top, right, bottom;
        Sprite::RenderMode mode;
    };
    // The far insets are what is left of 90 x 60. An origin outside the image becomes 0: x = 100
    // gives left 0 and right 90 - 0 - 20 = 70, y = 70 gives top 0 and bottom 60 - 0 - 20 = 40. In
    // the last row 10 + 95 exceeds 90, so the width becomes 1 and right is 90 - 10 - 1 = 79.
    const Case cases[] = {
        // The whole image as the centre: a plain quad.
        {Rect(0, 0, 90, 60), 0, 0, 0, 0, Sprite::RenderMode::QUAD},
        {Rect(100, 10, 20, 20), 0, 10, 70, 30, Sprite::RenderMode::SLICE9},
        {Rect(10, 70, 20, 20), 10, 0, 60, 40, Sprite::RenderMode::SLICE9},
        // Too wide or too tall a centre becomes 1 point, not 0.
        {Rect(10, 10, 95, 65), 10, 10, 79, 49, Sprite::RenderMode::SLICE9},
    };
    frame(Rect(0, 0, 90, 60), Vec2(), Size(90, 60));
    for (const Case& c : cases) {
        Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrameName("frame");
        sprite->setCapInsets(c.insets);
        EXPECT_EQ(sprite->getInsetLeft(), c.left);
        EXPECT_EQ(sprite->getInsetTop(), c.top);
        EXPECT_EQ(sprite->getInsetRight(), c.right);
        EXPECT_EQ(sprite->getInsetBottom(), c.bottom);
        EXPECT_EQ(sprite->getRenderMode(), c.mode);
    }
}

TEST_F(Scale9SpriteTest, ATrimmedFrameShiftsTheCentreByHalfTheTrimAndTheOffsetAndClipsIt)
{
    // A 60x40 image trimmed out of 90x60, shifted 5 right and 3 down from the centre.
    frame(Rect(0, 0, 60, 40), Vec2(5, -3), Size(90, 60));
    Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrameName("frame");
    ASSERT_NE(sprite, nullptr);
    // The insets are thirds of the untrimmed 90 x 60. The trim takes (90 - 60) / 2 + 5 = 20 on the
    // left and (60 - 40) / 2 + 3 = 13 at the top, so the centre starts at (30 - 20, 20 - 13) =
    // (10, 7) in the trimmed image.
    EXPECT_EQ(sprite->getInsetLeft(), 30.0f);
    EXPECT_EQ(sprite->getInsetTop(), 20.0f);
    expectRect(sprite->getCenterRect(), Rect(10, 7, 30, 20));

    sprite->setCapInsets(Rect(5, 5, 80, 50));
    // After the same shift the centre runs from (-15, -8) to (65, 42), which is cut to the 60 x 40
    // image.
    expectRect(sprite->getCenterRect(), Rect(0, 0, 60, 40));
}

TEST_F(Scale9SpriteTest, SwitchingToSimpleAndBackRestoresTheCentreFromTheInsets)
{
    frame(Rect(0, 0, 90, 60), Vec2(), Size(90, 60));
    Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrameName("frame");
    sprite->setCapInsets(Rect(10, 5, 40, 30));
    sprite->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    // Insets given while simple are only stored.
    sprite->setCapInsets(Rect(20, 10, 30, 20));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    sprite->setRenderingType(Scale9Sprite::RenderingType::SLICE);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    // The insets given last count; a centre of (10, 5, 40, 30) would mean that those stored while
    // simple were lost.
    expectRect(sprite->getCenterRect(), Rect(20, 10, 30, 20));
}

TEST_F(Scale9SpriteTest, GrayStateInstallsTheGreyScaleProgramAndNormalRestoresThePlainOne)
{
    frame(Rect(0, 0, 90, 60), Vec2(), Size(90, 60));
    Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrameName("frame");
    // Looks the program up anew at each call, because setState may exchange the sprite's program
    // state.
    const auto programType = [&] { return sprite->getProgramState()->getProgram()->getProgramType(); };
    sprite->setState(Scale9Sprite::State::GRAY);
    EXPECT_EQ(programType(), ax::backend::ProgramType::GRAY_SCALE);
    ax::backend::ProgramState* gray = sprite->getProgramState();
    sprite->setState(Scale9Sprite::State::GRAY);
    // Setting the state the sprite already has keeps the installed program state object.
    EXPECT_EQ(sprite->getProgramState(), gray);
    sprite->setState(Scale9Sprite::State::NORMAL);
    EXPECT_EQ(programType(), ax::backend::ProgramType::POSITION_TEXTURE_COLOR);
}

TEST_F(Scale9SpriteTest, NinePatchDataWinsOverInsetsGivenLater)
{
    SpriteFrame* patch = frame(Rect(0, 0, 92, 62), Vec2(), Size(92, 62));
    // Registered before the sprite is created, because the sprite takes its insets from this data
    // during creation.
    patch->getTexture()->setNinePatchCenterRect(patch, Rect(10, 10, 70, 40));
    Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrameName("frame");
    ASSERT_NE(sprite, nullptr);
    // The one-pixel border is cut off the image.
    EXPECT_NEAR(sprite->getTextureRect().size.width, 90.0f, 1e-3f);
    // Measured without the border: right is 90 - 10 - 70 = 10 and bottom 60 - 10 - 40 = 10.
    EXPECT_EQ(sprite->getInsetLeft(), 10.0f);
    EXPECT_EQ(sprite->getInsetRight(), 10.0f);
    EXPECT_EQ(sprite->getInsetBottom(), 10.0f);
    sprite->initWithSpriteFrameAndCapInsets(patch, Rect(1, 1, 1, 1));
    // The insets passed in the call would have made this 1.
    EXPECT_EQ(sprite->getInsetLeft(), 10.0f);
}

TEST_F(Scale9SpriteTest, AnEmptySpriteTakesThirdsOfTheImageItIsLaterGiven)
{
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_NE(sprite, nullptr);
    frame(Rect(0, 0, 30, 90), Vec2(), Size(30, 90));
    ASSERT_TRUE(sprite->initWithSpriteFrameName("frame"));
    EXPECT_EQ(sprite->getInsetLeft(), 10.0f);
    EXPECT_EQ(sprite->getInsetTop(), 30.0f);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);

    // Insets in place survive a new image of the same size.
    sprite->setCapInsets(Rect(5, 5, 20, 80));
    ASSERT_TRUE(sprite->initWithSpriteFrameName("frame"));
    // New thirds would give 10 on the left and 30 at the bottom. The insets stay instead, with
    // bottom 90 - 5 - 80 = 5.
    EXPECT_EQ(sprite->getInsetLeft(), 5.0f);
    EXPECT_EQ(sprite->getInsetBottom(), 5.0f);
}

}
