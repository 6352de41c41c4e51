/*
 * Checks how a block decodes its three words into base, back, front and liquid layers, and what
 * follows when those layers change: redraws, neighbour masks, liquid levels, collision shapes,
 * covered cells and placement. Tests fill chunk 0 or feed single cells, drain the redraw queue and
 * then read the blocks. Masks and levels depend on the surrounding cells, so they are valid only
 * after a refresh that follows the last change. Collision shapes are built later still, when the
 * zone runs a frame. Cell rows count downwards while world points count upwards, at 80 units a
 * cell.
 */
#include <gtest/gtest.h>

#include "render/WorldRenderer.h"
#include "support/ZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::BaseBlock;
using kelvor::BlockLayer;
using kelvor::test::BlockWords;

constexpr uint16_t kEarth = 3;
constexpr uint16_t kBrick = 131;
constexpr uint16_t kCrate = 153;
constexpr uint16_t kWorkbench = 130;
constexpr uint16_t kClock = 761;
constexpr uint16_t kPipe = 599;
constexpr uint16_t kWindow = 860;
constexpr uint16_t kSteamJetpack = 121;
constexpr uint16_t kWater = 190;
constexpr uint16_t kBackBrick = 10;

// Blocks of chunk 0 (cells 0..31 × 0..31), drawn once so that later changes redraw through the masks.
class BaseBlockTest : public kelvor::test::ZoneHarness {
protected:
    void SetUp() override
    {
        ZoneHarness::SetUp();
        // The view is centred on the middle of chunk 0, the chunk that these tests fill and read.
        lookAtBlock(16, 16);
    }

    // Fills chunk 0 with the given front codes around (10, 10); every other cell is empty.
    void layOut(const std::vector<std::pair<std::pair<int, int>, uint16_t>>& fronts)
    {
        fillChunk(0, [&](int32_t i) {
            // Cells are numbered row by row, 32 to a row, so index 330 is x 10, y 10. In chunk 0
            // these are also the zone's own coordinates.
            const int x = i % 32;
            const int y = i / 32;
            for (const auto& [cell, code] : fronts)
                if (cell.first == x && cell.second == y)
                    return front(code);
            return BlockWords{};
        });
        // Without this the blocks would still be dirty, and later changes would neither queue a
        // redraw nor find finished masks.
        drawQueued();
    }

    // The renderer redraws only the blocks in view; these tests read masks all over chunk 0, so every
    // block there is refreshed as a redraw does.
    void drawQueued()
    {
        kelvor::WorldRenderer* renderer = zone->getWorldRenderer();
        // The limit on frames makes a queue that never empties end in a failed check rather than a
        // hanging test.
        for (int frames = 0; frames < 1000 && !renderer->getRedrawQueue().empty(); ++frames)
            renderer->update(0.0f);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (BaseBlock* cell = block(x, y)) {
                    // The refresh is bracketed by the rendering flag, which is taken back at once
                    // so that the block does not go on counting as drawn.
                    cell->setRendering(true);
                    cell->refresh();
                    cell->setRendering(false);
                }
    }

    BaseBlock* block(int x, int y) { return zone->getBlock(x, y, false); }
};

TEST_F(BaseBlockTest, BlockWordsDecodeIntoEveryLayer)
{
    // The first word holds the base in bits 0-3, the liquid in 8-15 and its mod in 16-20. The
    // second and third hold a 16-bit code with a five-bit mod above it. In the first case 2 | 190
    // << 8 | 3 << 16 therefore gives base 2, liquid 190 and liquid mod 3.
    struct Case {
        BlockWords words;
        uint8_t base, liquid, liquidMod;
        uint16_t back;
        uint8_t backMod;
        uint16_t front;
        uint8_t frontMod;
        bool natural;
    };
    const Case cases[] = {
        {{2 | (kWater << 8) | (3 << 16), kBackBrick | (2 << 16), kEarth}, 2, kWater, 3, kBackBrick, 2, kEarth, 0, true},
        // Bit 20 of the third word marks a placed front and also counts as the front mod's top bit.
        {{0, 0, kBrick | 0x100000}, 0, 0, 0, 0, 0, kBrick, 16, false},
        {{0, 0, kBrick | (0xF << 16)}, 0, 0, 0, 0, 0, kBrick, 15, true},
        // Bits 4-7 of the first word and 21-31 of the second are not read.
        {{0xF2, kBackBrick | (1 << 21), 0}, 2, 0, 0, kBackBrick, 0, 0, 0, true},
        // The liquid mod is not clamped on decoding.
        {{kWater << 8 | (31 << 16), 0, 0}, 0, kWater, 31, 0, 0, 0, 0, true},
        // A word above 32 bits keeps its low bits; a negative one its two's complement.
        {{int64_t(1) << 40 | 2, -1, 0}, 2, 0, 0, 0xFFFF, 31, 0, 0, true},
        // Codes that no item has are kept as sent.
        {{0, 900, 0xFFFE}, 0, 0, 0, 900, 0, 0xFFFE, 0, true},
    };
    for (const Case& c : cases) {
        // Each case feeds the same cell again, so a field that decoding failed to overwrite would
        // keep the value of the case before.
        feedBlocks(5, 5, 1, 1, [&](int32_t) { return c.words; });
        const BaseBlock* b = block(5, 5);
        ASSERT_NE(b, nullptr);
        SCOPED_TRACE(b->toString());
        EXPECT_EQ(b->getBase(), c.base);
        EXPECT_EQ(b->getLiquid(), c.liquid);
        EXPECT_EQ(b->getLiquidMod(), c.liquidMod);
        EXPECT_EQ(b->getBackMod(), c.backMod);
        EXPECT_EQ(b->getFrontMod(), c.frontMod);
        EXPECT_EQ(b->isNatural(), c.natural);
        EXPECT_EQ(b->getBack(), c.back);
        EXPECT_EQ(b->getFront(), c.front);
    }
}

