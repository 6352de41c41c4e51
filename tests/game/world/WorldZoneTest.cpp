/*
 * Drives a WorldZone through a harness and checks what it exposes: blocks and chunks, recorded
 * outgoing messages, log lines, ambience, entities and the physics space. The fixture supplies a
 * configured zone of 256 × 128 blocks in chunks of 32 × 32, and tests that need another geometry
 * configure it again, most of them leaving first and entering afterwards. A typical test points
 * the view at a block, feeds chunks, advances a controllable clock and runs frames. The order
 * matters: the world runs only once the chunks in view are filled, and a block's collision shape
 * appears a frame after the block is drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "render/SceneRenderer.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "support/LogCapture.h"
#include "support/ZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/BlockPayload.h"
#include "world/Entity.h"
#include "world/GameConfig.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldChunk.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::BaseBlock;
using kelvor::WorldChunk;
using kelvor::WorldZone;
using kelvor::test::BlockWords;

// Ids by which the tests pick messages out of the recording sink. Both messages carry a list of
// chunk indexes as their first argument, which indexesOf reads.
constexpr uint8_t kRequestChunks = 16;
constexpr uint8_t kReleasedChunks = 25;
// Item codes for block fronts and meta blocks. Crates serve where a test needs collision shapes,
// the teleporter where a meta block must bring a force field, and bricks as a plain item without a
// field.
constexpr uint16_t kCrate = 153;
constexpr uint16_t kTeleporter = 890;
constexpr uint16_t kBrick = 131;

// Collects the chunk indexes of a message into a set, so comparisons ignore their order.
// Duplicates vanish too: a chunk listed twice would go unnoticed by the tests that use this.
std::set<int64_t> indexesOf(const kelvor::test::RecordingMessageSink::Message& message)
{
    std::set<int64_t> indexes;
    for (const ax::Value& index : message.arguments.at(0).asValueVector())
        indexes.insert(index.asInt64());
    return indexes;
}

// Counts one custom event and keeps the integer its user data points to.
class EventCounter {
public:
    // The listener captures this, so a counter must stay where it was built and must not outlive
    // its dispatcher. The priority is 1 because the engine reserves 0 for listeners bound to the
    // scene graph.
    EventCounter(ax::EventDispatcher* dispatcher, const char* name) : dispatcher(dispatcher)
    {
        // The value is copied out during the dispatch, so a test can read it after the sender's
        // integer is gone. An event without user data still counts but leaves lastValue as it was.
        listener = ax::EventListenerCustom::create(name, [this](ax::EventCustom* event) {
            ++count;
            if (event->getUserData())
                lastValue = *static_cast<int32_t*>(event->getUserData());
        });
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
    }
    // Removing the listener here keeps later events from calling a lambda whose counter no longer
    // exists.
    ~EventCounter() { dispatcher->removeEventListener(listener); }

    int count = 0;
    // Stays -1 until an event with user data arrives. Later events overwrite it, so it tells about
    // the last one only.
    int32_t lastValue = -1;

private:
    ax::EventDispatcher* dispatcher;
    ax::EventListenerCustom* listener;
};

// Adds nothing to the harness; it gives these tests a suite name of their own. Tests that need a
// different game section derive another fixture, as further down.
class WorldZoneTest : public kelvor::test::ZoneHarness {};

// A block is 80 points wide and high. Points grow upwards and rows grow downwards, so the y
// coordinate changes sign in both directions of the conversion.
TEST_F(WorldZoneTest, PointsAndBlocksConvertWithYGrowingDownwards)
{
    struct Case {
        ax::Vec2 point;
        ax::Vec2 block;
    };
    // The conversion must round down and not towards zero. Point (-1, 1) gives -1/80 on both axes,
    // which truncation would turn into block (0, 0) inside the zone; rounding down gives (-1, -1).
    // Point (160, -81) gives 2 and 81/80, so block (2, 1).
    const Case cases[] = {{{0, 0}, {0, 0}}, {{-1, 1}, {-1, -1}}, {{79.9f, -0.1f}, {0, 0}}, {{80, -80}, {1, 1}},
        {{160, -81}, {2, 1}}};
    for (const Case& c : cases)
        EXPECT_EQ(WorldZone::pointToBlock(c.point), c.block) << c.point.x << "," << c.point.y;
    // The way back yields the centre of a block, not its corner: block (3, 2) lies at 3 × 80 + 40
    // = 280 and -(2 × 80 + 40) = -200.
    EXPECT_EQ(WorldZone::blockToPoint(0, 0), ax::Vec2(40, -40));
    EXPECT_EQ(WorldZone::blockToPoint(3, 2), ax::Vec2(280, -200));
}

TEST_F(WorldZoneTest, ConfigurationReadsTheZoneSection)
{
    EXPECT_EQ(zone->getZoneName(), "Harness Zone");
    EXPECT_EQ(zone->getChunksAcross(), 8);
    EXPECT_EQ(zone->getChunksDown(), 4);
    // 256 / 32 = 8 chunks across and 128 / 32 = 4 down make 32. Chunk indexes run row by row, so
    // the chunk in column c and row r has index c + 8 × r, a sum many tests below spell out.
    EXPECT_EQ(zone->getChunkCount(), 32);
    EXPECT_EQ(zone->getBlocksPerChunk(), 1024);
    // The positions count from zero: in the id z0123abcd99 the characters 2 to 9 are 123abcd9,
    // read as a hexadecimal number.
    EXPECT_EQ(zone->getSeed(), 0x123abcd9) << "characters 2 to 9 of the id";
    EXPECT_EQ(zone->getSurfaceHeight(3), 23);
    // The zone's columns are 0 to 255, so 256 is the first one outside, and -1 is the answer for a
    // column without a surface.
    EXPECT_EQ(zone->getSurfaceHeight(256), -1);
    EXPECT_EQ(zone->getLowestSurface(), 20);
    EXPECT_EQ(zone->getHighestSurface(), 26);
    EXPECT_EQ(zone->getSpace()->getGravity().y, -1200);
    EXPECT_EQ(kelvor::ChipmunkSpace::getCurrent(), zone->getSpace());
    EXPECT_EQ(zone->getState(), WorldZone::ACTIVE);
}

TEST_F(WorldZoneTest, IdentityDefaultsAndBiomes)
{
    struct Case {
        const char* id;
        const char* biome;
        int64_t seed;
        uint8_t biomeValue;
        double gravity;
    };
    // The seed is read from the id's hexadecimal digits and stops at the first other character:
    // zz12g45678xx yields 12g45678, of which only 0x12 counts. An id that is too short, or whose
    // third character is no such digit, gives 0. An empty biome has a value of its own, while an
    // unknown name gets the same value as temperate.
    const Case cases[] = {
        {"short", "temperate", 0, 0, -1200},
        {"zz12g45678xx", "space", 0x12, 7, -640},
        {"zzq2345678xx", "hell", 0, 1, -1200},
        {"", "", 0, 5, -1200},
        {"", "volcano", 0, 0, -1200},
    };
    for (const Case& c : cases) {
        // Each round leaves the zone before configuring it and enters it at the end, so the next
        // round, and the seeded section after the loop, start from an entered zone.
        zone->leave();
        ax::ValueMap section = zoneSection(64, 64, 32, 32);
        section["id"] = ax::Value(c.id);
        section["biome"] = ax::Value(c.biome);
        ASSERT_TRUE(zone->configure(section));
        EXPECT_EQ(zone->getSeed(), c.seed) << c.id;
        EXPECT_EQ(zone->getBiome(), c.biomeValue) << c.biome;
        EXPECT_EQ(zone->getSpace()->getGravity().y, c.gravity) << c.biome;
        zone->enter();
    }
    ax::ValueMap seeded = zoneSection(64, 64, 32, 32);
    // A seed given in the section is used as it stands, negative values included, and is not
    // derived from the id.
    seeded["seed"] = ax::Value(int64_t(-5));
    zone->leave();
    ASSERT_TRUE(zone->configure(seeded));
    EXPECT_EQ(zone->getSeed(), -5);
}

// Every case must be refused before anything is stored. The width and the chunk width are read
// back after each refusal to show that the fixture's geometry of 256 blocks and 32-block chunks is
// still in place.
TEST_F(WorldZoneTest, UnusableGeometryIsRefusedAndLeavesTheZoneAsItWas)
{
    auto list = [](ax::Value a, ax::Value b) { return ax::Value(ax::ValueVector{std::move(a), std::move(b)}); };
    struct Case {
        const char* what;
        const char* key;
        ax::Value value;
    };
    // Each case spoils one key of an otherwise usable section. The empty values do not remove the
    // key; they leave it present with no content.
    const Case cases[] = {
        {"no size", "size", ax::Value()},
        {"one side", "size", ax::Value(ax::ValueVector{ax::Value(64)})},
        {"zero width", "size", list(ax::Value(0), ax::Value(64))},
        {"negative height", "size", list(ax::Value(64), ax::Value(-1))},
        {"side past 16 bits", "size", list(ax::Value(70000), ax::Value(64))},
        {"text side", "size", list(ax::Value("64"), ax::Value(64))},
        {"zero chunk width", "chunk_size", list(ax::Value(0), ax::Value(32))},
        {"no chunk size", "chunk_size", ax::Value()},
        {"huge chunks", "chunk_size", list(ax::Value(1000), ax::Value(1000))},
        {"too many chunks", "chunk_size", list(ax::Value(1), ax::Value(1))},
    };
    for (const Case& c : cases) {
        ax::ValueMap section = zoneSection(256, 128, 32, 32);
        // This case needs a large zone besides its tiny chunks: 32767 × 32767 chunks of one block
        // are over a billion, although each side alone still fits 16 bits. The text is wrapped in
        // std::string because comparing two const char pointers would compare addresses.
        if (c.what == std::string("too many chunks"))
            section["size"] = list(ax::Value(32767), ax::Value(32767));
        section[c.key] = c.value;
        EXPECT_FALSE(zone->configure(section)) << c.what;
        EXPECT_EQ(zone->getWidth(), 256) << c.what;
        EXPECT_EQ(zone->getChunkWidth(), 32) << c.what;
    }
}

TEST_F(WorldZoneTest, WidthsThatAreNoMultipleOfTheChunkWidthGetTheirOwnLastChunk)
{
    zone->leave();
    // 250 / 32 and 100 / 32 are rounded up to 8 and 4. Rounded down, the zone would count 7 chunks
    // across, and both block (249, 0), at 7 + 0 × 7, and block (0, 32), at 0 + 1 × 7, would land
    // in chunk 7.
    ASSERT_TRUE(zone->configure(zoneSection(250, 100, 32, 32)));
    zone->enter();
    EXPECT_EQ(zone->getChunksAcross(), 8);
    EXPECT_EQ(zone->getChunksDown(), 4);
    BaseBlock* lastColumn = zone->getBlock(249, 0, true);
    BaseBlock* nextRow = zone->getBlock(0, 32, true);
    ASSERT_NE(lastColumn, nullptr);
    ASSERT_NE(nextRow, nullptr);
    EXPECT_NE(lastColumn, nextRow);
    EXPECT_EQ(lastColumn->getX(), 249);
    EXPECT_EQ(nextRow->getY(), 32);
    EXPECT_EQ(zone->getLoadedChunks().size(), 2u);
    // Column 250 lies within the area of the last chunk, which spans columns 224 to 255, but
    // outside the zone. The zone's own size decides, even when creating is allowed.
    EXPECT_EQ(zone->getBlock(250, 0, true), nullptr);
    EXPECT_EQ(zone->getBlock(0, 100, true), nullptr);
}

TEST_F(WorldZoneTest, NeighboursAreTheLoadedBlocksAroundACellAtEveryEdge)
{
    // The last column of chunks reaches past the zone's width, and one chunk stays unloaded.
    zone->leave();
    // 70 / 32 rounds up to 3, so there are nine chunks. The last column of chunks starts at 64 and
    // has only six zone columns. The loops below load all chunks but the middle one, which leaves
    // eight.
    ASSERT_TRUE(zone->configure(zoneSection(70, 70, 32, 32)));
    zone->enter();
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 70; ++x)
            if (x / 32 != 1 || y / 32 != 1)
                zone->getBlock(x, y, true);
    int32_t mismatches = 0;
    // The range starts one cell before the zone and ends one cell past it, because a cell outside
    // can still have neighbours inside. The single lookup that loads nothing serves as the
    // reference for all eight directions.
    for (int32_t y = -1; y <= 70; ++y) {
        for (int32_t x = -1; x <= 70; ++x) {
            const std::array<BaseBlock*, 8> neighbours = zone->getNeighbourBlocks(x, y);
            for (size_t i = 0; i < neighbours.size(); ++i) {
                BaseBlock* expected = zone->getBlock(
                    x + BaseBlock::kNeighbourOffsets[i][0], y + BaseBlock::kNeighbourOffsets[i][1], false);
                // The count goes up for every mismatch, but only the first five are reported one
                // by one, so a systematic error does not flood the output.
                if (neighbours[i] != expected && ++mismatches <= 5)
                    ADD_FAILURE() << "neighbour " << i << " of (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The cell down and to the right is (32, 32), the first cell of the chunk left out; the one up
    // and to the left is (30, 30) in chunk 0.
    EXPECT_EQ(zone->getNeighbourBlocks(31, 31)[BaseBlock::DOWN_RIGHT], nullptr);
    EXPECT_NE(zone->getNeighbourBlocks(31, 31)[BaseBlock::UP_LEFT], nullptr);
    EXPECT_EQ(zone->getLoadedChunks().size(), 8u) << "looking at neighbours loads nothing";
}

TEST_F(WorldZoneTest, DepthSpritesKeepTheirDepthWithoutAFrame)
{
    zone->leave();
    ax::ValueMap section = zoneSection(64, 64, 32, 32);
    ax::ValueMap depth;
    // Each entry is a pair of depth and frame name. An unknown frame keeps its entry with a null
    // frame, so whoever reads the list must check the second part before using it. A material
    // without a list gives a null pointer instead of an empty list.
    depth["rock"] = ax::Value(ax::ValueVector{ax::Value(ax::ValueVector{ax::Value(0.25), ax::Value("no-such-frame")}),
        ax::Value(ax::ValueVector{ax::Value(1)})});
    section["depth"] = ax::Value(std::move(depth));
    ASSERT_TRUE(zone->configure(section));
    const auto* sprites = zone->getDepthSprites("rock");
    ASSERT_NE(sprites, nullptr);
    ASSERT_EQ(sprites->size(), 1u) << "an entry without a frame name is left out";
    EXPECT_EQ((*sprites)[0].first, 0.25);
    EXPECT_EQ((*sprites)[0].second, nullptr);
    EXPECT_EQ(zone->getDepthSprites("sand"), nullptr);
}

// These lookups must answer from loaded chunks alone. The count at the end would exceed one if any
// of them had pulled a chunk from the pool.
TEST_F(WorldZoneTest, BlockLookupsByPointAndRectangleLoadNothing)
{
    fillChunk(0);
    // 85 / 80 falls in column 1 and 170 / 80 in row 2.
    EXPECT_EQ(zone->getBlockAtPoint(ax::Vec2(85, -170)), zone->getBlock(1, 2, false));
    EXPECT_EQ(zone->getBlockAtPoint(ax::Vec2(85, 10)), nullptr) << "above the zone";
    // A coordinate far beyond the range of an integer has to give null like any other point
    // outside the zone.
    EXPECT_EQ(zone->getBlockAtPoint(ax::Vec2(1e30f, -10)), nullptr);
    EXPECT_EQ(zone->getBlockAtPoint(ax::Vec2(40 * 80, -40)), nullptr) << "chunk 1 is not loaded";
    // Both ends are inclusive: a rectangle 2 wide and 1 high covers 3 × 2 cells.
    EXPECT_EQ(zone->getBlocksInRect(ax::Rect(4, 4, 2, 1)).size(), 6u);
    // Clamped to the zone, and only loaded chunks count.
    EXPECT_EQ(zone->getBlocksInRect(ax::Rect(-10, -10, 12, 12)).size(), 9u);
    // Columns 30 to 34 of row 0 are asked for, but 32 and up belong to chunk 1, which is not
    // loaded, so only 30 and 31 are found.
    EXPECT_EQ(zone->getBlocksInRect(ax::Rect(30, 0, 4, 0)).size(), 2u);
    EXPECT_TRUE(zone->getBlocksInRect(ax::Rect(-20, -20, 5, 5)).empty());
    // The caller's list is refilled, never appended to, also when the rectangle misses the zone.
    std::vector<kelvor::BaseBlock*> blocks;
    zone->getBlocksInRect(ax::Rect(4, 4, 2, 1), blocks);
    EXPECT_EQ(blocks, zone->getBlocksInRect(ax::Rect(4, 4, 2, 1)));
    zone->getBlocksInRect(ax::Rect(30, 0, 4, 0), blocks);
    EXPECT_EQ(blocks.size(), 2u);
    zone->getBlocksInRect(ax::Rect(-20, -20, 5, 5), blocks);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(zone->getLoadedChunks().size(), 1u);
}

TEST_F(WorldZoneTest, ShortSurfaceAndExploredListsArePadded)
{
    zone->leave();
    ax::ValueMap section = zoneSection(64, 64, 32, 32);
    // The two lists are padded differently: the surface repeats its last value, so columns 1 to 63
    // are all at 9, while chunks missing from the explored list count as unexplored. The zone has
    // 2 × 2 chunks, which makes index 4 lie outside it, and asking for that is answered with false
    // too.
    section["surface"] = ax::Value(ax::ValueVector{ax::Value(7), ax::Value(9)});
    section["chunks_explored"] = ax::Value(ax::ValueVector{ax::Value(true)});
    ASSERT_TRUE(zone->configure(section));
    EXPECT_EQ(zone->getSurfaceHeight(1), 9);
    EXPECT_EQ(zone->getSurfaceHeight(63), 9);
    EXPECT_TRUE(zone->isChunkExplored(0));
    EXPECT_FALSE(zone->isChunkExplored(3));
    EXPECT_FALSE(zone->isChunkExplored(4));
}

// The pool is filled when the zone is configured, and loading a chunk moves it from the pool to
// the loaded list without creating anything. Sixty is more than the 32 chunks of this zone, so a
// full load still leaves some over.
TEST_F(WorldZoneTest, ChunksComeFromThePoolOfSixty)
{
    EXPECT_EQ(zone->getPool().size(), 60u);
    EXPECT_EQ(WorldChunk::getLiveCount(), 60);
    EXPECT_EQ(BaseBlock::getLiveCount(), 60 * 1024);
    EXPECT_EQ(zone->getBlock(-1, 0, true), nullptr);
    EXPECT_EQ(zone->getBlock(256, 0, true), nullptr);
    EXPECT_EQ(zone->getBlock(40, 40, false), nullptr) << "lookups without the create flag load nothing";
    BaseBlock* block = zone->getBlock(40, 40, true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getX(), 40);
    EXPECT_EQ(block->getY(), 40);
    EXPECT_EQ(zone->getPool().size(), 59u);
    EXPECT_EQ(zone->getLoadedChunks().size(), 1u);
    // Block (40, 40) lies in chunk column 40 / 32 = 1 and chunk row 1.
    EXPECT_EQ(zone->getLoadedChunks()[0]->getIndex(), 1 + 8);
    EXPECT_EQ(WorldChunk::getLiveCount(), 60) << "no chunk is allocated while the pool has one";
    EXPECT_EQ(zone->getBlock(40, 40, false), block);
}

// A chunk is unloaded only if it is both far from the view and old enough. Six seconds are old
// enough here and zero are not, and at most two chunks go per call.
TEST_F(WorldZoneTest, CleanupUnloadsOldFarChunksTwoPerCall)
{
    lookAtBlock(16, 16);
    // Chunks 7, 15, 23 and 31 form the zone's last column, far from the view at (16, 16). Three of
    // them are loaded six seconds before the fourth and before chunk 0.
    fillChunk(7);
    fillChunk(15);
    fillChunk(31);
    advance(6.0);
    fillChunk(0);
    fillChunk(23);
    EXPECT_EQ(zone->getLoadedChunks().size(), 5u);
    zone->cleanupChunks();
    EXPECT_EQ(zone->getLoadedChunks().size(), 3u);
    zone->cleanupChunks();
    EXPECT_EQ(zone->getLoadedChunks().size(), 2u);
    zone->cleanupChunks();
    EXPECT_EQ(zone->getLoadedChunks().size(), 2u) << "chunk 23 is only 0 s old, chunk 0 is near";
    EXPECT_EQ(zone->getReleasedIndexes(), (std::vector<int32_t>{7, 15, 31}));
    EXPECT_EQ(zone->getPool().size(), 58u);
    EXPECT_EQ(zone->getChunk(7), nullptr);
    EXPECT_TRUE(zone->getBlock(7 * 32, 0, false) == nullptr);
    // Chunk 23 has now reached the age as well and goes. Chunk 0 is just as old and stays, because
    // the view lies in it.
    advance(6.0);
    zone->cleanupChunks();
    EXPECT_EQ(zone->getLoadedChunks().size(), 1u);
    EXPECT_EQ(zone->getLoadedChunks()[0]->getIndex(), 0);
}

TEST_F(WorldZoneTest, ReusedChunksKeepTheirBlocksButMoveThem)
{
    lookAtBlock(16, 16);
    fillChunk(31, [](int32_t) { return front(kBrick); });
    advance(6.0);
    zone->cleanupChunks();
    ASSERT_EQ(zone->getChunk(31), nullptr);
    const int64_t live = BaseBlock::getLiveCount();
    // Chunk 30 is column 6 of row 3 (6 + 3 × 8), so its cell 5 is block (197, 96). A reused chunk
    // must answer with these coordinates and the newly fed words, not with the bricks and the
    // place of chunk 31.
    fillChunk(30, [](int32_t i) { return i == 5 ? front(kCrate) : BlockWords{}; });
    EXPECT_EQ(BaseBlock::getLiveCount(), live);
    BaseBlock* block = zone->getBlock(6 * 32 + 5, 3 * 32, false);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getFront(), kCrate);
    EXPECT_EQ(block->getX(), 6 * 32 + 5);
}

// A chunk counts as loaded as soon as one of its blocks arrives, but as filled only once all its
// rows have. Waiting and requests go by the second, which is why getChunk finds chunk 19 here
// while the world still waits for it.
TEST_F(WorldZoneTest, AChunkFilledOnlyInPartIsStillMissingAndAskedForAgain)
{
    lookAtBlock(100, 60);
    for (int32_t index : {2 + 8, 3 + 8, 2 + 16})
        fillChunk(index);
    // The top half of chunk 19 arrives; its lower half would show whatever its pooled blocks last held.
    feedBlocks(96, 64, 32, 16, nullptr);
    EXPECT_NE(zone->getChunk(3 + 16), nullptr);
    frame();
    EXPECT_TRUE(zone->isWaitingForChunks());
    ASSERT_EQ(sink.withId(kRequestChunks).size(), 1u);
    EXPECT_EQ(indexesOf(sink.withId(kRequestChunks)[0]), (std::set<int64_t>{3 + 16}));
    feedBlocks(96, 80, 32, 8, nullptr);
    EXPECT_EQ(zone->getPendingRequests().count(3 + 16), 1u) << "a part does not answer the request";
    advance(10.0);
    frame();
    EXPECT_EQ(sink.withId(kRequestChunks).size(), 2u) << "asked again once the request timed out";

    // Chunk 19 covers rows 64 to 95, and the three parts bring 16 + 8 + 8 = 32 of them. Rows
    // received before the request timed out still count, so the last part completes the chunk
    // without the first two being sent again.
    feedBlocks(96, 88, 32, 8, nullptr);
    EXPECT_TRUE(zone->getPendingRequests().empty());
    frame();
    frame();
    EXPECT_FALSE(zone->isWaitingForChunks());
}

TEST_F(WorldZoneTest, ChunksInViewAreRequestedEveryHalfSecondAndHoldTheWorld)
{
    lookAtBlock(100, 60);
    frame();
    auto requests = sink.withId(kRequestChunks);
    ASSERT_EQ(requests.size(), 1u);
    // The view spans blocks 90..109 and 55..65: chunks 2 and 3 across, row 1 and 2.
    EXPECT_EQ(indexesOf(requests[0]), (std::set<int64_t>{2 + 8, 3 + 8, 2 + 16, 3 + 16}));
    EXPECT_TRUE(zone->isWaitingForChunks());
    EXPECT_TRUE(zone->getSceneRenderer()->isLoadingIndicatorShown());
    advance(0.4);
    frame();
    EXPECT_EQ(sink.withId(kRequestChunks).size(), 1u);
    // 0.6 seconds have gone by, so the request interval is over. That there is still one message
    // is due to the chunks being pending, not to the interval.
    advance(0.2);
    frame();
    EXPECT_EQ(sink.withId(kRequestChunks).size(), 1u) << "pending requests are not asked again";

    // Two chunks arrive; the two others are asked for again once ten seconds have passed.
    fillChunk(2 + 8);
    fillChunk(3 + 8);
    EXPECT_EQ(zone->getPendingRequests().size(), 2u);
    // The advances add up to 0.4 + 0.2 + 9.5 = 10.1 seconds since the request. Only the two chunks
    // that never arrived are given up and asked for anew.
    advance(9.5);
    frame();
    EXPECT_EQ(sink.withId(kRequestChunks).size(), 2u);
    EXPECT_TRUE(capture.contains("[WorldZone] Giving up on waiting for pending chunks 18, 19"));
    EXPECT_EQ(indexesOf(sink.withId(kRequestChunks).back()), (std::set<int64_t>{2 + 16, 3 + 16}));
}

TEST_F(WorldZoneTest, WhenTheViewIsLoadedTheWorldRunsAndPrefetchesAround)
{
    lookAtBlock(100, 60);
    frame();
    fillChunk(2 + 8);
    fillChunk(3 + 8);
    fillChunk(2 + 16);
    fillChunk(3 + 16);
    // The half second lets the request interval pass, so the missing second message below shows
    // that this frame itself asks for nothing and not that it came too soon.
    advance(0.5);
    frame();
    EXPECT_FALSE(zone->isWaitingForChunks());
    EXPECT_FALSE(zone->isSpinnerShown());
    EXPECT_EQ(sink.withId(kRequestChunks).size(), 1u) << "the frame that finds the view complete asks nothing";
    advance(0.5);
    frame();
    auto requests = sink.withId(kRequestChunks);
    ASSERT_EQ(requests.size(), 2u);
    // 20 blocks around the view (columns 70 to 130, rows 35 to 85). Chunk-sized steps from column 70 stop
    // at 102; the margin's last column and row are asked for too, so that no chunk it covers is skipped,
    // and column 130 reaches into chunk column 4.
    EXPECT_EQ(indexesOf(requests[1]), (std::set<int64_t>{4 + 8, 4 + 16}));
    EXPECT_FALSE(zone->isWaitingForChunks()) << "prefetching never holds the world";
    EXPECT_FALSE(zone->getSceneRenderer()->isLoadingIndicatorShown());
}

// Unloaded indexes gather in a list that a frame sends as one message and then empties. The first
// report goes out at once; later ones wait until two thirds of a second have passed since the
// last.
TEST_F(WorldZoneTest, ReleasedChunksAreReportedAtMostEveryTwoThirdsOfASecond)
{
    lookAtBlock(16, 16);
    fillVisibleChunks();
    fillChunk(31);
    fillChunk(30);
    fillChunk(29);
    // Chunks 31, 30 and 29 are old and far by now, but one cleanup takes only two of them, the two
    // loaded first. Chunk 29 remains for the second report.
    advance(6.0);
    zone->cleanupChunks();
    frame();
    auto reports = sink.withId(kReleasedChunks);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(indexesOf(reports[0]), (std::set<int64_t>{30, 31}));
    EXPECT_TRUE(zone->getReleasedIndexes().empty());

    zone->cleanupChunks();
    frame();
    // After 0.5 seconds the report is still held back and index 29 stays in the list. The further
    // 0.2 seconds make 0.7, just past two thirds, and the frame sends it.
    advance(0.5);
    frame();
    EXPECT_EQ(sink.withId(kReleasedChunks).size(), 1u);
    EXPECT_EQ(zone->getReleasedIndexes(), (std::vector<int32_t>{29}));
    advance(0.2);
    frame();
    reports = sink.withId(kReleasedChunks);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(indexesOf(reports[1]), (std::set<int64_t>{29}));
}

TEST_F(WorldZoneTest, PhysicsQueueStopsAtItsTimeBudget)
{
    lookAtBlock(16, 16);
    fillVisibleChunks();
    // Two frames draw the blocks just fed and work off the shapes that drawing queued, so the
    // hundred blocks queued next are the whole queue.
    frame();
    frame();
    ASSERT_EQ(zone->getPhysicsQueueSize(), 0u);
    for (int i = 0; i < 100; ++i)
        zone->queueBlockPhysics(zone->getBlock(i % 32, i / 32, false));
    // Every reading of the clock takes a millisecond: about five blocks fit in the budget.
    clock.autoStep = 1'000'000;
    frame();
    clock.autoStep = 0;
    EXPECT_LT(zone->getPhysicsQueueSize(), 100u);
    EXPECT_GT(zone->getPhysicsQueueSize(), 90u);
    frame();
    EXPECT_EQ(zone->getPhysicsQueueSize(), 0u);
}

// Blocks live on in the pool after their chunk is unloaded, so a pointer waiting in the physics
// queue still points to an object, only no longer to a cell of the zone. The queue has to notice
// this, or shapes would remain in the space where nothing is drawn.
TEST_F(WorldZoneTest, BlocksUnloadedWhileTheirShapesWaitInTheQueueGetNoShape)
{
    // Far from chunk 0, and already loaded, so that the frames after the move run their physics queue.
    lookAtBlock(240, 112);
    fillVisibleChunks();
    lookAtBlock(16, 16);
    fillVisibleChunks();
    fillChunk(0, [](int32_t) { return front(kCrate); });
    // The frame draws the crates, which queues their shapes for the next frame.
    frame();
    ASSERT_GT(zone->getPhysicsQueueSize(), 0u);
    lookAtBlock(240, 112);
    advance(6.0);
    // Each call unloads at most two chunks, so chunk 0 may need several. The loop ends only
    // because the move of the view and the six seconds before it make the chunk both far and old.
    while (zone->getChunk(0))
        zone->cleanupChunks();
    frame();
    frame();
    size_t ghosts = 0;
    size_t shapes = 0;
    // Looks for block shapes through the owner of each physical in the space. A shape is a ghost
    // when the zone, asked for the owner's coordinates, does not give back that same block.
    for (kelvor::ChipmunkObject* child : zone->getSpace()->getChildren()) {
        const auto* physical = dynamic_cast<kelvor::Physical*>(child);
        const auto* block = physical ? dynamic_cast<BaseBlock*>(physical->getOwner()) : nullptr;
        if (!block)
            continue;
        ++shapes;
        if (zone->getBlock(block->getX(), block->getY(), false) != block)
            ++ghosts;
    }
    EXPECT_EQ(ghosts, 0u) << "of " << shapes << " block shapes";
}

TEST_F(WorldZoneTest, PhysicsStepsAtNinetyPerSecondAndKeepsTheRest)
{
    lookAtBlock(16, 16);
    fillVisibleChunks();
    frame(0.0f);
    // The accumulator is static and shared by all zones, so a rest from an earlier frame or test
    // has to be cleared before steps can be counted.
    WorldZone::setPhysicsAccumulator(0.0);
    kelvor::Physical* ball = kelvor::Physical::create(nullptr);
    ball->setCircle(5.0f, cpvzero);
    // Column 100 of row 1 is far from the chunks in view, so the ball falls freely and its speed
    // depends on gravity alone.
    ball->setPosition(cpv(8000, -100));
    zone->getSpace()->add(ball);
    const cpVect before = ball->getVelocity();
    frame(0.03f);
    // Each step adds 1200 / 90, about 13.3, to the falling speed, so the change in speed tells how
    // many steps ran. A frame of 0.03 seconds holds 0.03 × 90 = 2.7 steps: two run, and about
    // 0.0078 seconds are kept for the next frame.
    const int steps = int(std::lround(-(ball->getVelocity().y - before.y) / 1200.0 * 90.0));
    EXPECT_EQ(steps, 2);
    EXPECT_NEAR(WorldZone::getPhysicsAccumulator(), 0.03 - 2.0 / 90.0, 1e-6);
}

TEST_F(WorldZoneTest, ASlowFrameRunsAtMostItsBoundOfStepsAndDropsTheRest)
{
    lookAtBlock(16, 16);
    fillVisibleChunks();
    frame(0.0f);
    WorldZone::setPhysicsAccumulator(0.0);
    kelvor::Physical* ball = kelvor::Physical::create(nullptr);
    ball->setCircle(5.0f, cpvzero);
    ball->setPosition(cpv(8000, -100));
    zone->getSpace()->add(ball);
    const cpVect before = ball->getVelocity();
    // Two seconds would ask for 180 steps. Beyond the bound the time is thrown away and not
    // carried over, because a backlog would make the following frames slow as well.
    frame(2.0f);
    const int steps = int(std::lround(-(ball->getVelocity().y - before.y) / 1200.0 * 90.0));
    EXPECT_EQ(steps, WorldZone::kMaxPhysicsSteps);
    EXPECT_LT(WorldZone::getPhysicsAccumulator(), 1.0 / 90.0) << "the next frame does not inherit the backlog";
}

TEST_F(WorldZoneTest, TheFirstWeatherJumpsAndLaterOnesEase)
{
    lookAtBlock(16, 16);
    fillVisibleChunks();
    // Builds a status whose weather list holds the time of day at index 0, a third value at index
    // 3, precipitation at 4 and acidity at 5. The zone divides them by 10000, so 5000 becomes 0.5.
    auto status = [](int time, int w3, int precipitation, int acidity) {
        ax::ValueMap map;
        map["w"] = ax::Value(ax::ValueVector{ax::Value(time), ax::Value(0), ax::Value(0), ax::Value(w3),
            ax::Value(precipitation), ax::Value(acidity)});
        return map;
    };
    zone->updateStatus(status(5000, 2000, 3000, 4000));
    // A frame of no length would ease by nothing, so values that are right after it can only have
    // been taken over directly.
    frame(0.0f);
    EXPECT_FLOAT_EQ(zone->getTimeOfDay(), 0.5f);
    EXPECT_FLOAT_EQ(zone->getWeatherValue3(), 0.2f);
    EXPECT_FLOAT_EQ(zone->getPrecipitation(), 0.3f);
    EXPECT_FLOAT_EQ(zone->getAcidity(), 0.4f);

    zone->updateStatus(status(9900, 2000, 10000, 4000));
    // Easing covers dt / (dt + 10) of the way per frame. For 0.1 seconds that is 0.1 / 10.1 of the
    // 0.7 between 0.3 and 1.0. The time of day moves gradually too, so it lies between 0.5 and its
    // target of 0.99.
    frame(0.1f);
    EXPECT_NEAR(zone->getPrecipitation(), 0.3f + 0.7f * 0.1f / 10.1f, 1e-5);
    EXPECT_GT(zone->getTimeOfDay(), 0.5f);
    EXPECT_LT(zone->getTimeOfDay(), 0.99f);
    // The day wraps: a smaller time is taken at once.
    zone->updateStatus(status(100, 2000, 10000, 4000));
    frame(0.1f);
    EXPECT_FLOAT_EQ(zone->getTimeOfDay(), 0.01f);
    frame(0.1f);
    EXPECT_NEAR(zone->getDaylight(), 0.02f, 1e-6);

    // A status without six weather values changes nothing; a malformed one is ignored.
    ax::ValueMap shortStatus;
    // The short list is stored although it is not applied, which is why getWeather reports one
    // value at the end. The number sent in place of a list afterwards does not replace it.
    shortStatus["w"] = ax::Value(ax::ValueVector{ax::Value(0)});
    zone->updateStatus(shortStatus);
    frame(0.1f);
    EXPECT_FLOAT_EQ(zone->getTimeOfDay(), 0.01f);
    ax::ValueMap wrongKinds;
    wrongKinds["w"] = ax::Value(5);
    wrongKinds["machines"] = ax::Value("x");
    zone->updateStatus(wrongKinds);
    EXPECT_EQ(zone->getWeather().size(), 1u);
}

TEST_F(WorldZoneTest, AmbienceFollowsPrecipitationAndSkyExposure)
{
    lookAtBlock(16, 16);
    fillVisibleChunks();
    ASSERT_TRUE(zone->isRain()) << "the plain biome's precipitation is rain";
    // The light map writes the exposure every frame; here the cases set it.
    zone->getWorldRenderer()->setLightMap(nullptr);
    struct Case {
        int precipitation;
        float exposure;
        float windPosition, rainVolume;
    };
    // Wind: lerp(0, lerp(1, 0.3, p), 3e); rain: lerp(0, lerp(0, 0.75, 2p), 3e), only above 0.05.
    const Case cases[] = {{5000, 1.0f, 0.65f, 0.75f}, {500, 1.0f, 0.965f, 0.0f}, {1000, 0.1f, 0.279f, 0.045f},
        {5000, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        // Entering anew makes the next status the first one again, so the weather jumps to the
        // values of the case. Otherwise it would ease there from the last case, and a frame of no
        // length would not move it at all.
        zone->leave();
        ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
        zone->enter();
        fillVisibleChunks();
        ax::ValueMap status;
        status["w"] = ax::Value(ax::ValueVector{ax::Value(0), ax::Value(0), ax::Value(0), ax::Value(0),
            ax::Value(c.precipitation), ax::Value(0)});
        zone->updateStatus(status);
        zone->setSkyExposure(c.exposure);
        frame(0.0f);
        const auto& layers = kelvor::AudioManager::getInstance()->getAmbienceLayers();
        ASSERT_EQ(layers.count("wind"), 1u);
        ASSERT_EQ(layers.count("rain"), 1u);
        EXPECT_NEAR(layers.at("wind").position, c.windPosition, 1e-4) << c.precipitation << " " << c.exposure;
        EXPECT_EQ(layers.at("wind").volume, 1.0f);
        EXPECT_NEAR(layers.at("rain").position, c.precipitation / 10000.0f, 1e-6);
        EXPECT_NEAR(layers.at("rain").volume, c.rainVolume, 1e-4) << c.precipitation << " " << c.exposure;
    }
}

TEST_F(WorldZoneTest, MachinesAreSortedByTheirEntries)
{
    ax::ValueMap machines;
    // Lists are put in ascending order, here 4, 12, 30. An entry that is no list is kept as it
    // came, so readers have to check its kind before using it as one.
    machines["still"] = ax::Value(ax::ValueVector{ax::Value(30), ax::Value(4), ax::Value(12)});
    machines["odd"] = ax::Value("not a list");
    ax::ValueMap status;
    status["machines"] = ax::Value(std::move(machines));
    zone->updateStatus(status);
    const ax::ValueVector& still = zone->getMachines().at("still").asValueVector();
    ASSERT_EQ(still.size(), 3u);
    EXPECT_EQ(still[0].asInt(), 4);
    EXPECT_EQ(still[2].asInt(), 30);
    EXPECT_EQ(zone->getMachines().at("odd").asString(), "not a list");
}

TEST_F(WorldZoneTest, GroundContactsCountEveryBlockUnderTheFoot)
{
    lookAtBlock(16, 16);
    // A floor of crates in row 20.
    fillChunk(0, [](int32_t i) { return i / 32 == 20 ? front(kCrate) : BlockWords{}; });
    fillVisibleChunks();
    // The first frame draws the crates and queues their shapes, the second builds them. Without
    // both, the body would fall through the floor.
    frame();
    frame();
    ASSERT_NE(zone->getBlock(10, 20, false)->getPhysical(), nullptr);

    kelvor::Physical* body = kelvor::Physical::create(player);
    body->setBox(cpv(60, 20), cpvzero);
    body->setCollisionType(WorldZone::kPlayerCollisionType);
    body->setFilterBits(2);
    // Shapes that share a group never collide with each other in Chipmunk. The player's address
    // serves as a group number of its own.
    body->setFilterGroup(cpGroup(player));
    // Straddling the boundary of blocks 10 and 11, just above the floor's top at y = -1600.
    body->setPosition(cpv(880, -1600 + 10));
    zone->getSpace()->add(body);
    // From here on the player takes the first shape for its foot, and contacts of that shape are
    // what it counts.
    player->setAvatarShapes(body->getShapes()[0], nullptr);
    for (int i = 0; i < 30; ++i)
        frame(1.0f / 30.0f);
    EXPECT_EQ(player->getGroundContacts(), 2);
    EXPECT_TRUE(player->isGrounded());

    zone->getBlock(11, 20, false)->setItem(kelvor::BlockLayer::Front, 0);
    frame();
    EXPECT_EQ(player->getGroundContacts(), 1) << "leaving one block keeps the avatar on the ground";

    // Rebuilt shapes start counting again, and a separation never takes the count below zero.
    player->setAvatarShapes(body->getShapes()[0], nullptr);
    EXPECT_EQ(player->getGroundContacts(), 0);
    zone->getBlock(10, 20, false)->setItem(kelvor::BlockLayer::Front, 0);
    for (int i = 0; i < 5; ++i)
        frame(1.0f / 30.0f);
    EXPECT_EQ(player->getGroundContacts(), 0);
    zone->getSpace()->remove(body);
    player->setAvatarShapes(nullptr, nullptr);
}

TEST_F(WorldZoneTest, TheZoneBoundsNeverCountAsGround)
{
    lookAtBlock(16, 100);
    fillVisibleChunks();
    frame();
    kelvor::Physical* body = kelvor::Physical::create(player);
    body->setBox(cpv(60, 20), cpvzero);
    body->setCollisionType(WorldZone::kPlayerCollisionType);
    body->setFilterBits(2);
    // The bottom bound lies at -128 × 80 = -10240. The box is 20 high, so it starts 2 points above
    // the bound and comes to rest on it during the second of frames that follows.
    body->setPosition(cpv(1000, -128 * 80 + 12));
    zone->getSpace()->add(body);
    player->setAvatarShapes(body->getShapes()[0], nullptr);
    for (int i = 0; i < 30; ++i)
        frame(1.0f / 30.0f);
    EXPECT_GT(body->getPosition().y, -128 * 80) << "the bottom bound holds the body";
    EXPECT_EQ(player->getGroundContacts(), 0);
    zone->getSpace()->remove(body);
    player->setAvatarShapes(nullptr, nullptr);
}

// Each toggle sends the kind, the zone's id and the new state, without waiting for an answer: the
// second call already sends false.
TEST_F(WorldZoneTest, BookmarkingSendsTheNewValue)
{
    EXPECT_FALSE(zone->isBookmarked());
    zone->toggleBookmark();
    zone->toggleBookmark();
    auto sent = sink.withId(62);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].arguments.at(0).asString(), "zone");
    EXPECT_EQ(sent[0].arguments.at(1).asString(), "z0123abcd99");
    EXPECT_TRUE(sent[0].arguments.at(2).asBool());
    EXPECT_FALSE(sent[1].arguments.at(2).asBool());
}

// Only a change from unexplored to explored is announced. A repeated call, an index outside 0 to
// 31 and taking the mark away all stay silent, though the last does lower the count.
TEST_F(WorldZoneTest, ExploringAChunkTwiceCountsAndAnnouncesOnce)
{
    EventCounter explored(zone->getEventDispatcher(), "playerDidExploreChunk");
    zone->setChunkExplored(5, true);
    zone->setChunkExplored(5, true);
    zone->setChunkExplored(-1, true);
    zone->setChunkExplored(32, true);
    EXPECT_EQ(zone->getExploredCount(), 1);
    EXPECT_EQ(explored.count, 1);
    EXPECT_EQ(explored.lastValue, 5);
    zone->setChunkExplored(5, false);
    EXPECT_EQ(zone->getExploredCount(), 0);
    EXPECT_EQ(explored.count, 1);
}

TEST_F(WorldZoneTest, LightHeightsAreKeptPerColumnInsideTheZone)
{
    EXPECT_EQ(zone->getLightHeight(10), -1);
    zone->setLightHeight(10, 42);
    zone->setLightHeight(-1, 5);
    zone->setLightHeight(256, 5);
    // Heights are kept in 16 bits. A larger one has to be held at 32767, since cutting off the
    // upper bits could turn it into a small or negative row.
    zone->setLightHeight(11, 100000);
    EXPECT_EQ(zone->getLightHeight(10), 42);
    EXPECT_EQ(zone->getLightHeight(11), 32767) << "rows past 16 bits are clamped";
    EXPECT_EQ(zone->getLightHeight(256), -1);
}

// Meta blocks are stored under x + width × y, here 10 + 256 × 5 = 1290, which is also the number
// the event carries. The set of force fields has to follow each change of item, or a replaced
// teleporter would go on protecting its surroundings.
TEST_F(WorldZoneTest, MetaBlocksFollowTheirItem)
{
    EventCounter changed(zone->getEventDispatcher(), "metaBlockDidChange");
    kelvor::Item* teleporter = config->getItem(kTeleporter);
    kelvor::Item* brick = config->getItem(kBrick);
    ASSERT_NE(teleporter, nullptr);
    ax::ValueMap data;
    data["p"] = ax::Value("someone");
    zone->setMetaBlock(10, 5, teleporter, data);
    ASSERT_NE(zone->getMetaBlock(10, 5), nullptr);
    EXPECT_EQ(zone->getMetaBlock(10, 5)->getOwner(), "someone");
    EXPECT_EQ(zone->getForceFields().count(10 + 256 * 5), 1u);
    EXPECT_EQ(changed.lastValue, 10 + 256 * 5);

    zone->setMetaBlock(10, 5, brick, {});
    EXPECT_EQ(zone->getMetaBlock(10, 5)->getItem(), brick);
    EXPECT_EQ(zone->getMetaBlock(10, 5)->getOwner(), "");
    EXPECT_TRUE(zone->getForceFields().empty());

    zone->setMetaBlock(10, 5, nullptr, {});
    EXPECT_EQ(zone->getMetaBlock(10, 5), nullptr);
    // Removing what is already gone announces itself again, while the cell outside the zone does
    // not. That makes four events: teleporter, brick and two removals.
    zone->setMetaBlock(10, 5, nullptr, {});
    zone->setMetaBlock(-1, 5, teleporter, {});
    EXPECT_EQ(changed.count, 4) << "every record inside the zone announces itself, stored or not";
}

TEST_F(WorldZoneTest, ForceFieldsOfOthersProtectNearbyBlocks)
{
    lookAtBlock(16, 16);
    // Columns 10 and 14 hold bricks, so that every cell asked about has an item that can be
    // protected. The field comes from the meta block record alone; the block in the same cell is
    // still a brick.
    fillChunk(0, [](int32_t i) { return i % 32 == 10 || i % 32 == 14 ? front(kBrick) : BlockWords{}; });
    ax::ValueMap other;
    other["p"] = ax::Value("someone else");
    zone->setMetaBlock(10, 10, config->getItem(kTeleporter), other);
    // The field's own cell, and a cell exactly three blocks away, are protected; four away is not.
    EXPECT_TRUE(zone->getBlock(10, 10, false)->isProtected());
    EXPECT_TRUE(zone->getBlock(10, 13, false)->isProtected());
    EXPECT_FALSE(zone->getBlock(14, 10, false)->isProtected());
}

TEST_F(WorldZoneTest, ProtectionAsksTheFieldableRuleThenTheZoneThenTheBlocksOwnField)
{
    kelvor::Item* brick = config->getItem(kBrick);
    ASSERT_NE(brick, nullptr);
    auto naturalBrickAt10 = [](int32_t i) { return i == 10 ? front(kBrick) : BlockWords{}; };
    ax::ValueMap section = zoneSection(256, 128, 32, 32);
    section["protected"] = ax::Value(true);
    // The zone is configured again without being left. That drops the loaded chunks, so the blocks
    // have to be fed, and looked up, after each configuration.
    ASSERT_TRUE(zone->configure(section));
    fillChunk(0, naturalBrickAt10);
    const BaseBlock* block = zone->getBlock(10, 0, false);
    ASSERT_TRUE(block->isNatural());
    struct Case {
        kelvor::Fieldable fieldable;
        bool isProtected;
        const char* rule;
    } cases[] = {
        {kelvor::Fieldable::Never, false, "never fieldable"},
        {kelvor::Fieldable::Placed, false, "fieldable only where placed, and this one is natural"},
        {kelvor::Fieldable::Always, true, "a protected zone of which the player is no member"},
    };
    for (const Case& c : cases) {
        // The rule is changed on the item itself, which the block refers to, so the next question
        // sees it at once. The last case leaves Always in place, and the checks after the loop
        // depend on it, since the brick is natural.
        brick->fieldable = c.fieldable;
        EXPECT_EQ(block->isProtected(), c.isProtected) << c.rule;
    }

    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
    fillChunk(0, naturalBrickAt10);
    block = zone->getBlock(10, 0, false);
    EXPECT_FALSE(block->isProtected());
    // With a radius the brick becomes a field item. Now the owner in its meta block decides, and
    // as long as there is no such record the block counts as somebody else's.
    brick->fieldRadius = 2;
    EXPECT_TRUE(block->isProtected()) << "a field item without its meta data";
    zone->setMetaBlock(10, 0, brick, {{"p", ax::Value(player->getPlayerId())}});
    EXPECT_FALSE(block->isProtected()) << "the player's own field";
    zone->setMetaBlock(10, 0, brick, {{"p", ax::Value("someone else")}});
    EXPECT_TRUE(block->isProtected());
}

TEST_F(WorldZoneTest, MalformedBlockElementsAreSkipped)
{
    // Builds an element of x, y, width, height and words, with y fixed at 0. A cell takes three
    // words, so an element of 2 × 2 cells needs 12.
    auto element = [&](ax::Value x, ax::Value w, ax::Value h, size_t words) {
        ax::ValueVector values(words, ax::Value(0));
        return ax::ValueVector{std::move(x), ax::Value(0), std::move(w), std::move(h), ax::Value(std::move(values))};
    };
    struct Case {
        const char* what;
        ax::ValueVector element;
    };
    // Apart from what its name says, each element is made to fit. The one wider than a chunk has
    // its full 33 × 3 = 99 words, and the large x has zeros in its lower 32 bits, so cutting it
    // down to an int would turn it into a valid column 0.
    const Case cases[] = {
        {"too few words", element(ax::Value(0), ax::Value(2), ax::Value(2), 11)},
        {"zero width", element(ax::Value(0), ax::Value(0), ax::Value(2), 12)},
        {"negative height", element(ax::Value(0), ax::Value(2), ax::Value(-2), 12)},
        {"wider than a chunk", element(ax::Value(0), ax::Value(33), ax::Value(1), 99)},
        {"x past 16 bits", element(ax::Value(int64_t(1) << 40), ax::Value(1), ax::Value(1), 3)},
        {"text width", element(ax::Value(0), ax::Value("2"), ax::Value(1), 6)},
        {"no data", ax::ValueVector{ax::Value(0), ax::Value(0), ax::Value(1), ax::Value(1)}},
    };
    for (const Case& c : cases) {
        capture.clear();
        EXPECT_FALSE(kelvor::BlockPayload::apply(zone, c.element)) << c.what;
        EXPECT_EQ(capture.lines().size(), 1u) << c.what;
    }
    EXPECT_TRUE(zone->getLoadedChunks().empty());
    // Cells outside the zone are left out; those inside still arrive.
    EXPECT_TRUE(kelvor::BlockPayload::apply(zone, blocksElement(254, 0, 4, 1, [](int32_t) { return front(kBrick); })));
    EXPECT_EQ(zone->getBlock(255, 0, false)->getFront(), kBrick);
}

TEST_F(WorldZoneTest, ElementsAcrossChunksAndPastTheZoneGiveEachCellItsOwnWords)
{
    // Row-major cells; the code tells the cell's column and row apart.
    auto codeOf = [](int32_t i, int32_t w) { return uint16_t((i % w + i / w) % 2 == 0 ? kBrick : kCrate); };
    struct Case {
        int32_t x, y, w, h;
        const char* what;
    } cases[] = {
        {29, 30, 6, 5, "across four chunks"},
        {-2, 3, 5, 2, "starting left of the zone"},
        {253, 126, 5, 4, "past the right and bottom edges"},
    };
    for (const Case& c : cases) {
        const int32_t w = c.w;
        ASSERT_TRUE(kelvor::BlockPayload::apply(
            zone, blocksElement(c.x, c.y, c.w, c.h, [&](int32_t i) { return front(codeOf(i, w)); })))
            << c.what;
        // The index counts every cell of the element, also those outside the zone. In the second
        // case column 0 is cell 2, so it must show the code of cell 2.
        for (int32_t i = 0; i < c.w * c.h; ++i) {
            const int32_t x = c.x + i % c.w;
            const int32_t y = c.y + i / c.w;
            BaseBlock* block = zone->getBlock(x, y, false);
            if (x < 0 || y < 0 || x >= 256 || y >= 128) {
                EXPECT_EQ(block, nullptr) << c.what;
                continue;
            }
            ASSERT_NE(block, nullptr) << c.what << " at " << x << ", " << y;
            EXPECT_EQ(block->getFront(), codeOf(i, c.w)) << c.what << " at " << x << ", " << y;
        }
    }
}

TEST_F(WorldZoneTest, WhileThePlayerChangesZoneTheUpdateDoesNothing)
{
    lookAtBlock(100, 60);
    // While the flag is set, a frame must not even ask for the chunks in view. The frame after it
    // is cleared does so as usual, so nothing was lost or counted as asked.
    player->setChangingZone(true);
    frame();
    player->setChangingZone(false);
    EXPECT_TRUE(sink.withId(kRequestChunks).empty());
    frame();
    EXPECT_EQ(sink.withId(kRequestChunks).size(), 1u);
}

TEST_F(WorldZoneTest, EntityBodiesJoinAndLeaveTheSpaceWithTheirEntities)
{
    EventCounter exits(director->getEventDispatcher(), "playerDidExit");
    // A physical may be without a body, as it is after its entity has left, so the body is checked
    // before Chipmunk is asked about it.
    auto inSpace = [this](kelvor::Entity* entity) {
        kelvor::ChipmunkBody* body = entity->getPhysical()->getBody();
        return body && cpSpaceContainsBody(zone->getSpace()->getSpace(), body->getBody());
    };
    const size_t before = zone->getSpace()->getChildren().size();
    // Each avatar brings its physical, body and four boxes; the bird, without a size, only its physical.
    zone->addEntity(7, 0, "other", {});
    ax::ValueMap untracked;
    // The star in the details marks an entity as untracked: it is drawn and collides, but
    // getEntity does not find it and removeEntity does not reach it.
    untracked["*"] = ax::Value(true);
    zone->addEntity(8, 0, "stray", untracked);
    zone->addEntity(5, 30, "bird", {});
    kelvor::Entity* other = zone->getEntity(7);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(zone->getEntity(8), nullptr);
    EXPECT_TRUE(inSpace(other));
    ax::Node* humans = zone->getWorldRenderer()->getHumanLayer();
    ASSERT_NE(humans, nullptr);
    EXPECT_EQ(other->getParent(), humans) << "players are drawn in the world's human layer";
    EXPECT_EQ(humans->getChildrenCount(), 2u) << "the layer holds the untracked player too";
    EXPECT_EQ(zone->getSpace()->getChildren().size(), before + 2 * 6 + 1) << "untracked entities collide too";

    // The extra reference keeps the entity alive past its removal, so that its physical can still
    // be examined.
    other->retain();
    zone->removeEntity(7, false);
    zone->removeEntity(5, false);
    zone->removeEntity(8, false);
    EXPECT_FALSE(inSpace(other));
    EXPECT_EQ(zone->getSpace()->getChildren().size(), before + 6) << "the untracked player cannot be removed by id";
    EXPECT_EQ(humans->getChildrenCount(), 1u);
    EXPECT_EQ(exits.count, 1) << "only the avatar leaves as a player";
    other->release();
}

TEST_F(WorldZoneTest, EntityFloodsStopAtTheZonesBounds)
{
    // A capture of its own, in place of the fixture's, records just the lines of this test.
    ax::test::LogCapture capture;
    for (int32_t id = 1; id <= int32_t(WorldZone::kMaxEntities); ++id)
        ASSERT_NE(zone->addEntity(id, 30, "", {}), nullptr) << id;
    EXPECT_EQ(zone->addEntity(5000, 30, "", {}), nullptr);
    EXPECT_EQ(zone->addEntity(5001, 30, "", {}), nullptr);
    // The bound applies to new ids only. Id 7 already has its place, so its status is taken even
    // though the zone is full.
    EXPECT_NE(zone->addEntity(7, 30, "renamed", {}), nullptr) << "a known entity still takes its status";
    EXPECT_TRUE(capture.contains("The zone keeps at most 1024 entities; entity 5000 is left out"));
    EXPECT_FALSE(capture.contains("entity 5001")) << "one warning, not one per entity";
    zone->leave();
}

TEST_F(WorldZoneTest, TheOldestUntrackedEntitiesAndPlayersLeaveWhenTooManyPileUp)
{
    EventCounter exits(director->getEventDispatcher(), "playerDidExit");
    ax::ValueMap untracked;
    untracked["*"] = ax::Value(true);
    const size_t before = zone->getSpace()->getChildren().size();
    kelvor::Entity* first = zone->addEntity(100, 0, "stray", untracked);
    ASSERT_NE(first, nullptr);
    first->retain();
    // Measures how many objects one player adds to the space, so the sums below need not know how
    // an avatar is built.
    const size_t perPlayer = zone->getSpace()->getChildren().size() - before;
    // Odd numbers become birds and even ones players. Together with the first stray this fills the
    // bound exactly, and nothing has to leave yet.
    for (int32_t i = 1; i < int32_t(WorldZone::kMaxUntracked); ++i)
        zone->addEntity(100 + i, i % 2 == 0 ? 0 : 30, "", untracked);
    EXPECT_NE(first->getParent(), nullptr);
    EXPECT_EQ(exits.count, 0);
    zone->addEntity(1000, 30, "", untracked);
    EXPECT_EQ(first->getParent(), nullptr) << "the oldest left the world";
    EXPECT_EQ(zone->getPlayers().count(100), 0u);
    EXPECT_EQ(exits.count, 1);
    const size_t birds = WorldZone::kMaxUntracked / 2;
    EXPECT_EQ(zone->getPlayers().size(), WorldZone::kMaxUntracked - birds - 1);
    // One bird more than the bound pushes out the oldest, which is a player. What remains is all
    // other players with their share of objects each, and the old birds plus the new one with one
    // object each.
    EXPECT_EQ(zone->getSpace()->getChildren().size(), before + (WorldZone::kMaxUntracked - birds - 1) * perPlayer + birds + 1)
        << "its body left the space";
    first->release();
}

TEST_F(WorldZoneTest, EntityBodiesAreStaticBodiesOfTheirOwnWhoseShapesFollowThem)
{
    // Static shapes never pair with each other, so entities stacked at one point cost the space nothing
    // by the square of their number; a moved body must still move its shapes.
    kelvor::Entity* one = zone->addEntity(7, 0, "one", {});
    kelvor::Entity* two = zone->addEntity(8, 0, "two", {});
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    for (kelvor::Entity* entity : {one, two}) {
        entity->spawnAt(ax::Vec2(800, -800));
        entity->updatePosition(0.0f, false);
        EXPECT_EQ(entity->getPhysical()->getBody()->getType(), kelvor::ChipmunkBody::STATIC);
        EXPECT_FALSE(entity->getPhysical()->isStatic()) << "not the space's shared body";
    }
    // Chipmunk does not update the shapes of static bodies during a step. The move after this step
    // therefore has to bring the shapes up to date by itself, which the point queries check.
    zone->getSpace()->step(1.0f / 90.0f);
    one->spawnAt(ax::Vec2(2400, -800));
    one->updatePosition(0.0f, false);
    const cpShapeFilter all = {CP_NO_GROUP, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES};
    // A largest distance of 0 accepts only shapes that contain the point, and the filter lets
    // every category through. Both entities began at the same place, so the second query would be
    // ambiguous if shapes of the first had stayed behind.
    auto bodyAt = [this, &all](cpVect point) {
        cpShape* found = cpSpacePointQueryNearest(zone->getSpace()->getSpace(), point, 0.0, all, nullptr);
        return found ? cpShapeGetBody(found) : nullptr;
    };
    const cpVect inside = cpvadd(one->getPhysical()->getPosition(), cpv(8, 8));
    EXPECT_EQ(bodyAt(inside), one->getPhysical()->getBody()->getBody()) << "its shapes are where it is";
    EXPECT_EQ(bodyAt(cpv(808, -768)), two->getPhysical()->getBody()->getBody()) << "and no longer where it was";
    zone->leave();
}

TEST_F(WorldZoneTest, TrackedEntitiesRunTheirUpdateEveryFrameOfARunningWorld)
{
    constexpr int32_t kFallingBlock = 20;
    constexpr int32_t kCrab = 10;
    lookAtBlock(16, 16);
    fillVisibleChunks();
    frame();
    kelvor::Entity* block = zone->addEntity(20, kFallingBlock, "", {});
    ax::ValueMap red;
    red["e*"] = ax::Value("ff0000");
    kelvor::Entity* crab = zone->addEntity(21, kCrab, "", red);
    ASSERT_TRUE(block && crab);
    block->spawnAt(WorldZone::blockToPoint(14, 16));
    block->setTargetRotation(90.0f);
    // Two seconds of frames give both the turn and the tint time to finish. The entities' updates
    // run only while the world is not waiting, which is why the visible chunks are filled first.
    for (int i = 0; i < 120; ++i)
        frame(1.0f / 60.0f);
    EXPECT_NEAR(block->getRotation(), 90.0f, 0.5f) << "a block entity turns toward its target";
    EXPECT_EQ(crab->getColor(), ax::Color3B(255, 0, 0)) << "a tint fades in";
}

// Ten entities are placed on one spot to show that each has exactly one shape in the space, and
// that removing them brings the number of objects back to where it began.
TEST_F(WorldZoneTest, ABlockEntityJoinsTheSpaceOnceWithItsSixtyPointBox)
{
    constexpr int32_t kFallingBlock = 20;
    const size_t before = zone->getSpace()->getChildren().size();
    for (int32_t id = 100; id < 110; ++id) {
        kelvor::Entity* block = zone->addEntity(id, kFallingBlock, "", {});
        ASSERT_NE(block, nullptr);
        block->spawnAt(ax::Vec2(400.0f, -400.0f));
        const auto& shapes = block->getPhysical()->getShapes();
        ASSERT_EQ(shapes.size(), 1u);
        cpShape* shape = shapes[0]->getShape();
        const cpBB box = cpShapeGetBB(shape);
        EXPECT_NEAR(box.r - box.l, 60.0, 1e-3);
        EXPECT_NEAR(box.t - box.b, 60.0, 1e-3);
        EXPECT_EQ(cpShapeGetCollisionType(shape), 1u);
        EXPECT_EQ(cpShapeGetFilter(shape).categories, 350u);
        EXPECT_EQ(cpShapeGetFilter(shape).mask, 350u);
        EXPECT_TRUE(cpSpaceContainsShape(zone->getSpace()->getSpace(), shape));
    }
    for (int32_t id = 100; id < 110; ++id)
        zone->removeEntity(id, false);
    EXPECT_EQ(zone->getSpace()->getChildren().size(), before) << "every block entity left as it came";
}

TEST_F(WorldZoneTest, OtherPlayersJoinAndLeaveThePlayerMap)
{
    std::vector<std::pair<std::string, int32_t>> seen;
    // Both listeners note the number of other players at the moment of the event, which shows
    // whether the map was changed before or after the announcement. They refer to locals of this
    // test and have to be removed before it ends.
    auto* listener = director->getEventDispatcher()->addCustomEventListener("playerDidEnter", [&](ax::EventCustom*) {
        seen.emplace_back("enter", zone->getOtherPlayerCount());
    });
    auto* exitListener = director->getEventDispatcher()->addCustomEventListener("playerDidExit", [&](ax::EventCustom*) {
        seen.emplace_back("exit", zone->getOtherPlayerCount());
    });
    kelvor::Entity* rowan = zone->addEntity(41, 0, "Rowan", {});
    ASSERT_NE(rowan, nullptr);
    ax::ValueMap renamed;
    renamed["hat"] = ax::Value("red");
    EXPECT_EQ(zone->addEntity(41, 0, "Rowan the Second", renamed), rowan) << "a second status updates";
    EXPECT_EQ(rowan->getName(), "Rowan the Second");
    EXPECT_EQ(rowan->getDetails().at("hat").asString(), "red");
    zone->addEntity(42, 0, "Maple", {});
    zone->addEntity(43, 10, "", {});
    EXPECT_EQ(zone->getPlayers().size(), 2u);
    EXPECT_EQ(zone->getPlayers().at(41), rowan);

    zone->removeEntity(43, true);
    zone->removeEntity(41, false);
    // The second removal finds nothing and must not announce another exit; nor does the crab
    // removed before it, which is no player.
    zone->removeEntity(41, false);
    EXPECT_EQ(zone->getOtherPlayerCount(), 1);
    EXPECT_EQ(zone->getPlayers().count(41), 0u);
    // Each event sees the map as it now is, which the heads-up display counts.
    const std::vector<std::pair<std::string, int32_t>> expected = {{"enter", 1}, {"enter", 2}, {"exit", 1}};
    EXPECT_EQ(seen, expected);

    player->setEntityId(42);
    EXPECT_EQ(zone->getOtherPlayerCount(), 0) << "the local player is nobody else";
    zone->leave();
    EXPECT_TRUE(zone->getPlayers().empty());
    EXPECT_EQ(zone->getEntity(42), nullptr);
    director->getEventDispatcher()->removeEventListener(listener);
    director->getEventDispatcher()->removeEventListener(exitListener);
}

// A configuration without the players' kind: their entities are plain framed ones.
class WorldZoneWithoutPlayerKindTest : public kelvor::test::ZoneHarness {
protected:
    // Runs before the zone is set up, so entities of kind 0 never become avatars here. The lookup
    // with at throws if the section has no entities, so a changed configuration does not pass
    // unnoticed.
    void editGameSection(ax::ValueMap& section) override { section.at("entities").asValueMap().erase("avatar"); }
};

TEST_F(WorldZoneWithoutPlayerKindTest, APlayerThatIsNoAvatarStillLeavesThePlayerMap)
{
    EventCounter exits(director->getEventDispatcher(), "playerDidExit");
    kelvor::Entity* stranger = zone->addEntity(41, 0, "Rowan", {});
    ASSERT_NE(stranger, nullptr);
    ASSERT_FALSE(stranger->isAvatar());
    EXPECT_EQ(zone->getOtherPlayerCount(), 1);
    // Leaving has to go by the player map and not by the type of the entity, or the count would
    // keep a player who is gone.
    zone->removeEntity(41, false);
    EXPECT_EQ(zone->getOtherPlayerCount(), 0);
    EXPECT_EQ(exits.count, 1);
}

TEST_F(WorldZoneTest, ANewEntityTurnsTheBlockEntityItNamesToFaceAnother)
{
    constexpr int32_t kFallingBlock = 20;
    constexpr int32_t kCrab = 10;
    kelvor::Entity* block = zone->addEntity(20, kFallingBlock, "", {});
    kelvor::Entity* crab = zone->addEntity(21, kCrab, "", {});
    kelvor::Entity* bird = zone->addEntity(22, 30, "", {});
    ax::ValueMap stray;
    stray["*"] = ax::Value(true);
    ASSERT_NE(zone->addEntity(23, kFallingBlock, "", stray), nullptr);
    ASSERT_TRUE(block && crab && bird);
    ASSERT_TRUE(block->isBlock());
    block->spawnAt(ax::Vec2(400, -400));
    crab->setPosition(ax::Vec2(500, -300));
    bird->setPosition(ax::Vec2(300, -400));

    // Sends a new bird that names the block entity to turn under < and the one to face under >,
    // then returns the block's target. The target is set to 7 first, so an answer of 7 means that
    // nothing was turned. An empty value leaves its key out.
    auto turnBy = [&](ax::Value from, ax::Value to) {
        // Each call needs an id the zone does not know yet, because the status of a known entity
        // turns nothing. Being static, the number keeps rising from call to call.
        static int32_t nextId = 100;
        block->setTargetRotation(7.0f);
        ax::ValueMap details;
        if (from.getType() != ax::Value::Type::NONE)
            details["<"] = from;
        if (to.getType() != ax::Value::Type::NONE)
            details[">"] = to;
        zone->addEntity(nextId++, 30, "", details);
        return block->getTargetRotation();
    };
    // The crab is 100 to the right of the block and 100 above it, an angle of 45 degrees. The
    // engine counts rotation clockwise, so the target is -45. The bird lies straight to the left,
    // which gives -180.
    EXPECT_FLOAT_EQ(turnBy(ax::Value(20), ax::Value(21)), -45.0f) << "the crab is up and to the right";
    EXPECT_FLOAT_EQ(turnBy(ax::Value(uint64_t(20)), ax::Value(22)), -180.0f);

    struct Case {
        ax::Value from;
        ax::Value to;
        const char* what;
    } ignored[] = {
        {ax::Value(), ax::Value(21), "no turning entity"},
        {ax::Value(20), ax::Value(), "nothing to face"},
        {ax::Value("20"), ax::Value(21), "an id as text"},
        {ax::Value(20.0), ax::Value(21), "an id as a float"},
        {ax::Value(true), ax::Value(21), "an id as a boolean"},
        {ax::Value(21), ax::Value(20), "the crab is no block entity"},
        {ax::Value(23), ax::Value(21), "an untracked block entity"},
        {ax::Value(20), ax::Value(999), "an unknown id"},
        {ax::Value(20), ax::Value(20), "itself"},
        {ax::Value(uint64_t(1) << 32 | 20), ax::Value(21), "an id past 32 bits"},
        {ax::Value(int64_t(-1) << 32 | 20), ax::Value(21), "a negative id past 32 bits"},
    };
    for (const Case& c : ignored)
        EXPECT_EQ(turnBy(c.from, c.to), 7.0f) << c.what;

    // An angle computed from NaN would be NaN as well and would end up in the block's rotation, so
    // such a position must leave the target alone.
    crab->setPosition(ax::Vec2(NAN, -300));
    EXPECT_EQ(turnBy(ax::Value(20), ax::Value(21)), 7.0f) << "a position that is no number";
    crab->setPosition(ax::Vec2(500, -300));
    block->setTargetRotation(7.0f);
    ax::ValueMap again;
    again["<"] = ax::Value(20);
    again[">"] = ax::Value(21);
    zone->addEntity(22, 30, "", again);
    EXPECT_EQ(block->getTargetRotation(), 7.0f) << "a known entity's status turns nothing";
}

TEST_F(WorldZoneTest, LeavingReleasesEveryChunkBlockAndTheSpace)
{
    lookAtBlock(16, 16);
    fillChunk(0, [](int32_t i) { return i / 32 == 20 ? front(kCrate) : BlockWords{}; });
    fillVisibleChunks();
    frame();
    frame();
    zone->setMetaBlock(3, 3, config->getItem(kTeleporter), {});
    zone->addEntity(77, 0, "other", {});
    ASSERT_GT(zone->getSpace()->getChildren().size(), 4u);
    zone->leave();
    // Released objects may still be held by the autorelease pool. The live counts can reach zero
    // only after it has been drained.
    drainAutoreleased();
    EXPECT_EQ(zone->getState(), WorldZone::LEAVING);
    EXPECT_EQ(WorldChunk::getLiveCount(), 0);
    EXPECT_EQ(BaseBlock::getLiveCount(), 0);
    EXPECT_EQ(zone->getSpace(), nullptr);
    EXPECT_EQ(kelvor::ChipmunkSpace::getCurrent(), nullptr);
    EXPECT_EQ(zone->getMetaBlock(3, 3), nullptr);
    EXPECT_EQ(zone->getOtherPlayerCount(), 0);
    EXPECT_EQ(zone->getSurfaceHeight(0), -1);
    capture.clear();
    zone->leave();
    EXPECT_FALSE(capture.contains("Leaving zone")) << "a second leave does nothing";

    // Leaving gave up the pool, so the next configuration has to allocate its 60 chunks anew, and
    // the same zone object can be entered again.
    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
    EXPECT_TRUE(capture.contains("[WorldZone] Preallocated 60 chunks"));
    EXPECT_EQ(WorldChunk::getLiveCount(), 60);
    zone->enter();
}

TEST_F(WorldZoneTest, AnotherConfigurationDropsTheLastZonesMetaBlocksAndEntities)
{
    zone->setMetaBlock(10, 5, config->getItem(kTeleporter), {});
    kelvor::Entity* crab = zone->addEntity(7, 10, "crab", {});
    kelvor::Entity* other = zone->addEntity(8, 0, "other", {});
    ax::ValueMap untracked;
    untracked["*"] = ax::Value(true);
    kelvor::Entity* stray = zone->addEntity(9, 0, "stray", untracked);
    ASSERT_TRUE(crab && other && stray);
    // These references keep the entities alive through the configuration, and draining the pool
    // removes the temporary ones. If the zone lets go of everything, exactly one reference is left
    // on each.
    for (kelvor::Entity* entity : {crab, other, stray})
        entity->retain();
    drainAutoreleased();
    ASSERT_TRUE(zone->configure(zoneSection(64, 64, 32, 32)));
    // In a 64-wide zone the old key of (10, 5) would name (10, 20).
    EXPECT_EQ(zone->getMetaBlock(10, 20), nullptr);
    EXPECT_TRUE(zone->getMetaBlocks().empty());
    EXPECT_TRUE(zone->getForceFields().empty());
    EXPECT_EQ(zone->getEntity(7), nullptr);
    EXPECT_EQ(zone->getEntity(8), nullptr);
    EXPECT_EQ(zone->getOtherPlayerCount(), 0);
    for (kelvor::Entity* entity : {crab, other, stray}) {
        EXPECT_EQ(entity->getParent(), nullptr) << entity->getName() << " is drawn no more";
        EXPECT_EQ(entity->getReferenceCount(), 1u) << entity->getName() << " is held by nothing but the test";
        entity->release();
    }
}

TEST_F(WorldZoneTest, EnteringAZoneSelectsTheFirstHotbarSlot)
{
    // Any slot but the first would do; it makes sure that the 0 below comes from entering the
    // zone.
    player->selectHotbarSlot(4);
    zone->leave();
    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
    zone->enter();
    EXPECT_EQ(player->getHotbarSlot(), 0);
}

TEST_F(WorldZoneTest, ConfiguringAgainWhileChunksExistReusesThem)
{
    lookAtBlock(16, 16);
    fillChunk(0);
    capture.clear();
    // Configuring without leaving returns the loaded chunks to the pool, which can serve again
    // because the chunk size is the same. No preallocation is logged, and the live count stays at
    // 60.
    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
    EXPECT_FALSE(capture.contains("Preallocated"));
    EXPECT_EQ(WorldChunk::getLiveCount(), 60);
    EXPECT_TRUE(zone->getLoadedChunks().empty()) << "the last zone's chunks never serve the next";
    drainAutoreleased();
    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 16, 16)));
    EXPECT_EQ(zone->getBlocksPerChunk(), 256);
    EXPECT_EQ(WorldChunk::getLiveCount(), 60) << "a pool of another chunk size is made anew";
    // With chunks of 16 this block lies in chunk column 1 and row 1, at cell (4, 4). Its
    // coordinates show that the new chunk size is used for placing blocks as well.
    BaseBlock* block = zone->getBlock(20, 20, true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getX(), 20);
}

}
