/*
 * Lays out small groups of blocks, lets the world renderer draw them, and inspects the sprites
 * that each WorldLayerRenderer gave to a block: their atlas rectangle, position, z order, opacity
 * and parent batch. Test items are added to the configuration first, and their frames sit at known
 * atlas positions, so a rectangle's origin tells which frame was drawn. Later tests move the clock
 * and call update to advance animations, or redraw blocks to see that sprites are replaced and
 * handed back rather than piling up.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "AtlasZoneHarness.h"
#include "render/Debris.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/WorldLayerRenderer.h"
#include "render/WorldRenderer.h"
#include "world/BaseBlock.h"
#include "renderer/TextureCache.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr uint8_t kClay = 6;
constexpr uint8_t kMaw = 7;
constexpr uint8_t kPipe = 8;
constexpr uint8_t kStone = 15;
constexpr uint8_t kWater = 190;
constexpr uint8_t kLava = 192;

class WorldLayerRendererTest : public AtlasZoneHarness {
protected:
    // Gives the frames named by the test items. The atlas decides which layer draws a frame, so
    // the entries are spread over several of them; "unrouted.png" belongs to none, which sets up
    // the fallback case. Frames in one atlas have different origins wherever a test must tell them
    // apart.
    std::vector<FrameSpec> extraFrames() const override
    {
        return {
            {"test/tile", "front-0+hd2.png", ax::Rect(320, 320, 160, 160)},
            {"test/zero-back", "front-0+hd2.png", ax::Rect(0, 160, 80, 80)},
            {"test/block", "front-0+hd2.png", ax::Rect(80, 160, 80, 80)},
            {"test/quarter", "front-1+hd2.png", ax::Rect(0, 640, 80, 80)},
            {"test/sign", "signs+hd2.png", ax::Rect(0, 640, 80, 80)},
            {"test/whole", "front-whole+hd2.png", ax::Rect(0, 0, 80, 80)},
            {"test/lost", "unrouted.png", ax::Rect(0, 0, 80, 80)},
            {"test/flame-1", "front-0+hd2.png", ax::Rect(0, 400, 80, 80)},
            {"test/flame-2", "front-0+hd2.png", ax::Rect(80, 400, 80, 80)},
            {"decay/earth-1", "front-0+hd2.png", ax::Rect(0, 480, 80, 80)},
            {"decay/earth-2", "front-0+hd2.png", ax::Rect(80, 480, 80, 80)},
            {"decay/earth-3", "front-0+hd2.png", ax::Rect(160, 480, 80, 80)},
            {"masks/decay/single-3", "masks+hd2.png", ax::Rect(160, 0, 80, 80)},
            {"mask_borders/decay/single-3", "front-0+hd2.png", ax::Rect(240, 480, 80, 80)},
            {"borders/whole-shadow-edge", "accents+hd2.png", ax::Rect(0, 0, 80, 80)},
            {"test/back-opaque", "back+hd2.png", ax::Rect(80, 0, 80, 80)},
        };
    }

    static ax::Vec2 centreOf(int32_t x, int32_t y) { return WorldZone::blockToPoint(x, y); }
};

TEST_F(WorldLayerRendererTest, ATileableTwoByTwoFrameShowsOneQuarterOnEachBlockOfTheArea)
{
    // The frame is 160 × 160, two blocks each way, so each block can show a quarter of it.
    addItem("test/tile", R"({"code": 3001, "layer": "front", "tileable": true, "sprite": "test/tile"})");
    const BlockWords tile = words(kClay, 0, 3001);
    layOut({{{10, 10}, tile}, {{11, 10}, tile}, {{10, 11}, tile}, {{11, 11}, tile}});
    for (int32_t y = 10; y <= 11; ++y)
        for (int32_t x = 10; x <= 11; ++x) {
            const std::vector<MaskedSprite*> sprites = spritesIn(block(x, y), "front-0a");
            ASSERT_EQ(sprites.size(), 1u) << x << "," << y;
            const ax::Rect rect = sprites[0]->getTextureRect();
            // The quarter follows from the block's own coordinates, not from its neighbours:
            // column 10 is even and starts at 320, column 11 is odd and starts at 400. Rows work
            // the same way.
            EXPECT_FLOAT_EQ(rect.origin.x, 320.0f + float(x % 2) * 80) << x << "," << y;
            EXPECT_FLOAT_EQ(rect.origin.y, 320.0f + float(y % 2) * 80) << x << "," << y;
            EXPECT_FLOAT_EQ(rect.size.width, 80.0f);
            EXPECT_FLOAT_EQ(rect.size.height, 80.0f);
            EXPECT_EQ(sprites[0]->getPosition(), centreOf(x, y));
            // Small tileable items sit at z 2.
            EXPECT_EQ(sprites[0]->getLocalZOrder(), 2);
        }
    // Counts the whole layer, so a sprite drawn in addition to the four quarters would show.
    EXPECT_EQ(visibleCount("front-0a"), 4u);
}

TEST_F(WorldLayerRendererTest, LiquidsAreCutToTheirLevelRestOnTheCellBottomAndTakeTheirOpacity)
{
    struct Case {
        const char* what;
        uint8_t liquid;
        uint8_t level;
        uint8_t above;
        uint8_t sides;
        float height;
        uint8_t opacity;
    };
    // A level is a fifth of a block, so level 3 is 3 × 80 / 5 = 48 points high. Liquid above fills
    // the cell to 80 whatever its level, and level 4 with a 3 on both sides is drawn at 48 like
    // them.
    const Case cases[] = {
        {"level 3 alone", kWater, 3, 0, 0, 48.0f, 222},
        {"level 3 under liquid is whole", kWater, 3, 2, 0, 80.0f, 222},
        {"level 4 between two 3s levels with them", kWater, 4, 0, 3, 48.0f, 222},
        {"lava", kLava, 5, 0, 0, 80.0f, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::pair<int32_t, int32_t>, BlockWords>> cells = {
            {{10, 10}, words(kClay, 0, 0, c.liquid, c.level)}};
        // Rows count downwards, so row 9 lies above row 10.
        if (c.above)
            cells.push_back({{10, 9}, words(kClay, 0, 0, c.liquid, c.above)});
        if (c.sides) {
            cells.push_back({{9, 10}, words(kClay, 0, 0, c.liquid, c.sides)});
            cells.push_back({{11, 10}, words(kClay, 0, 0, c.liquid, c.sides)});
        }
        layOut(cells);
        const std::vector<MaskedSprite*> sprites = spritesIn(block(10, 10), "liquid");
        ASSERT_EQ(sprites.size(), 1u);
        const MaskedSprite* sprite = sprites[0];
        EXPECT_FLOAT_EQ(sprite->getTextureRect().size.height, c.height);
        // The sprite is anchored at its middle. World points fall as rows grow, so the lower edge
        // of row 10 is at −880; a sprite 48 high therefore has its centre at −856. A cut sprite
        // left at the block's centre would float above the bottom.
        const float bottom = sprite->getPosition().y - c.height / 2;
        EXPECT_FLOAT_EQ(bottom, -11 * 80.0f);
        EXPECT_EQ(sprite->getOpacity(), c.opacity);
        // The low byte of the tag carries the liquid's code.
        EXPECT_EQ(sprite->getTag() & 0xff, c.liquid);
    }
}

TEST_F(WorldLayerRendererTest, LiquidStaysDrawnWhenItsBlockIsRedrawnOrComesBackIntoView)
{
    layOut({{{10, 10}, words(kClay, 0, 0, kWater, 5)}});
    ASSERT_EQ(spritesIn(block(10, 10), "liquid").size(), 1u);
    // A redraw of an unchanged block must neither lose the liquid sprite nor add a second one.
    renderer()->queueBlockRender(block(10, 10));
    drawQueued();
    EXPECT_EQ(spritesIn(block(10, 10), "liquid").size(), 1u);

    // Out of view the block hands its sprites back; back in view it is drawn whole again.
    lookAtBlock(200, 100);
    drawQueued();
    // The block is far outside the new view, so it may not hold on to any sprite of any layer.
    EXPECT_TRUE(block(10, 10)->getSprites().empty());
    lookAtBlock(10, 10);
    drawQueued();
    EXPECT_EQ(spritesIn(block(10, 10), "liquid").size(), 1u);
}

TEST_F(WorldLayerRendererTest, BaseItemsHideUnderOpaqueFrontsExceptTheFiveToEightWhichPlugsAlsoMark)
{
    addItem("test/opaque", R"({"code": 3002, "layer": "front", "opaque": true, "sprite": "test/opaque"})");
    struct Case {
        uint8_t base;
        uint16_t front;
        size_t baseSprites;
        float plugAnchor;
    };
    // Stone disappears under the opaque front and shows without it, while clay shows even when
    // covered. Maw and pipe have a second sprite, the plug, with or without a front over them.
    const Case cases[] = {
        {kStone, 3002, 0, 0.0f},
        {kStone, 0, 1, 0.0f},
        {kClay, 3002, 1, 0.0f},
        {kMaw, 3002, 2, 0.7f},
        {kPipe, 0, 2, 0.65f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << int(c.base) << " front " << c.front);
        layOut({{{10, 10}, words(c.base, 0, c.front)}});
        const std::vector<MaskedSprite*> sprites = spritesIn(block(10, 10), "base");
        ASSERT_EQ(sprites.size(), c.baseSprites);
        // An anchor of 0 marks the cases without a plug, which have nothing more to check.
        if (c.plugAnchor == 0.0f)
            continue;
        // The plug shares the layer with the base sprite and is told apart by its z order of 12.
        const auto plug = std::find_if(sprites.begin(), sprites.end(),
            [](const MaskedSprite* sprite) { return sprite->getLocalZOrder() == 12; });
        ASSERT_NE(plug, sprites.end());
        EXPECT_FLOAT_EQ((*plug)->getAnchorPoint().y, c.plugAnchor);
    }
}

TEST_F(WorldLayerRendererTest, FrontSpritesGoToTheRendererOfTheirAtlasInOneHop)
{
    struct Case {
        const char* definition;
        const char* layerName;
        int32_t z;
    };
    const Case cases[] = {
        // Same atlas, z 0: handed to the sibling drawn under the entities.
        {R"({"code": 3003, "layer": "front", "background": "test/zero-back", "sprite": "test/block"})", "front-0b", 0},
        {R"({"code": 3003, "layer": "front", "sprite": "test/quarter"})", "front-1", 2},
        {R"({"code": 3003, "layer": "front", "sprite": "test/sign"})", "signs", 2},
        {R"({"code": 3003, "layer": "front", "whole": true, "sprite": "test/whole"})", "fronter", 2},
        {R"({"code": 3003, "layer": "front", "sprite": "test/lost"})", "front-0a", 2},
    };
    // Each case redefines the same item and code, so the block words stay the same and the frame's
    // atlas alone changes the route.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layerName);
        addItem("test/routed", c.definition);
        // Cleared per case, so the message checked after the loop can come from the last case
        // only, the one whose atlas has no layer.
        capture.clear();
        layOut({{{10, 10}, words(kClay, 0, 3003)}});
        const std::vector<MaskedSprite*> sprites = spritesIn(block(10, 10), c.layerName);
        ASSERT_FALSE(sprites.empty());
        EXPECT_EQ(sprites[0]->getLocalZOrder(), c.z);
        // Belonging to the block is not enough: the sprite must hang in the batch of the layer
        // that owns its texture, because a batch draws all its children with one texture.
        EXPECT_EQ(sprites[0]->getParent(), layer(c.layerName)->getBatchNode());
    }
    EXPECT_TRUE(capture.contains("[WorldLayerRenderer] front-0a: No alt renderer found for frame test/lost"));

    // Every further block of that frame is placed the same way, without another line.
    capture.clear();
    // The frame has been reported once already; the second block must still get its sprite from
    // the layer's own fallback.
    layOut({{{10, 10}, words(kClay, 0, 3003)}, {{11, 10}, words(kClay, 0, 3003)}});
    EXPECT_FALSE(spritesIn(block(11, 10), "front-0a").empty());
    EXPECT_FALSE(capture.contains("No alt renderer"));
}

TEST_F(WorldLayerRendererTest, DecayedBlocksTakeAnOverlayOrACutMaskByTheirDecay)
{
    addItem("test/decaying", R"({"code": 3005, "layer": "front", "mod": "decay", "material": "earth",
        "sprite": "test/block"})");
    // At (3, 4) the overlay index is 4 * 5 / 7 + 3 + 4 = 9.
    layOut({{{3, 4}, words(kClay, 0, 3005, 0, 0, 1)}});
    // Index 9 over the three earth frames gives 9 mod 3 = 0, the first one, at origin (0, 480).
    std::vector<MaskedSprite*> overlay = spritesIn(block(3, 4), "front-0b");
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0]->getTextureRect().origin, ax::Vec2(0, 480));
    EXPECT_EQ(overlay[0]->getLocalZOrder(), 0);

    // Decay 3 takes group 9 mod 2 = 1, its only name: the main sprite is cut by that mask and its border
    // drawn over it.
    layOut({{{3, 4}, words(kClay, 0, 3005, 0, 0, 3)}});
    const std::vector<MaskedSprite*> sprites = spritesIn(block(3, 4), "front-0a");
    ASSERT_EQ(sprites.size(), 2u);
    // Both sprites lie in the same layer: z 2 is the block's own sprite, and z 3 the border drawn
    // on top of it.
    const auto main = std::find_if(sprites.begin(), sprites.end(),
        [](const MaskedSprite* sprite) { return sprite->getLocalZOrder() == 2; });
    const auto border = std::find_if(sprites.begin(), sprites.end(),
        [](const MaskedSprite* sprite) { return sprite->getLocalZOrder() == 3; });
    ASSERT_NE(main, sprites.end());
    ASSERT_NE(border, sprites.end());
    // The mask rectangle is that of "masks/decay/single-3" in the mask atlas; the sprite keeps its
    // own frame and is merely cut by it.
    EXPECT_EQ((*main)->getMaskRect(), ax::Rect(160, 0, 80, 80));
    EXPECT_EQ((*border)->getTextureRect().origin, ax::Vec2(240, 480));
    EXPECT_EQ((*border)->getOpacity(), 192);

    // The zone's corner block has no spread to divide by.
    layOut({{{0, 0}, words(kClay, 0, 3005, 0, 0, 1)}});
    // The divisor of the overlay index is x + y, which is 7 at (3, 4) but 0 here. The block must
    // still get its one overlay.
    EXPECT_EQ(spritesIn(block(0, 0), "front-0b").size(), 1u);
}

TEST_F(WorldLayerRendererTest, AnOpaqueBackUnderAnOpenFrontShadowsItsWholeBorders)
{
    // The shadow's frame name is built from this border setting: "whole-shadow" leads to
    // "borders/whole-shadow-edge" in the accents atlas.
    addItem("base/earth", R"({"code": 2, "layer": "base", "border_wholeness": "whole-shadow"})");
    addItem("test/back-opaque", R"({"code": 3006, "layer": "back", "opaque": true, "sprite": "test/back-opaque"})");
    addItem("test/whole", R"({"code": 3007, "layer": "front", "whole": true, "sprite": "test/whole"})");
    // Whole above only: list 1 holds one edge turned 90 degrees.
    layOut({{{10, 10}, words(kClay, 3006, 0)}, {{10, 9}, words(kClay, 0, 3007)}});
    // The block has an opaque back and no front, and its upper neighbour is whole, so one side
    // casts a shadow.
    const std::vector<MaskedSprite*> shadows = spritesIn(block(10, 10), "backAccents");
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_FLOAT_EQ(shadows[0]->getRotation(), 90.0f);
    EXPECT_EQ(shadows[0]->getOpacity(), 80);
    EXPECT_EQ(shadows[0]->getLocalZOrder(), 10);
    // Nothing whole around: no shadow.
    layOut({{{10, 10}, words(kClay, 3006, 0)}});
    EXPECT_TRUE(spritesIn(block(10, 10), "backAccents").empty());
}

TEST_F(WorldLayerRendererTest, AnimatedSpritesAdvanceEveryFifthOfASecondInView)
{
    addItem("test/flame", R"({"code": 3004, "layer": "front", "sprite": "test/block",
        "sprite_animation": ["test/flame", 2]})");
    layOut({{{10, 10}, words(kClay, 0, 3004)}});
    // Finds the animated sprite by its tag and returns the left edge of its frame, 0 for the first
    // flame and 80 for the second. A result of −1 means the block has no such sprite.
    auto frameX = [this] {
        for (MaskedSprite* sprite : spritesIn(block(10, 10), "front-0a"))
            if (sprite->getTag() == 48 - 3)
                return sprite->getTextureRect().origin.x;
        return -1.0f;
    };
    ASSERT_GE(frameX(), 0.0f);
    const int32_t step = renderer()->getAnimationStep();
    // Half of the step time: an update now must not advance the counter. The next 0.11 s brings
    // the total to 0.21 s, which is one step and not two.
    advance(0.1);
    renderer()->update(0.0f);
    EXPECT_EQ(renderer()->getAnimationStep(), step);
    advance(0.11);
    renderer()->update(0.0f);
    EXPECT_EQ(renderer()->getAnimationStep(), step + 1);
    const float first = frameX();
    advance(0.21);
    renderer()->update(0.0f);
    // With two frames, a single step is bound to change the picture.
    EXPECT_NE(frameX(), first);
    // The frame is replaced, not added.
    EXPECT_EQ(spritesIn(block(10, 10), "front-0a").size(), 1u);
}

TEST_F(WorldLayerRendererTest, BlocksInViewLaunchTheirEmittersDebrisOnEachAnimationTick)
{
    addItem("test/smoking", R"({"code": 3008, "layer": "front", "sprite": "test/block",
        "emitter": "explosion cloud small"})");
    // Two identical blocks, one in view and one far outside it, so the difference in debris comes
    // from visibility.
    layOut({{{10, 10}, words(kClay, 0, 3008)}, {{200, 100}, words(kClay, 0, 3008)}});
    ASSERT_GT(renderer()->getDebrisPool().size(), 0u);
    const int64_t before = renderer()->getActiveDebrisCount();
    advance(0.21);
    renderer()->update(0.0f);
    // Its chance is 1: one debris a tick, and none for the block out of view.
    EXPECT_EQ(renderer()->getActiveDebrisCount(), before + 1);
    // Active debris fill the front of the pool, so the new one sits at the index equal to the old
    // count.
    const Debris* debris = renderer()->getDebrisPool()[size_t(before)];
    // Half a block of spread to either side, plus a point of tolerance.
    EXPECT_NEAR(debris->getPosition().x, centreOf(10, 10).x, 41.0f);
    EXPECT_NEAR(debris->getPosition().y, centreOf(10, 10).y, 41.0f);
}

TEST_F(WorldLayerRendererTest, LiquidFramesCycleKeepingTheirLevel)
{
    layOut({{{10, 10}, words(kClay, 0, 0, kWater, 3)}});
    // The same sprite is read through the whole cycle: the animation changes its frame and does
    // not replace the sprite.
    const MaskedSprite* sprite = spritesIn(block(10, 10), "liquid").at(0);
    std::set<float> columns;
    // Three steps must show three different frames, so the set ends up with all three columns,
    // whichever frame came first.
    for (int tick = 0; tick < 3; ++tick) {
        advance(0.34);
        renderer()->update(0.0f);
        const ax::Rect rect = sprite->getTextureRect();
        // Each new frame has to be cut to the level again: 80 − 48 = 32 points go from its top,
        // which moves the origin down by 32 within the row.
        EXPECT_FLOAT_EQ(rect.size.height, 48.0f);
        // Frames "liquid/water-1" to "-3" lie in the atlas's second row.
        EXPECT_FLOAT_EQ(rect.origin.y, 80.0f + 32.0f);
        columns.insert(rect.origin.x);
    }
    EXPECT_EQ(columns, (std::set<float>{0.0f, 80.0f, 160.0f}));
}

TEST_F(WorldLayerRendererTest, PlainBiomeLoadsTheTemperateAtlasAndEmptiesOnlyBiomeLayers)
{
    layOut({{{10, 10}, words(kClay, 0, 0, kWater, 5)}});
    // Puts a sprite into a biome layer first, so that finding it empty afterwards proves
    // something.
    MaskedSprite* extra = layer("baseBiome")->obtainSprite();
    ASSERT_NE(extra, nullptr);
    const size_t liquids = layer("liquid")->getBatchNode()->getChildrenCount();
    renderer()->setBiome("plain");
    EXPECT_EQ(renderer()->getBiome(), "temperate");
    for (const char* name : {"baseBiome", "backBiome", "frontBiome", "fronterBiome"}) {
        EXPECT_EQ(layer(name)->getBatchNode()->getChildrenCount(), 0u) << name;
        // The emptied layers must also switch to the texture of the new biome, since their next
        // sprites take their rectangles from it.
        EXPECT_EQ(layer(name)->getBatchNode()->getTexture(),
            director->getTextureCache()->getTextureForKey("biome-temperate+hd2.png")) << name;
    }
    EXPECT_EQ(layer("liquid")->getBatchNode()->getChildrenCount(), liquids);
}

TEST_F(WorldLayerRendererTest, RedrawsOfABlockWhoseDecorationsHaveNoFramesLeaveNoSpritesBehind)
{
    // A clock whose hands have no frames in any atlas.
    addItem("test/clock", R"({"code": 3009, "layer": "front", "special_placement": "clock", "sprite": "test/block"})");
    layOut({{{10, 10}, words(kClay, 0, 3009)}});
    // Counts the children of every front layer, hidden ones included, so a sprite that was taken
    // and never given back shows even when it is invisible.
    auto quads = [this] {
        size_t total = 0;
        for (const char* name : {"front-0a", "front-0b", "front-1", "signs", "fronter"})
            total += layer(name)->getBatchNode()->getChildrenCount();
        return total;
    };
    const size_t first = quads();
    // Losing one sprite per redraw would add 500 to the count, while reuse keeps it at the first
    // value.
    for (int redraw = 0; redraw < 500; ++redraw) {
        renderer()->queueBlockRender(block(10, 10));
        drawQueued();
    }
    EXPECT_EQ(quads(), first);
    EXPECT_EQ(spritesIn(block(10, 10), "front-0a").size(), 1u);
}

TEST_F(WorldLayerRendererTest, APlacementWithoutAFrameReclaimsAGivenSpriteUnlessTheBlockHoldsIt)
{
    layOut({{{10, 10}, words(kClay, 0, 0, kWater, 5)}});
    WorldLayerRenderer* front = layer("front-0a");
    // Taken from the layer but not yet held by any block, so nothing else would give it back if
    // the placement fails.
    MaskedSprite* loose = front->obtainMaskedSprite(ax::Rect(0, 0, 80, 80), 1);
    const size_t freeBefore = front->getFreeCount();
    // A null frame means there is nothing to place: the call returns null, hides the loose sprite
    // and puts it on the free list.
    EXPECT_EQ(front->addSprite(block(10, 10), loose, nullptr, false, true, 0, 0, 3, true), nullptr);
    EXPECT_EQ(front->getFreeCount(), freeBefore + 1);
    EXPECT_FALSE(loose->isVisible());

    // The block's own sprite is handed back with the block's others, once.
    WorldLayerRenderer* liquid = layer("liquid");
    MaskedSprite* held = spritesIn(block(10, 10), "liquid").at(0);
    const size_t liquidFree = liquid->getFreeCount();
    // The block still holds this sprite and will hand it back itself. Freeing it here as well
    // would put it on the free list twice, and two blocks could then draw with the same sprite. It
    // is therefore hidden, returned and left in the block's set.
    EXPECT_EQ(liquid->addSprite(block(10, 10), held, nullptr, true, true, 0, 5, 0, false), held);
    EXPECT_FALSE(held->isVisible());
    EXPECT_EQ(liquid->getFreeCount(), liquidFree);
    EXPECT_TRUE(block(10, 10)->getSprites().contains(held));
}

}
}