TEST_F(BaseBlockTest, ChangeVariantsShowTheItemTheirModSelects)
{
    constexpr uint16_t kLever = 150;
    const kelvor::Item* on = config->getItemByName("mechanical/lever-on");
    ASSERT_NE(on, nullptr);
    // Two levers side by side get mods 0 and 1: the one at (5, 5) keeps its own code, the one at
    // (6, 5) takes the code of the variant.
    feedBlocks(5, 5, 2, 1, [](int32_t i) { return front(kLever, uint8_t(i)); });
    EXPECT_EQ(block(5, 5)->getFront(), kLever);
    EXPECT_EQ(block(6, 5)->getFront(), on->code);
    EXPECT_EQ(block(6, 5)->getFrontItem(), on);
    drawQueued();
    // The code stored is now that of the variant, so the mod no longer picks among the lever's
    // looks and going back to 0 does not bring the first one back.
    block(6, 5)->setMod(BlockLayer::Front, 0);
    EXPECT_EQ(block(6, 5)->getFrontItem(), on) << "the shown variant has no variants of its own";
}

TEST_F(BaseBlockTest, DescribesItselfWithItsLayers)
{
    // Base 2, water with mod 2, an empty back and a placed brick. The brick's bit 20 shows up
    // twice in the text, as mod 16 and as the word "user".
    feedBlocks(4, 6, 1, 1, [](int32_t) { return BlockWords{2 | (kWater << 8) | (2 << 16), 0, kBrick | 0x100000}; });
    EXPECT_EQ(block(4, 6)->toString(),
        "<Block 4x6: Base 2:base/earth, Back 0:air:0, Front 131:building/brick:16:user, Liquid 190:liquid/water:2>");
}

TEST_F(BaseBlockTest, LiquidModsAreClampedByTheSettersOnly)
{
    layOut({});
    BaseBlock* b = block(3, 3);
    // The limit is 5 for both setters: 9 and 200 end up as 5, while 2 is kept. Decoding has no
    // such limit, so a level above 5 can still arrive from the words.
    b->setItemAndMod(BlockLayer::Liquid, kWater, 9);
    EXPECT_EQ(b->getLiquidMod(), 5);
    b->setMod(BlockLayer::Liquid, 200);
    EXPECT_EQ(b->getLiquidMod(), 5);
    b->setMod(BlockLayer::Liquid, 2);
    EXPECT_EQ(b->getLiquidMod(), 2);
}

TEST_F(BaseBlockTest, SettingTheCodeAlreadyThereRedrawsNothing)
{
    layOut({{{10, 10}, kEarth}});
    // This is a reference to the live queue, so the checks below see changes without asking for it
    // again.
    const auto& queue = zone->getWorldRenderer()->getRedrawQueue();
    // The counts below mean something only if nothing is left over from the layout.
    ASSERT_TRUE(queue.empty());
    block(10, 10)->setItem(BlockLayer::Front, kEarth);
    EXPECT_TRUE(queue.empty());
    block(10, 10)->setItem(BlockLayer::Front, kBrick);
    // The block and its eight neighbours.
    EXPECT_EQ(queue.size(), 9u);
    EXPECT_TRUE(queue.contains(block(10, 10)));
}

