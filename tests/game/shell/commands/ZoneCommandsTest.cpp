/*
 * Runs zone-related game commands by their numeric ids and checks what they leave behind in the
 * zone, the local player, the log and the outgoing messages. Each test builds entries as ax::Value
 * arrays in the order the command reads them and hands them to run(), or to decode() and the
 * manager's queue where the spread over frames matters. Many tests put refused entries beside good
 * ones in a single command, which shows that a bad entry does not stop its neighbours. A fake
 * clock and a recording message sink are installed for each test and taken out again before the
 * base fixture is torn down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "shell/commands/GameCommand.h"
#include "shell/commands/GameCommandBlocks.h"
#include "support/CommandFixture.h"
#include "support/FakeClock.h"
#include "support/ZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace {

using kelvor::BlockLayer;
using kelvor::GameCommand;
using kelvor::test::array;
using kelvor::test::map;

// Serves both as a front block and as the item code under "i" in meta data.
constexpr uint16_t kBrick = 131;
constexpr uint16_t kWater = 190;

// The clock and the sink are members handed out by address to static setters, so both
// registrations have to be cleared before this object is destroyed.
class ZoneCommands : public kelvor::test::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        configureZone();
        kelvor::GameCommandBlocks::setClock(&clock);
        kelvor::TcpClient::setMessageSink(&sink);
    }

    // Undoes SetUp in reverse order. The null pointers go in while the clock and the sink still
    // exist, so a later test cannot reach a destroyed object through them.
    void TearDown() override
    {
        kelvor::TcpClient::setMessageSink(nullptr);
        kelvor::GameCommandBlocks::setClock(nullptr);
        CommandFixture::TearDown();
    }

    // One Blocks entry of a whole chunk of earth cells.
    static ax::Value chunkEntry(int32_t x, int32_t y)
    {
        // An entry holds its origin in cells, its width and height, then one flat list with three
        // values per cell. A chunk of 32 x 32 cells therefore carries 3072 values.
        ax::ValueVector words;
        for (int32_t i = 0; i < 32 * 32; ++i) {
            words.emplace_back(2);
            words.emplace_back(0);
            words.emplace_back(0);
        }
        return array({ax::Value(x), ax::Value(y), ax::Value(32), ax::Value(32), array(std::move(words))});
    }

    // Stands for a field that is not given. In a block change, for example, a nil modifier leaves
    // the old modifier in place.
    static ax::Value nil() { return ax::Value(); }

    ax::test::FakeClock clock;
    kelvor::test::RecordingMessageSink sink;
};

// Three chunk entries take three runCommands() calls, and the health command queued behind them
// must not wait for the last one.
TEST_F(ZoneCommands, ABlocksCommandSpansOneFramePerEntryWhileLaterCommandsRun)
{
    // Every reading moves 0.5 ms on: the first entry passes its check, the second finds the slice used up.
    clock.autoStep = 500'000;
    GameCommand* blocks = decode(3, {chunkEntry(0, 0), chunkEntry(32, 0), chunkEntry(0, 32)});
    GameCommand* health = decode(18, {ax::Value(2)});
    manager->queueCommand(blocks);
    manager->queueCommand(health);
    // The test gives up its own references before either command has run, so neither pointer may
    // be used below this point.
    blocks->release();
    health->release();

    manager->runCommands();
    EXPECT_FLOAT_EQ(player->getHealth(), 2.0f) << "the later command ran in the first frame";
    // The one command left is the unfinished Blocks command.
    EXPECT_EQ(manager->getCommandQueue().size(), 1u);
    EXPECT_NE(zone->getBlock(5, 5, false), nullptr);
    // Column 40 lies in the second entry's chunk, columns 32 to 63, which is not applied until the
    // next call. Row 40 belongs to the third entry in the same way.
    EXPECT_EQ(zone->getBlock(40, 5, false), nullptr);
    manager->runCommands();
    EXPECT_NE(zone->getBlock(40, 5, false), nullptr);
    EXPECT_EQ(zone->getBlock(5, 40, false), nullptr);
    manager->runCommands();
    EXPECT_NE(zone->getBlock(5, 40, false), nullptr);
    EXPECT_TRUE(manager->getCommandQueue().empty());
}

TEST_F(ZoneCommands, BlocksEntriesThatCannotBeWhatTheyClaimAreSkipped)
{
    // A size of 2 x 2 needs 4 * 3 = 12 values, and this entry brings one.
    ax::Value shortData = array({ax::Value(0), ax::Value(0), ax::Value(2), ax::Value(2), array({ax::Value(2)})});
    // A chunk is 32 cells wide, so a width of 33 cannot belong to one.
    ax::Value tooWide = array({ax::Value(0), ax::Value(0), ax::Value(33), ax::Value(1), array({})});
    // The command still reports success, and the valid entry placed last is applied although both
    // entries before it are skipped.
    EXPECT_TRUE(run(3, {shortData, tooWide, chunkEntry(32, 32)}));
    EXPECT_EQ(zone->getBlock(0, 0, false), nullptr);
    EXPECT_NE(zone->getBlock(40, 40, false), nullptr);
}

// A change entry reads x, y, layer, id of the entity that made it, item code, modifier. Layer 1 is
// the back, 2 the front and 3 the liquid.
TEST_F(ZoneCommands, BlockChangesApplyByLayerAndSkipTheLocalPlayersEcho)
{
    // The chunk has to be there first, because the changes below act only on loaded blocks.
    run(3, {chunkEntry(0, 0)});
    player->setEntityId(77);
    kelvor::BaseBlock* block = zone->getBlock(5, 6, false);
    ASSERT_NE(block, nullptr);

    // Id 77 is the local player's own, so this change is dropped. The same change from id 78 goes
    // through.
    run(9, {array({ax::Value(5), ax::Value(6), ax::Value(2), ax::Value(77), ax::Value(kBrick), nil()})});
    EXPECT_EQ(block->getLayerCode(BlockLayer::Front), 0) << "the player's own change";
    run(9, {array({ax::Value(5), ax::Value(6), ax::Value(2), ax::Value(78), ax::Value(kBrick), nil()})});
    EXPECT_EQ(block->getLayerCode(BlockLayer::Front), kBrick);
    // With no entity id there is nothing to match against the player, so the change applies, and
    // item code 0 empties the layer.
    run(9, {array({ax::Value(5), ax::Value(6), ax::Value(2), nil(), ax::Value(0), nil()})});
    EXPECT_EQ(block->getLayerCode(BlockLayer::Front), 0);

    // The modifier 9 is stored as 5, while the item code is taken as given.
    run(9, {array({ax::Value(5), ax::Value(6), ax::Value(3), nil(), ax::Value(kWater), ax::Value(9)})});
    EXPECT_EQ(block->getLayerCode(BlockLayer::Liquid), kWater);
    EXPECT_EQ(block->getLayerMod(BlockLayer::Liquid), 5) << "liquids clamp their modifier";

    // A modifier can be changed without an item code. The run after it gives neither, and the 4
    // set here must survive.
    run(9, {array({ax::Value(5), ax::Value(6), ax::Value(1), nil(), nil(), ax::Value(4)})});
    EXPECT_EQ(block->getLayerMod(BlockLayer::Back), 4);
    run(9, {array({ax::Value(5), ax::Value(6), ax::Value(1), nil(), nil(), nil()})});
    EXPECT_EQ(block->getLayerMod(BlockLayer::Back), 4);

    // Three entries that must change nothing: an unknown layer, a negative column, and a cell
    // whose chunk was not loaded.
    run(9, {array({ax::Value(5), ax::Value(6), ax::Value(7), nil(), ax::Value(kBrick), nil()}),
               array({ax::Value(-5), ax::Value(6), ax::Value(2), nil(), ax::Value(kBrick), nil()}),
               array({ax::Value(40), ax::Value(40), ax::Value(2), nil(), ax::Value(kBrick), nil()})});
    EXPECT_TRUE(capture.contains("[GameCommandBlockChange] Skipping a change of layer 7"));
    EXPECT_EQ(zone->getBlock(40, 40, false), nullptr) << "a change never loads a chunk";
}

TEST_F(ZoneCommands, MetaDataIsSetAndClearedByItsItemCode)
{
    ax::ValueMap sign;
    // The item code under "i" decides whether the entry sets or clears the cell's meta block.
    sign["i"] = ax::Value(int(kBrick));
    run(20, {array({ax::Value(3), ax::Value(4), map(sign)})});
    ASSERT_NE(zone->getMetaBlock(3, 4), nullptr);
    run(20, {array({ax::Value(3), ax::Value(4), nil()})});
    EXPECT_EQ(zone->getMetaBlock(3, 4), nullptr);

    // The sign is put back so that the unknown code 900 has something to clear: it acts on the
    // cell like nil. The second entry uses a column far outside the zone.
    run(20, {array({ax::Value(3), ax::Value(4), map(sign)})});
    ax::ValueMap unknown;
    unknown["i"] = ax::Value(900);
    run(20, {array({ax::Value(3), ax::Value(4), map(unknown)}), array({ax::Value(99999), ax::Value(4), map(sign)})});
    EXPECT_EQ(zone->getMetaBlock(3, 4), nullptr);
}

// Each bad number here has low bits that would form a valid one, so a plain cast to a narrower
// type would let it through and change a real cell.
TEST_F(ZoneCommands, CoordinatesAndCodesOutOfRangeAreRefusedNotNarrowed)
{
    constexpr int64_t kTeleporter = 154;
    // The shift binds tighter than the or, giving 4294967296 + 5 = 4294967301. Its low 32 bits are
    // 5.
    const ax::Value wide(int64_t(1) << 32 | 5);
    run(3, {chunkEntry(0, 0)});
    ax::ValueMap sign;
    sign["i"] = ax::Value(int(kBrick));
    ax::ValueMap field;
    // 65536 + 154 = 65690, whose low 16 bits are 154 again.
    field["i"] = ax::Value(int64_t(65536 + kTeleporter));
    run(20, {array({wide, ax::Value(4), map(sign)}), array({ax::Value(6), ax::Value(4), map(field)})});
    EXPECT_EQ(zone->getMetaBlock(5, 4), nullptr) << "2^32 + 5 is not column 5";
    EXPECT_EQ(zone->getMetaBlock(6, 4), nullptr);
    EXPECT_TRUE(zone->getForceFields().empty()) << "65690 is not the teleporter's 154";
    EXPECT_TRUE(capture.contains("[GameCommandBlockMeta] Skipping meta data at 4294967301x4, outside every zone"));
    EXPECT_TRUE(capture.contains("[GameCommandBlockMeta] Item code 65690 is no item"));

    // The faults are a column, an item code (65536 + 131 = 65667) and a modifier (256 + 3 = 259,
    // low byte 3). Each entry has a cell of its own, so the checks below tell them apart.
    run(9, {array({wide, ax::Value(6), ax::Value(2), nil(), ax::Value(kBrick), nil()}),
               array({ax::Value(6), ax::Value(6), ax::Value(2), nil(), ax::Value(int64_t(65536 + kBrick)), nil()}),
               array({ax::Value(7), ax::Value(6), ax::Value(1), nil(), nil(), ax::Value(256 + 3)})});
    EXPECT_EQ(zone->getBlock(5, 6, false)->getFront(), 0);
    EXPECT_EQ(zone->getBlock(6, 6, false)->getFront(), 0);
    EXPECT_EQ(zone->getBlock(7, 6, false)->getBackMod(), 0);
    EXPECT_TRUE(capture.contains("[GameCommandBlockChange] Skipping a change at 6x6 to an item or mod out of range"));

    // 65536 + 7 = 65543 would be row 7 in 16 bits. The valid height in front of it still reaches
    // column 10, while column 11 keeps -1, the value of a column without a height.
    run(15, {array({ax::Value(10), ax::Value(0), ax::Value(0), array({ax::Value(5), ax::Value(1 << 16 | 7)})})});
    EXPECT_EQ(zone->getLightHeight(10), 5);
    EXPECT_EQ(zone->getLightHeight(11), -1) << "65543 is no row";

    // Explored chunks count only once the zone is running. Without this call the check below would
    // pass for the wrong reason.
    enterZone();
    run(53, {array({ax::Value(int64_t(1) << 32 | 1)})});
    EXPECT_FALSE(zone->isChunkExplored(1));
}

TEST_F(ZoneCommands, LightHeightsFillRunsOfColumnsInsideTheZone)
{
    // An entry's heights go to consecutive columns from its first number on. The run at 62 gives
    // column 63 its second height, 2. The run at -2 covers -2, -1 and 0, so only its third height,
    // 9, lands in column 0.
    run(15, {array({ax::Value(10), ax::Value(0), ax::Value(0), array({ax::Value(5), ax::Value(6), ax::Value(7)})}),
                array({ax::Value(62), ax::Value(0), ax::Value(0), array({ax::Value(1), ax::Value(2), ax::Value(3)})}),
                array({ax::Value(-2), ax::Value(0), ax::Value(0), array({ax::Value(8), ax::Value(8), ax::Value(9)})})});
    EXPECT_EQ(zone->getLightHeight(10), 5);
    EXPECT_EQ(zone->getLightHeight(11), 6);
    EXPECT_EQ(zone->getLightHeight(12), 7);
    EXPECT_EQ(zone->getLightHeight(63), 2);
    EXPECT_EQ(zone->getLightHeight(0), 9);
    // Column 13 follows directly behind the first run and must stay unset.
    EXPECT_EQ(zone->getLightHeight(13), -1);
}

TEST_F(ZoneCommands, ZoneStatusPostsItsEventAndExploredChunksCountOnlyInARunningZone)
{
    // The events are recorded in the order they arrive, and the last check compares the whole
    // list, so an extra event fails the test too.
    recordEvents({"zoneStatusDidChange", "playerDidExploreChunk"});
    ax::ValueMap status;
    status["w"] = array({ax::Value(0.5), ax::Value(0.25)});
    run(17, {map(status)});
    EXPECT_EQ(zone->getWeather().size(), 2u);

    run(53, {array({ax::Value(1)})});
    EXPECT_FALSE(zone->isChunkExplored(1)) << "the zone is loading";
    enterZone();
    // Chunks 1 and 3 count and post one event each. The indices -4 and 1 << 30 are dropped without
    // an event, as was the run made while the zone was loading.
    run(53, {array({ax::Value(1)}), array({ax::Value(3)}), array({ax::Value(-4)}), array({ax::Value(1 << 30)})});
    EXPECT_TRUE(zone->isChunkExplored(1));
    EXPECT_TRUE(zone->isChunkExplored(3));
    EXPECT_EQ(events, (std::vector<std::string>{"zoneStatusDidChange", "playerDidExploreChunk", "playerDidExploreChunk"}));
}

TEST_F(ZoneCommands, WeatherThatIsNoFiniteFractionNeverReachesTheZone)
{
    // Only the first and the last of the six weather values vary. The local map hides the map()
    // helper inside this lambda.
    auto status = [](ax::Value time, ax::Value acidity) {
        ax::ValueMap map;
        map["w"] = array({std::move(time), ax::Value(0), ax::Value("unused"), ax::Value(2000), ax::Value(3000),
            std::move(acidity)});
        return map;
    };
    // 5000 is in range and passes unchanged, while 1e30 is finite but too large and is cut to
    // 10000. The text at index 2 is kept as it is.
    run(17, {map(status(ax::Value(5000), ax::Value(1e30)))});
    ASSERT_EQ(zone->getWeather().size(), 6u);
    EXPECT_DOUBLE_EQ(zone->getWeather()[0].asDouble(), 5000.0);
    EXPECT_DOUBLE_EQ(zone->getWeather()[5].asDouble(), 10000.0) << "a fraction of at most one";
    EXPECT_EQ(zone->getWeather()[2].asString(), "unused");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bad value comes as a double, a float and a string, since each kind is converted to a
    // number in its own way. The 5000 from the first message must outlast all three.
    for (ax::Value bad : {ax::Value(nan), ax::Value(-std::numeric_limits<float>::infinity()), ax::Value("nan")}) {
        run(17, {map(status(bad, ax::Value(0)))});
        EXPECT_DOUBLE_EQ(zone->getWeather()[0].asDouble(), 5000.0) << bad.asString();
    }
    EXPECT_TRUE(capture.contains("[GameCommandZoneStatus] Ignoring weather with a value that is no finite number"));
}

TEST_F(ZoneCommands, EntityPositionsMoveFlipAndAnimateEntities)
{
    zone->addEntity(7, 5, "crow", {});
    zone->addEntity(8, 0, "friend", {});
    kelvor::Entity* crow = zone->getEntity(7);
    kelvor::Entity* avatar = zone->getEntity(8);
    ASSERT_NE(crow, nullptr);
    ASSERT_TRUE(avatar->isAvatar());
    // An entry reads id, x, y, two zeros here, facing, two empty fields, animation.
    auto position = [](int id, ax::Value facing, ax::Value animation) {
        return array({ax::Value(id), ax::Value(250), ax::Value(300), ax::Value(0), ax::Value(0), facing, ax::Value(),
            ax::Value(), animation});
    };
    // Nothing has id 99, so that entry finds no entity to move.
    run(6, {position(7, ax::Value(1), ax::Value(2)), position(8, ax::Value(1), ax::Value(2)),
               position(99, ax::Value(1), ax::Value(2))});
    // Positions are scaled by 0.8, with y turned downwards: 250 * 0.8 = 200 and 300 * 0.8 = 240.
    // The crow gets 40 more on both axes, giving 240 and -280. The avatar gets the 40 only on y,
    // so its x stays 200.
    EXPECT_EQ(crow->getTargetPosition(), ax::Vec2(240.0f, -280.0f));
    EXPECT_FALSE(crow->isFlipped());
    EXPECT_EQ(crow->getCurrentAnimation(), -1) << "a framed entity plays no animation";
    EXPECT_EQ(avatar->getTargetPosition(), ax::Vec2(200.0f, -280.0f));

    // A missing facing flips the entity, while a facing of 1 does not.
    run(6, {position(7, ax::Value(), ax::Value())});
    EXPECT_TRUE(crow->isFlipped());
    // 257 is 256 + 1, so as a byte it is 1 and faces like the first message.
    run(6, {position(7, ax::Value(257), ax::Value(1))});
    EXPECT_FALSE(crow->isFlipped()) << "the facing is a signed byte";
}

TEST_F(ZoneCommands, EntityPositionsFarOrNotFiniteAreRefused)
{
    zone->addEntity(7, 5, "crow", {});
    kelvor::Entity* crow = zone->getEntity(7);
    ASSERT_NE(crow, nullptr);
    auto position = [](ax::Value x, ax::Value y) {
        return array({ax::Value(7), x, y, ax::Value(0), ax::Value(0), ax::Value(1), ax::Value(), ax::Value(),
            ax::Value(1)});
    };
    // One valid move first, so that a refused position can be told from one that was never set.
    run(6, {position(ax::Value(250), ax::Value(300))});
    const ax::Vec2 kept = crow->getTargetPosition();
    const double infinity = std::numeric_limits<double>::infinity();
    // Beside NaN and the infinities stand finite values: 1e300 fits no integer type, 9.2e18 is
    // close to the 64-bit limit, and 64 * 100 * 3 = 19200 is an ordinary number that only a range
    // check can refuse.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{std::nan(""), 300.0}, {250.0, infinity},
             {-infinity, 300.0}, {1e300, 300.0}, {9.2e18, -9.2e18}, {250.0, 64.0 * 100.0 * 3.0}}) {
        run(6, {position(ax::Value(x), ax::Value(y))});
        EXPECT_EQ(crow->getTargetPosition(), kept) << x << ", " << y;
    }
    // With the scale of 0.8 and the offset of 40, -200 becomes -160 + 40 = -120, and 6500 becomes
    // -(5200 + 40) = -5240.
    run(6, {position(ax::Value(-200), ax::Value(6500))});
    EXPECT_EQ(crow->getTargetPosition(), ax::Vec2(-120.0f, -5240.0f)) << "a little past the edge still moves";
}

TEST_F(ZoneCommands, EntityStatusAddsAndRemovesAndSkipsOnlyTheLocalPlayer)
{
    player->setEntityId(77);
    // An entry reads id, kind, name, status, details. Status 1 adds the entity and 0 removes it.
    auto status = [](int id, ax::Value code, int present, ax::Value details) {
        return array({ax::Value(id), code, ax::Value("Name"), ax::Value(present), details});
    };
    ax::ValueMap vanish;
    vanish["!"] = ax::Value("v");
    // The local player's entry stands in the middle on purpose: leaving the loop there would lose
    // entity 10. That entry also has no kind, which is read as 0.
    run(7, {status(9, ax::Value(12), 1, ax::Value()), status(77, ax::Value(0), 1, ax::Value()),
               status(10, ax::Value(), 1, ax::Value())});
    ASSERT_NE(zone->getEntity(9), nullptr);
    EXPECT_EQ(zone->getEntity(9)->getCode(), 12);
    EXPECT_TRUE(zone->getEntity(9)->getDetails().empty());
    EXPECT_EQ(zone->getEntity(77), nullptr);
    ASSERT_NE(zone->getEntity(10), nullptr) << "entries after the player's own still apply";
    EXPECT_EQ(zone->getEntity(10)->getCode(), 0);

    // Removal works with and without details. Status 7 is neither adding nor removing, so entity
    // 11 never appears.
    run(7, {status(9, ax::Value(12), 0, map(vanish)), status(10, ax::Value(), 0, ax::Value()),
               status(11, ax::Value(3), 7, ax::Value())});
    EXPECT_EQ(zone->getEntity(9), nullptr);
    EXPECT_EQ(zone->getEntity(10), nullptr);
    EXPECT_EQ(zone->getEntity(11), nullptr);
}

// Ids run from 1, so id 512 is the last entry taken and 513 the first one dropped.
TEST_F(ZoneCommands, OneEntityStatusTakesAtMostItsBoundOfEntriesWithAWarning)
{
    ax::ValueVector entries;
    for (int id = 1; id <= 600; ++id)
        entries.push_back(array({ax::Value(id), ax::Value(12), ax::Value(""), ax::Value(1), ax::Value()}));
    run(7, entries);
    EXPECT_NE(zone->getEntity(512), nullptr);
    EXPECT_EQ(zone->getEntity(513), nullptr);
    EXPECT_TRUE(capture.contains("600 entries in one message; the first 512 are taken"));
    ax::ValueVector removals;
    // Exactly 512 removals fit the bound, so a single message can clear them.
    for (int id = 1; id <= 512; ++id)
        removals.push_back(array({ax::Value(id), ax::Value(12), ax::Value(""), ax::Value(0), ax::Value()}));
    run(7, removals);
    EXPECT_EQ(zone->getEntity(1), nullptr);
}

TEST_F(ZoneCommands, EntityStatusRefusesIdsKindsAndStatusesPastTheirWidth)
{
    const int64_t wrap = int64_t(1) << 32;
    auto status = [](ax::Value id, ax::Value code, ax::Value present) {
        return array({id, code, ax::Value(""), present, ax::Value()});
    };
    // Cut to their low bits, the first three entries would each add entity 9 of kind 12: the id
    // and the kind by dropping 2^32, the status because 257 has the low byte 1. One check on
    // entity 9 therefore covers them all. The log counts entries from 0.
    run(7, {status(ax::Value(wrap + 9), ax::Value(12), ax::Value(1)),
               status(ax::Value(9), ax::Value(wrap + 12), ax::Value(1)),
               status(ax::Value(9), ax::Value(12), ax::Value(257)),
               status(ax::Value(10), ax::Value(12), ax::Value(1))});
    EXPECT_EQ(zone->getEntity(9), nullptr) << "no entry becomes its low bits";
    ASSERT_NE(zone->getEntity(10), nullptr) << "the entries after a refused one still apply";
    EXPECT_TRUE(capture.contains("Entry 0 refused: its id, kind or status is out of range"));
    EXPECT_TRUE(capture.contains("Entry 2 refused"));
    run(7, {status(ax::Value(10), ax::Value(12), ax::Value(0))});
    EXPECT_EQ(zone->getEntity(10), nullptr);
}

TEST_F(ZoneCommands, OnlyAPlayerThatVanishesPlaysItsDeathEffects)
{
    // The "!" detail tells how a player leaves: "v" is vanishing, "a" is walking out.
    auto status = [](int id, int present, const char* exit) {
        ax::ValueMap details;
        details["!"] = ax::Value(exit);
        return array({ax::Value(id), ax::Value(0), ax::Value("Name"), ax::Value(present), map(details)});
    };
    // Either of the two sounds counts. The instance is fetched on each call because the test
    // destroys it in between, and a kept pointer would dangle.
    auto deathSoundPlayed = [] {
        kelvor::AudioManager* audio = kelvor::AudioManager::getInstance();
        return audio->getLastStart("death-1") > 0.0 || audio->getLastStart("death-2") > 0.0;
    };
    run(7, {status(8, 1, "a"), status(9, 1, "a")});
    EXPECT_EQ(zone->getOtherPlayerCount(), 2);
    // Starts again with a new audio manager, so the arrivals above cannot be mistaken for a death
    // sound.
    kelvor::AudioManager::destroyInstance();
    run(7, {status(8, 0, "a")});
    EXPECT_FALSE(deathSoundPlayed()) << "walking out of the zone is silent";
    run(7, {status(9, 0, "v")});
    EXPECT_TRUE(deathSoundPlayed());
    EXPECT_EQ(zone->getEntity(9), nullptr);
    EXPECT_EQ(zone->getOtherPlayerCount(), 0);
}

TEST_F(ZoneCommands, EntityChangesReachZoneEntitiesAndTheLocalAvatar)
{
    player->setEntityId(77);
    player->createAvatar({});
    zone->addEntity(9, 12, "crow", {});
    ax::ValueMap hat;
    hat["hat"] = ax::Value("red");
    // Entity 9 is found in the zone, while id 77 is the local avatar, which hangs on the player.
    // Id 5 belongs to nobody and must be passed over.
    run(8, {array({ax::Value(9), map(hat)}), array({ax::Value(77), map(hat)}), array({ax::Value(5), map(hat)})});
    EXPECT_EQ(zone->getEntity(9)->getDetails().at("hat").asString(), "red");
    EXPECT_EQ(player->getAvatar()->getDetails().at("hat").asString(), "red");
}

TEST_F(ZoneCommands, ADialogIsDeclinedAtOnce)
{
    ax::ValueMap dialog;
    dialog["title"] = ax::Value("Sign");
    // The reply goes out under the same command id, 45, with the dialog's id first and then a list
    // holding only "cancel".
    run(45, {ax::Value(7), map(dialog)});
    auto replies = sink.withId(45);
    ASSERT_EQ(replies.size(), 1u);
    const ax::ValueVector& reply = replies[0].arguments;
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[0].asInt(), 7) << "the dialog id as it came";
    EXPECT_EQ(reply[1], array({ax::Value("cancel")}));
}

}
