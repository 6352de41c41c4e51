/*
 * Tests the cave backdrop: a gradient coloured by camera depth, with two lattice sprites scrolling
 * over it at different speeds. Each test creates a backdrop for the harness's zone, or for no
 * zone, sets camera and zoom, runs an update and compares colours, scale and texture rects with
 * values worked out by hand. Camera y is negative going down, at 80 points to a block. The
 * backdrops are never put into a scene, so they live only as long as the autorelease pool or an
 * explicit retain keeps them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "2d/LayerGradient.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "platform/FileUtils.h"
#include "render/CavernRenderer.h"
#include "render/ParallaxSprite.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"
#include "base/GameEvents.h"
#include "world/WorldZone.h"

namespace {

using kelvor::CavernRenderer;
using kelvor::ParallaxSprite;

// The fixture's plain biome: shallow 6b5a45 / 4a3d30, deep 3b3025 / 1a140f, stone 5a5a5a.
const ax::Color3B kShallowTop(0x6b, 0x5a, 0x45);
const ax::Color3B kShallowBottom(0x4a, 0x3d, 0x30);
const ax::Color3B kDeepTop(0x3b, 0x30, 0x25);
const ax::Color3B kDeepBottom(0x1a, 0x14, 0x0f);

// Makes a failed comparison print readable numbers; to_string widens the byte channels to int, so
// they do not come out as characters.
std::string text(const ax::Color3B& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class CavernRendererTest : public kelvor::test::ZoneHarness {
protected:
    void SetUp() override
    {
        // Installed before the base harness starts and reset after it has finished, so the device
        // spans the whole life of the zone and its nodes.
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ZoneHarness::SetUp();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
    }

    void TearDown() override
    {
        ZoneHarness::TearDown();
        device.reset();
    }

    // The zone reconfigured to the given height in blocks, in the plain biome.
    void configureHeight(int32_t height)
    {
        // The zone is left while its section is replaced and then entered again. An ASSERT that
        // fails in this helper ends only the helper, without entering the zone, and the calling
        // test carries on.
        zone->leave();
        ax::ValueMap section = zoneSection(64, height, 32, 32);
        section["biome"] = ax::Value("plain");
        ASSERT_TRUE(zone->configure(section));
        zone->enter();
    }

    CavernRenderer* makeCaverns(kelvor::WorldZone* owner)
    {
        CavernRenderer* caverns = CavernRenderer::create(owner);
        // ASSERT cannot be used in a function that returns a value, so this failure is not fatal
        // and callers check the pointer again. The pointer is not retained here.
        EXPECT_NE(caverns, nullptr);
        return caverns;
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
};

TEST_F(CavernRendererTest, ColoursStayShallowToDepth200AndReachTheDeepOnesAtTheBottom)
{
    // Comes before the backdrop is made, so that the backdrop is built for the new height of 416.
    configureHeight(416);
    CavernRenderer* caverns = makeCaverns(zone);
    ASSERT_NE(caverns, nullptr);
    caverns->rebuild();
    struct Case {
        float depth;
        ax::Color3B top;
        ax::Color3B bottom;
    };
    // The blend runs from depth 200 to 416, so 308 is halfway: (308 - 200) / 216 = 0.5. Top red is
    // then (107 + 59) / 2 = 83, or 0x53. Fractions are dropped: bottom green is 40.5 and becomes
    // 40, or 0x28. Depths above the surface or below the floor keep the colours of the nearest
    // end.
    const Case cases[] = {
        {0.0f, kShallowTop, kShallowBottom},
        {200.0f, kShallowTop, kShallowBottom},
        {308.0f, ax::Color3B(0x53, 0x45, 0x35), ax::Color3B(0x32, 0x28, 0x1f)},
        {416.0f, kDeepTop, kDeepBottom},
        {2000.0f, kDeepTop, kDeepBottom},
        {-50.0f, kShallowTop, kShallowBottom},
    };
    for (const Case& c : cases) {
        // Turns blocks into camera points: depth 308 becomes y -24640, and the depth of -50 puts
        // the camera at 4000, above the surface.
        caverns->setCameraPosition(ax::Vec2(123.0f, -c.depth * 80.0f));
        caverns->update(1.0f / 60.0f);
        EXPECT_EQ(text(caverns->getGradient()->getStartColor()), text(c.top)) << "depth " << c.depth;
        EXPECT_EQ(text(caverns->getGradient()->getEndColor()), text(c.bottom)) << "depth " << c.depth;
    }
    EXPECT_EQ(text(caverns->getLattice()->getColor()), "90,90,90") << "the biome's stone colour";
    EXPECT_EQ(text(caverns->getHalfLattice()->getColor()), "92,92,92");
}

// A zone no deeper than 200 blocks shows the shallow colours down to 200 and the deep ones below,
// instead of flipping to the deep colours at the surface.
TEST_F(CavernRendererTest, AShallowZoneShowsTheShallowColoursAtTheSurface)
{
    // Here the blend range has a negative length. At height 128 a plain division at depth 10 would
    // give (10 - 200) / (128 - 200), about 2.6, which clamps to the deep colours at the surface.
    for (int32_t height : {128, 192}) {
        configureHeight(height);
        CavernRenderer* caverns = makeCaverns(zone);
        ASSERT_NE(caverns, nullptr);
        caverns->rebuild();
        caverns->setCameraPosition(ax::Vec2(0.0f, -10.0f * 80.0f));
        caverns->update(0.0f);
        EXPECT_EQ(text(caverns->getGradient()->getStartColor()), text(kShallowTop)) << height;
        // Depth 201 is below the floor of both zones, and the colours switch there with no blend
        // in between.
        caverns->setCameraPosition(ax::Vec2(0.0f, -201.0f * 80.0f));
        caverns->update(0.0f);
        EXPECT_EQ(text(caverns->getGradient()->getStartColor()), text(kDeepTop)) << height;
    }
}

TEST_F(CavernRendererTest, MissingStoneColourDefaultsAndNoZoneStaysBlackUntilColoursAreSet)
{
    zone->leave();
    ax::ValueMap section = zoneSection(64, 64, 32, 32);
    section["biome"] = ax::Value("arctic");
    ASSERT_TRUE(zone->configure(section));
    zone->enter();
    CavernRenderer* arctic = makeCaverns(zone);
    ASSERT_NE(arctic, nullptr);
    arctic->rebuild();
    arctic->update(0.0f);
    // The biome supplies no stone colour, so a built-in default is used, unlike the cave colours,
    // which stay black.
    EXPECT_EQ(text(arctic->getStoneColor()), "152,120,120");
    EXPECT_EQ(text(arctic->getGradient()->getStartColor()), "0,0,0") << "no cave colours leave them black";

    // With no zone there is no biome to read, and the stone colour is plain white instead of the
    // default above.
    CavernRenderer* title = makeCaverns(nullptr);
    ASSERT_NE(title, nullptr);
    title->rebuild();
    title->update(0.0f);
    EXPECT_EQ(text(title->getGradient()->getStartColor()), "0,0,0");
    EXPECT_EQ(text(title->getGradient()->getEndColor()), "0,0,0");
    EXPECT_EQ(text(title->getStoneColor()), "255,255,255");
    title->setColors(ax::Color3B(40, 21, 46), ax::Color3B(230, 181, 255));
    // However deep the camera goes, colours set by hand on a backdrop without a zone are left as
    // they are.
    title->setCameraPosition(ax::Vec2(0.0f, -5000.0f * 80.0f));
    title->updateColors(0.0f);
    EXPECT_EQ(text(title->getGradient()->getStartColor()), "40,21,46");
    EXPECT_EQ(text(title->getGradient()->getEndColor()), "230,181,255");
}

TEST_F(CavernRendererTest, LatticesScrollByTheirFactorsAtTheScaledZoomAndCoverTheWindow)
{
    CavernRenderer* caverns = makeCaverns(zone);
    ASSERT_NE(caverns, nullptr);
    ParallaxSprite* half = caverns->getHalfLattice();
    ParallaxSprite* lattice = caverns->getLattice();
    ASSERT_NE(half, nullptr);
    ASSERT_NE(lattice, nullptr);
    EXPECT_NEAR(half->getParallaxFactor(), 0.05003f, 1e-6f);
    EXPECT_NEAR(lattice->getParallaxFactor(), 0.112505f, 1e-6f);
    EXPECT_TRUE(half->isFlippedX());

    caverns->setZoom(0.5f);
    // The expected scroll is minus the camera times the factor: about (-50, 100) for the half
    // lattice and (-112.5, 225) for the other, so the lattice with the larger factor moves
    // further.
    caverns->setCameraPosition(ax::Vec2(1000.0f, -2000.0f));
    caverns->update(0.0f);
    const float w = kWindowWidth;
    const float h = kWindowHeight;
    for (ParallaxSprite* sprite : {half, lattice}) {
        const float f = sprite->getParallaxFactor();
        // 0.5 is how far the zoom lies below 1, the zoom at which the scale is 1. For the factor
        // 0.112505 the result is 0.77499.
        const float e = 1.0f - 0.5f * f * 4.0f;
        EXPECT_FLOAT_EQ(sprite->getScale(), e);
        const ax::Vec2 o(-1000.0f * f, 2000.0f * f);
        // The half lattice is mirrored, so its origin is the negated origin of an unflipped
        // sprite, less the rect's width w / e.
        const float x = sprite == half ? (w / 2 + o.x * e) / e - w / e : -(w / 2 + o.x * e) / e;
        const ax::Rect rect = sprite->getTextureRect();
        EXPECT_NEAR(rect.origin.x, x, 1e-2f);
        EXPECT_NEAR(rect.origin.y, (-h / 2 + o.y * e) / e, 1e-2f);
        // The rect grows as the sprite shrinks: at scale 0.77499 a window 800 points wide needs
        // about 1032 points of texture.
        EXPECT_NEAR(rect.size.width * e, w, 1e-2f) << "on screen the tiles cover the window";
        EXPECT_NEAR(sprite->getContentSize().height * e, h, 1e-2f);
        // The sprite itself stays at the origin; scrolling shows only in its texture rect.
        EXPECT_EQ(sprite->getPosition(), ax::Vec2(0.0f, 0.0f));
    }
}

TEST_F(CavernRendererTest, ResizingTheWindowResizesTheBackdropOutsideTheScene)
{
    CavernRenderer* caverns = makeCaverns(zone);
    ASSERT_NE(caverns, nullptr);
    ASSERT_EQ(caverns->getParent(), nullptr);
    director->getRenderView()->setFrameSize(800.0f, 600.0f);
    director->getRenderView()->setDesignResolutionSize(800.0f, 600.0f, ax::ResolutionPolicy::NO_BORDER);
    // Sent after both sizes are changed. The event carries no data, so the backdrop has to read
    // the new window size for itself.
    director->getEventDispatcher()->dispatchCustomEvent(kelvor::GameEvents::windowResized);
    const ax::Size window = director->getWindowSize();
    EXPECT_EQ(caverns->getContentSize(), window);
    EXPECT_EQ(caverns->getGradient()->getContentSize(), window);
}

// A director reset drops every listener before the scene's nodes go, and the pool may free the listener
// before the backdrop that registered it.
TEST_F(CavernRendererTest, ABackdropOutlivingTheDispatchersListenersIsDestroyedSafely)
{
    CavernRenderer* caverns = makeCaverns(zone);
    ASSERT_NE(caverns, nullptr);
    // Keeps the backdrop alive when the pool is drained below, so that its destructor runs at the
    // final release, after its listener is gone. The test has no assertions; reaching the end
    // without a crash is the result.
    caverns->retain();
    director->getEventDispatcher()->removeAllListeners();
    drainAutoreleased();
    caverns->release();
}

TEST_F(CavernRendererTest, ParallaxSpritesFollowTheirOwnerOrStayPut)
{
    CavernRenderer* caverns = makeCaverns(zone);
    ASSERT_NE(caverns, nullptr);
    ax::Texture2D* texture = caverns->getLattice()->getTexture();
    struct Case {
        int z;
        ax::Vec2 base;
    };
    // The cases share one backdrop and differ in z order and base position.
    for (const Case& c : {Case{0, {10, 20}}, Case{40, {-30, 5}}, Case{100, {0, 0}}}) {
        ParallaxSprite* sprite = ParallaxSprite::createWithTexture(texture);
        ASSERT_NE(sprite, nullptr);
        caverns->addChildWithZOrder(sprite, c.z);
        sprite->setBasePosition(c.base);
        sprite->setPosition(ax::Vec2(7, 8));
        sprite->setScale(2.0f);
        sprite->updateParallax(0.1f);
        // Without an owner updateParallax changes nothing, so the position and the scale of 2 set
        // just before survive.
        EXPECT_EQ(sprite->getPosition(), ax::Vec2(7, 8)) << "without an owner";
        EXPECT_EQ(sprite->getScale(), 2.0f);
        sprite->setOwner(caverns);
        sprite->updateParallax(0.1f);
        // With the camera at the origin and zoom 1, the sprite sits at its base position measured
        // from the window's centre, and the position set by hand is overwritten.
        EXPECT_EQ(sprite->getPosition(), ax::Vec2(kWindowWidth / 2, kWindowHeight / 2) + c.base) << c.z;
        EXPECT_FLOAT_EQ(sprite->getScale(), 1.0f);
        caverns->setCameraPosition(ax::Vec2(1000.0f, 0.0f));
        caverns->setZoom(0.5f);
        sprite->updateParallax(0.0f);
        // Read from the sprite and not written out, so the same formula serves each z order.
        const float f = sprite->getParallaxFactor();
        const float e = 1.0f - 0.5f * f * 4.0f;
        EXPECT_FLOAT_EQ(sprite->getScale(), e);
        // Base and scroll are added first and then scaled about the window's centre.
        EXPECT_NEAR(sprite->getPosition().x, kWindowWidth / 2 + (c.base.x - 1000.0f * f) * e, 1e-3f) << c.z;
        // Camera and zoom go back to their starting values because the next case uses the same
        // backdrop and expects a scale of 1 and no scroll.
        caverns->setCameraPosition(ax::Vec2(0.0f, 0.0f));
        caverns->setZoom(1.0f);
    }
}

}