TEST_F(BaseBlockTest, DirtyBlocksChangeWithoutQueueingAndDrawTheirFinalStateOnce)
{
    // The cell is fed but not drawn, which leaves it dirty, the state in which setters are
    // expected to queue nothing.
    feedBlocks(8, 8, 1, 1, [](int32_t) { return front(kEarth); });
    BaseBlock* b = block(8, 8);
    ASSERT_TRUE(b->isDirty());
    const auto& queue = zone->getWorldRenderer()->getRedrawQueue();
    // Feeding may already have queued work, so the test compares with these sizes rather than with
    // zero.
    const size_t queuedByFeed = queue.size();
    const size_t physicsBefore = zone->getPhysicsQueueSize();
    b->setItem(BlockLayer::Front, kBrick);
    b->setItemAndMod(BlockLayer::Back, kBackBrick, 1);
    EXPECT_EQ(queue.size(), queuedByFeed);
    EXPECT_EQ(zone->getPhysicsQueueSize(), physicsBefore);
    // One pass draws the block with whatever its layers hold by now, here the brick, and clears
    // the dirty flag.
    drawQueued();
    EXPECT_FALSE(b->isDirty());
    EXPECT_EQ(b->getFront(), kBrick);
}

TEST_F(BaseBlockTest, FrontMasksJoinLikeItemsAndMissingNeighbours)
{
    // Rows count downwards, so (10, 9) is the cell above (10, 10) and (9, 11) the one below and to
    // its left. The earth at (31, 5) stands in the chunk's last column.
    layOut({{{10, 10}, kEarth}, {{11, 10}, kEarth}, {{10, 9}, kEarth}, {{9, 11}, kEarth}, {{31, 5}, kEarth}});
    // Up and right are earth, down-left too; the rest is air, which earth does not join.
    EXPECT_EQ(block(10, 10)->getFrontMask(), (1 << BaseBlock::UP) | (1 << BaseBlock::RIGHT) | (1 << BaseBlock::DOWN_LEFT));
    // At the chunk's right edge the next chunk is not loaded: missing neighbours count as joined and whole.
    const uint8_t rightSide = (1 << BaseBlock::RIGHT) | (1 << BaseBlock::UP_RIGHT) | (1 << BaseBlock::DOWN_RIGHT);
    EXPECT_EQ(block(31, 5)->getFrontMask(), rightSide);
    EXPECT_EQ(block(31, 5)->getWholeMask() & rightSide, rightSide);
    // The corner cell is empty and misses neighbours on two sides, which shows that the rule for
    // missing neighbours holds for air too.
    EXPECT_EQ(block(0, 0)->getFrontMask() & ((1 << BaseBlock::UP) | (1 << BaseBlock::LEFT)),
        (1 << BaseBlock::UP) | (1 << BaseBlock::LEFT));
}

TEST_F(BaseBlockTest, AWindowJoinsASteamItemOnItsRight)
{
    // Two windows, one with a steam item to its right and one with earth in the same place, so
    // that the second proves the join comes from the item and not from any filled cell.
    layOut({{{10, 10}, kWindow}, {{11, 10}, kSteamJetpack}, {{10, 20}, kWindow}, {{11, 20}, kEarth}});
    EXPECT_TRUE(block(10, 10)->getFrontMask() & (1 << BaseBlock::RIGHT));
    EXPECT_FALSE(block(10, 20)->getFrontMask() & (1 << BaseBlock::RIGHT));
}

TEST_F(BaseBlockTest, PipesDropDiagonalJoins)
{
    // A pipe surrounded by pipes except up-right: its up bit goes, as a diagonal pipe does not join there.
    std::vector<std::pair<std::pair<int, int>, uint16_t>> around;
    // The loop includes the centre, so it lays eight pipes in the three by three square and leaves
    // out the cell up and to the right.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (!(dx == 1 && dy == -1))
                around.push_back({{10 + dx, 10 + dy}, kPipe});
    // A pipe with only an up and an up-right pipe loses every join.
    around.push_back({{20, 20}, kPipe});
    around.push_back({{20, 19}, kPipe});
    around.push_back({{21, 19}, kPipe});
    layOut(around);
    // Seven neighbours are pipes, yet six bits remain: the up-right cell is empty, and the up bit
    // is dropped although a pipe stands there.
    EXPECT_EQ(block(10, 10)->getFrontMask(), 0xFF & ~(1 << BaseBlock::UP) & ~(1 << BaseBlock::UP_RIGHT));
    EXPECT_EQ(block(20, 20)->getFrontMask(), 0);
}

TEST_F(BaseBlockTest, LiquidLevelsHoldTheFourNeighboursNibbles)
{
    fillChunk(0, [](int32_t i) {
        const int x = i % 32;
        const int y = i / 32;
        auto water = [](int mod) { return BlockWords{(kWater << 8) | (mod << 16), 0, 0}; };
        if (x == 10 && y == 10)
            return water(3);
        if (x == 10 && y == 9)
            return water(1);
        if (x == 11 && y == 10)
            return water(2);
        if (x == 10 && y == 11)
            return water(4);
        // 21 is 10101 in binary. Its low four bits make 5, the value expected in the left nibble;
        // without the masking the fifth bit would spill out of its field.
        if (x == 9 && y == 10)
            return water(21);
        return BlockWords{};
    });
    drawQueued();
    // Up in bits 0-3, right 4-7, down 8-11, left 12-15; a neighbour's mod keeps its low four bits.
    EXPECT_EQ(block(10, 10)->getLiquidLevels(), 1 | (2 << 4) | (4 << 8) | (5 << 12));
    EXPECT_EQ(block(12, 12)->getLiquidLevels(), 0) << "a cell without liquid has no levels";
}

TEST_F(BaseBlockTest, CollisionShapesFollowTheFrontItem)
{
    // A ladder names no shape.
    constexpr uint16_t kLadder = 151;
    layOut({{{10, 10}, kCrate}, {{12, 10}, kLadder}});
    // Shapes are not made while drawing; they wait in the physics queue until the zone runs a
    // frame.
    frame();
    BaseBlock* crate = block(10, 10);
    ASSERT_NE(crate->getPhysical(), nullptr);
    ASSERT_EQ(crate->getPhysical()->getShapes().size(), 1u);
    kelvor::ChipmunkShape* shape = crate->getPhysical()->getShapes()[0];
    EXPECT_EQ(shape->getFilter().categories, BaseBlock::kCollisionBits);
    // Chipmunk never collides two shapes of the same non-zero group. With the zone as their group,
    // blocks do not collide with one another.
    EXPECT_EQ(shape->getFilter().group, cpGroup(zone));
    EXPECT_EQ(shape->getOwner(), crate);
    // Chipmunk keeps a cached bounding box, so it is recomputed before being read.
    cpShapeCacheBB(shape->getShape());
    const cpBB box = cpShapeGetBB(shape->getShape());
    // Column 10 starts at 10 × 80 = 800, and the top of row 10 lies at -800 because world points
    // count upwards.
    EXPECT_NEAR(box.l, 800, 1e-3);
    EXPECT_NEAR(box.t, -800, 1e-3);
    EXPECT_EQ(block(12, 10)->getPhysical(), nullptr);

    crate->setItem(BlockLayer::Front, 0);
    // Removing a shape waits for the frame just as adding one does.
    frame();
    EXPECT_EQ(crate->getPhysical(), nullptr);
    EXPECT_FALSE(zone->getSpace()->getChildren().contains(shape));
}

TEST_F(BaseBlockTest, PolygonalFrontsTakeTheirOutlineFromTheConfiguration)
{
    constexpr uint16_t kRamp = 152;
    layOut({{{10, 10}, kRamp}});
    frame();
    const kelvor::Physical* physical = block(10, 10)->getPhysical();
    ASSERT_NE(physical, nullptr);
    ASSERT_EQ(physical->getShapes().size(), 1u);
    cpShape* shape = physical->getShapes()[0]->getShape();
    // Three corners show that the outline was taken from the configuration; a plain box would have
    // four.
    EXPECT_EQ(cpPolyShapeGetCount(shape), 3);
    cpShapeCacheBB(shape);
    // The outline (0, 0), (100, 0), (100, 100) in hundredths of a block, from the cell's bottom-left corner.
    const cpBB box = cpShapeGetBB(shape);
    EXPECT_NEAR(box.l, 800, 1e-3);
    EXPECT_NEAR(box.b, -880, 1e-3);
    EXPECT_NEAR(box.r, 880, 1e-3);
    EXPECT_NEAR(box.t, -800, 1e-3);
}

TEST_F(BaseBlockTest, APolygonalFrontTurnsClockwiseByItsRotationModOrMirrorsWithoutTurning)
{
    constexpr uint16_t kRamp = 152;
    kelvor::Item* ramp = config->getItem(kRamp);
    ASSERT_NE(ramp, nullptr);
    // The configured item itself is altered, and this happens before the layout so that the first
    // shape is already built under the rotation rule.
    ramp->mod = kelvor::ItemMod::Rotation;
    layOut({{{10, 10}, kRamp}});
    frame();
    // The ramp's right angle lies in its cell's bottom-right corner when unturned.
    const ax::Vec2 bottomRight(30, -30), bottomLeft(-30, -30), topLeft(-30, 30);
    // Each step of the mod is a quarter turn clockwise: 1 moves the right angle from bottom right
    // to bottom left, 2 to top left, and 4 completes the circle. The mirrored ramp has it at
    // bottom left.
    struct Case {
        uint8_t mod;
        bool mirrored;
        ax::Vec2 rightAngle;
    } cases[] = {
        {0, false, bottomRight}, {1, false, bottomLeft}, {2, false, topLeft}, {4, false, bottomRight},
        {4, true, bottomLeft},
    };
    const ax::Vec2 centre = kelvor::WorldZone::blockToPoint(10, 10);
    const cpShapeFilter all = {CP_NO_GROUP, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES};
    auto solidAt = [&](const ax::Vec2& offset) {
        const ax::Vec2 point = centre + offset;
        // With a distance of 0 the query finds a shape only if the point lies within it, and the
        // filter accepts all categories so that nothing is hidden from it.
        cpShape* found = cpSpacePointQueryNearest(zone->getSpace()->getSpace(), cpv(point.x, point.y), 0.0, all, nullptr);
        return found != nullptr;
    };
    for (const Case& c : cases) {
        ramp->isMirrored = c.mirrored;
        block(10, 10)->setMod(BlockLayer::Front, c.mod);
        frame();
        SCOPED_TRACE(testing::Message() << "mod " << int(c.mod) << (c.mirrored ? ", mirrored" : ""));
        EXPECT_TRUE(solidAt(c.rightAngle));
        // Negating the offset gives the opposite corner, which must be empty. This tells a turned
        // triangle from a shape that fills the whole cell.
        EXPECT_FALSE(solidAt(-c.rightAngle));
    }
}

TEST_F(BaseBlockTest, MultiCellItemsCoverCellsUpAndToTheRight)
{
    layOut({{{10, 10}, kWorkbench}, {{20, 10}, kClock}});
    struct Case {
        int x, y;
        bool covered;
    };
    // The workbench is two cells wide and one high, counted from its own cell at the bottom left:
    // (11, 10) belongs to it, while (12, 10) and the row above do not.
    const Case workbench[] = {{10, 10, true}, {11, 10, true}, {12, 10, false}, {10, 9, false}, {9, 10, false}};
    for (const Case& c : workbench)
        EXPECT_EQ(block(10, 10)->coversPoint(BlockLayer::Front, c.x, c.y, false), c.covered) << c.x << "," << c.y;
    // The clock is two wide and three high, so from (20, 10) it reaches up to row 8 and right to
    // column 21.
    const Case clock[] = {{21, 8, true}, {20, 7, false}, {22, 10, false}};
    for (const Case& c : clock)
        EXPECT_EQ(block(20, 10)->coversPoint(BlockLayer::Front, c.x, c.y, false), c.covered) << c.x << "," << c.y;
    EXPECT_FALSE(block(10, 10)->coversPoint(BlockLayer::Back, 10, 10, true)) << "an empty layer covers nothing";
    // The search goes the other way, from a covered cell back to the block that holds the item, as
    // the covered cells are themselves empty.
    EXPECT_EQ(zone->findCoveringBlock(21, 8, BlockLayer::Front, false), block(20, 10));
    EXPECT_EQ(zone->findCoveringBlock(11, 10, BlockLayer::Front, false), block(10, 10));
    EXPECT_EQ(zone->findCoveringBlock(13, 10, BlockLayer::Front, false), nullptr);
}

TEST_F(BaseBlockTest, PlacementRespectsTheFrontAndBackLayers)
{
    layOut({{{10, 10}, kBrick}});
    const kelvor::Item* brick = config->getItem(kBrick);
    const kelvor::Item* backBrick = config->getItem(kBackBrick);
    EXPECT_FALSE(block(10, 10)->canPlaceItem(brick));
    EXPECT_TRUE(block(11, 10)->canPlaceItem(brick));
    // The two layers are judged apart: the brick in front does not keep a back brick from being
    // placed behind it.
    EXPECT_TRUE(block(10, 10)->canPlaceItem(backBrick));
    // Filling the back layer is what turns the answer for the back brick to no, while the front of
    // this cell stays free.
    block(11, 10)->setItem(BlockLayer::Back, kBackBrick);
    EXPECT_FALSE(block(11, 10)->canPlaceItem(backBrick));
}

}
