/*
 * Runs server messages that concern the player through the command fixture and checks the
 * resulting state, events, sounds and labels. Several tests send a message twice, before and after
 * enterZone(), because a loading zone takes the new values but holds back or merges the reactions
 * to them. Other cases feed values that are out of range or of the wrong type and expect the old
 * state to stay or a default to be used. The teleport tests also catch outgoing messages in a sink
 * and move time on by hand through the scheduler.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/AudioManager.h"
#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "gui/MultiLabel.h"
#include "render/WorldRenderer.h"
#include "shell/GameManager.h"
#include "shell/TcpClient.h"
#include "support/CommandFixture.h"
#include "support/ZoneHarness.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace {

using kelvor::test::array;
using kelvor::test::map;

// The avatar is made on request only, as the tests that need one are those on flinching and on the
// sounds of pain.
class PlayerCommands : public kelvor::test::CommandFixture {
protected:
    void giveAvatar()
    {
        player->createAvatar({});
    }
};

TEST_F(PlayerCommands, PlayerPositionPlacesThePlayerAtTheBlockCentreAndEndsARespawn)
{
    configureZone();
    player->setRespawnRequestedAt(12.5);
    EXPECT_TRUE(run(5, {ax::Value(10), ax::Value(20)}));
    // A block is 80 units wide and y grows downwards in blocks but upwards in the world: 10 * 80 +
    // 40 = 840 and -(20 * 80 + 40) = -1640.
    EXPECT_EQ(player->getPosition(), ax::Vec2(840.0f, -1640.0f));
    EXPECT_EQ(player->getRespawnRequestedAt(), 0.0);
    EXPECT_EQ(zone->getWorldRenderer()->getCameraTarget(), ax::Vec2(840.0f, -1640.0f)) << "the camera snaps";

    // Positions outside the zone, or no numbers at all, leave the player where it is.
    player->setRespawnRequestedAt(3.0);
    // Columns 64 and -1 lie beyond the two sides of the zone. NaN and 1e30 fit no integer, and
    // converting them to one is undefined behaviour in C++, so they must be refused before the
    // conversion.
    for (const ax::ValueVector& position : {ax::ValueVector{ax::Value(64), ax::Value(3)},
             ax::ValueVector{ax::Value(-1), ax::Value(3)}, ax::ValueVector{ax::Value(NAN), ax::Value(3)},
             ax::ValueVector{ax::Value(3), ax::Value(1e30)}})
        run(5, position);
    EXPECT_EQ(player->getPosition(), ax::Vec2(840.0f, -1640.0f));
    // A refused position must not count as the answer to a respawn request, so the time set above
    // stays.
    EXPECT_EQ(player->getRespawnRequestedAt(), 3.0);
}

TEST_F(PlayerCommands, HealthDropsFlashTheAvatarOnlyWhileTheZoneRuns)
{
    giveAvatar();
    kelvor::EntityAnimatedHuman* avatar = player->getAvatar();
    ASSERT_NE(avatar, nullptr);
    recordEvents({"healthDidChange"});
    player->setHealth(5.0f);
    // Kept as the baseline: a flinch moves this time forward, so comparing with it shows whether
    // one took place.
    const double restingFace = avatar->getFaceUntil();
    run(18, {ax::Value(4.5)});
    EXPECT_EQ(avatar->getFaceUntil(), restingFace) << "the zone is loading";
    EXPECT_FLOAT_EQ(player->getHealth(), 4.5f);

    enterZone();
    run(18, {ax::Value(3)});
    const double flinch = avatar->getFaceUntil();
    EXPECT_GT(flinch, restingFace) << "a drop flinches";
    EXPECT_EQ(avatar->getHeadTint(), ax::Color3B(20, 80, 255)) << "piercing damage while short of breath";
    run(18, {ax::Value(4)});
    EXPECT_EQ(avatar->getFaceUntil(), flinch) << "a rise";
    EXPECT_FLOAT_EQ(player->getHealth(), 4.0f);
    // The value true reads as 1, so health falls from 4 to 1 rather than the message being
    // refused.
    run(18, {ax::Value(true)});
    EXPECT_FLOAT_EQ(player->getHealth(), 1.0f) << "booleans count as numbers";
    run(18, {ax::Value(900)});
    EXPECT_FLOAT_EQ(player->getHealth(), player->getMaxHealth());
    // The five events come from the messages that set 4.5, 3, 4, 1 and the maximum. The direct
    // setHealth(5.0f) above adds none, since health was 5 already.
    EXPECT_EQ(events.size(), 5u) << "setting the health it already has posts nothing";
}

TEST_F(PlayerCommands, AHealthLossOfAWholePointSoundsHeavyAndLessSoundsLight)
{
    giveAvatar();
    // The sound table is nested by kind, then by sex, then by strength, and ends in a list of
    // sound names. With one name in each list, the sound that gets picked is certain.
    ax::ValueMap male;
    male["light"] = ax::Value(ax::ValueVector{ax::Value("ouch-light")});
    male["heavy"] = ax::Value(ax::ValueVector{ax::Value("ouch-heavy")});
    ax::ValueMap ouch;
    ouch["male"] = ax::Value(male);
    ax::ValueMap audioSection;
    audioSection["ouch"] = ax::Value(ouch);
    // Starts from a fresh manager, so that a start time left by an earlier test cannot pass for a
    // sound played here.
    kelvor::AudioManager::destroyInstance();
    kelvor::AudioManager* audio = kelvor::AudioManager::getInstance();
    audio->configure(audioSection);
    player->setHealth(5.0f);
    run(18, {ax::Value(4.8)});
    EXPECT_EQ(audio->getLastStart("ouch-heavy"), 0.0) << "nothing plays while the zone loads";
    enterZone();
    // Health stands at 4.8 after the message sent while loading. The step to 4.3 loses half a
    // point and sounds light; the step from 4.3 to 3.3 loses a whole point and sounds heavy. The
    // cases depend on this order.
    struct Case {
        double health;
        const char* heard;
        const char* silent;
    } cases[] = {{4.3, "ouch-light", "ouch-heavy"}, {3.3, "ouch-heavy", "ouch-light"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        // Clears the start times again, or the light sound of the first case would still be on
        // record when the second expects silence from it.
        kelvor::AudioManager::destroyInstance();
        audio = kelvor::AudioManager::getInstance();
        audio->configure(audioSection);
        run(18, {ax::Value(c.health)});
        EXPECT_GT(audio->getLastStart(c.heard), 0.0);
        EXPECT_EQ(audio->getLastStart(c.silent), 0.0);
    }
    // Drops the instance holding the test's sound table so that later tests do not inherit it.
    kelvor::AudioManager::destroyInstance();
}

TEST_F(PlayerCommands, SkillsPostOneChangeWhileLoadingAndOnePerSkillInTheZone)
{
    recordEvents({"playerSkillDidChange"});
    run(35, {array({ax::Value("mining"), ax::Value(4)}), array({ax::Value("stamina"), ax::Value(9)})});
    EXPECT_EQ(player->getBaseSkill("mining"), 4);
    EXPECT_EQ(player->getBaseSkill("stamina"), 9);
    // Maximum health follows the stamina level, here 9.
    EXPECT_FLOAT_EQ(player->getMaxHealth(), 9.0f);
    // Two skills arrived, but while loading they share a single event; in the zone below, two
    // skills post two.
    EXPECT_EQ(events.size(), 1u);

    enterZone();
    events.clear();
    run(35, {array({ax::Value("mining"), ax::Value(5)}), array({ax::Value("building"), ax::Value(2)})});
    EXPECT_EQ(events.size(), 2u);

    // 2^32 + 5 is no level, not level 5.
    run(35, {array({ax::Value("building"), ax::Value(int64_t(4294967301))})});
    EXPECT_EQ(player->getBaseSkill("building"), 2);
    EXPECT_TRUE(capture.contains("[GameCommandSkill] Skill building has a level out of range: 4294967301"));
}

TEST_F(PlayerCommands, StatsSetFreezeAndBreathAndIgnoreOtherNames)
{
    recordEvents({"freezeDidChange", "breathDidChange"});
    // The entries apply in order. Freeze becomes 0.25, the text "0.5" converts to a number for
    // breath, steam is passed over without an event, and the array sets freeze back to 0. That
    // makes three events, with freeze first and last.
    run(44, {array({ax::Value("freeze"), ax::Value(0.25)}), array({ax::Value("breath"), ax::Value("0.5")}),
                array({ax::Value("steam"), ax::Value(3)}), array({ax::Value("freeze"), array({})})});
    EXPECT_FLOAT_EQ(player->getFreeze(), 0.0f) << "a vector converts to the default";
    EXPECT_FLOAT_EQ(player->getBreath(), 0.5f);
    EXPECT_EQ(events, (std::vector<std::string>{"freezeDidChange", "breathDidChange", "freezeDidChange"}));
}

TEST_F(PlayerCommands, AnAchievementIsAnnouncedOnceAndOnlyInTheZone)
{
    recordEvents({"playerDidAchieve"});
    // While loading, the achievement is stored in silence. This is why the same title brings no
    // announcement once the zone runs.
    run(29, {array({ax::Value("First dig"), ax::Value(10)})});
    EXPECT_TRUE(events.empty());
    enterZone();
    run(29, {array({ax::Value("First dig"), ax::Value(10)}), array({ax::Value("Deep"), ax::Value(20)}),
                array({ax::Value("Deep"), ax::Value(20)})});
    // "First dig" is known already and the second "Deep" repeats the first, so only one of the
    // three entries is announced.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(player->getAchievements().size(), 2u);
}

TEST_F(PlayerCommands, InventorySkipsUnknownCodesAndMalformedValues)
{
    recordEvents({"inventoryDidChange"});
    ax::ValueMap inventory;
    // Each key is an item code written as text, and its value holds quantity, container and slot
    // in that order.
    inventory["2"] = array({ax::Value(14), ax::Value("h"), ax::Value(3)});
    inventory["10"] = array({ax::Value(1), ax::Value("inventory"), ax::Value(7)});
    inventory["122"] = array({ax::Value(1), ax::Value("x"), ax::Value(0)});
    inventory["6"] = ax::Value(5);
    // This one lacks the slot, so it is skipped.
    inventory["7"] = array({ax::Value(1), ax::Value("i")});
    inventory["64999"] = array({ax::Value(1), ax::Value("i"), ax::Value(0)});
    // A parser that stops at the first odd character would read this key as 2 and overwrite the
    // good entry for item 2.
    inventory["2x"] = array({ax::Value(1), ax::Value("i"), ax::Value(0)});
    inventory["5"] = array({ax::Value(int64_t(1) << 40), ax::Value("i"), ax::Value(0)});
    inventory["15"] = array({ax::Value(1), ax::Value("h"), ax::Value(int64_t(1) << 40)});
    // Refused for its negative quantity. Item 3 must therefore stay empty, which also shows that
    // key 65539, 65536 + 3, was not cut down to it.
    inventory["3"] = array({ax::Value(-2), ax::Value("i"), ax::Value(0)});
    // The quantity is text here. Unlike the breath stat, it is not converted, and the entry is
    // refused.
    inventory["8"] = array({ax::Value("9"), ax::Value("i"), ax::Value(0)});
    // Past 16 bits a key names no item; its low bits would be earth's code.
    inventory["65539"] = array({ax::Value(4), ax::Value("i"), ax::Value(0)});
    run(4, {map(inventory)});
    using kelvor::InventoryContainer;
    ASSERT_NE(player->getInventoryItem(2), nullptr);
    EXPECT_EQ(player->getInventoryItem(2)->getQuantity(), 14);
    EXPECT_EQ(player->getInventoryItem(2)->getContainer(), InventoryContainer::Hotbar);
    EXPECT_EQ(player->getInventoryItem(2)->getSlot(), 3);
    ASSERT_NE(player->getInventoryItem(10), nullptr);
    EXPECT_EQ(player->getInventoryItem(10)->getContainer(), InventoryContainer::Inventory) << "the first letter";
    EXPECT_EQ(player->getInventoryItem(122)->getContainer(), InventoryContainer::Inventory)
        << "an unknown container places the item while loading";
    EXPECT_EQ(player->getInventoryItem(6), nullptr);
    EXPECT_EQ(player->getInventoryItem(7), nullptr);
    for (uint16_t refused : {5, 15, 3, 8})
        EXPECT_EQ(player->getInventoryItem(refused), nullptr) << refused << ": out of range or not an integer";
    // Items 2, 10 and 122 are the ones that got through.
    EXPECT_EQ(player->getInventorySize(), 3u);
    EXPECT_EQ(events.size(), 1u) << "once after the batch while loading";
    EXPECT_TRUE(capture.contains("[GameCommandPlayerInventory] Unknown item code: 64999"));
    EXPECT_TRUE(capture.contains("[GameCommandPlayerInventory] Unknown item code: 2x"));
    EXPECT_TRUE(capture.contains("[GameCommandPlayerInventory] Unknown item code: 65539"));
    EXPECT_TRUE(capture.contains("[GameCommandPlayerInventory] Item 15 has a quantity or slot out of range"));

    enterZone();
    events.clear();
    run(4, {map(inventory)});
    EXPECT_TRUE(events.empty());
}

TEST_F(PlayerCommands, EffectsPlayAtTheirPointAndEmotesShowOnlyTexts)
{
    kelvor::WorldRenderer* renderer = zone->getWorldRenderer();
    ax::Node* labels = renderer->getLabelLayer();
    // The count before any emote, so that labels already in the layer do not matter.
    const size_t texts = labels->getChildrenCount();
    run(30, {ax::Value(250), ax::Value(300), ax::Value("emote"), ax::Value(5)});
    EXPECT_EQ(labels->getChildrenCount(), texts);
    run(30, {ax::Value(250), ax::Value(300), ax::Value("emote"), ax::Value("hi!")});
    ASSERT_EQ(labels->getChildrenCount(), texts + 1);
    auto* label = dynamic_cast<kelvor::MultiLabel*>(labels->getChildren().back());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getSourceText(), "hi!");
    // Effect positions are in hundredths of a block: 250 / 100 * 80 = 200, and 300 gives -240
    // because y is flipped. Unlike a player position, no half block is added.
    EXPECT_EQ(label->getPosition(), ax::Vec2(200.0f, -240.0f));
    EXPECT_EQ(label->getColor(), ax::Color3B::WHITE);

    // A bomb one block from the player shakes the world for 0.2 n × 0.95 s: the count shows in the shake.
    player->setPosition(ax::Vec2(0.0f, 0.0f));
    // For a count of 3 the shake lasts 0.2 * 3 * 0.95 = 0.57 s. The huge count is held at 100,
    // which gives 19 s, while a negative count and a text play nothing.
    struct Case {
        ax::Value count;
        int64_t played;
    } cases[] = {{ax::Value(3), 3}, {ax::Value(int64_t(1) << 40), 100}, {ax::Value(-7), 0}, {ax::Value("x"), 0}};
    for (const auto& c : cases) {
        // Ends the shake of the case before; otherwise the 19 s of the second case would still be
        // running when the third expects 0.
        renderer->leaveZone();
        run(30, {ax::Value(100), ax::Value(0), ax::Value("bomb"), c.count});
        EXPECT_NEAR(renderer->getShakeTimeLeft(), 0.2f * float(c.played) * 0.95f, 1e-4f) << c.count.getDescription();
    }
}

// The teleport with the game manager of the test executable, whose link the recording sink replaces.
class PlayerTeleport : public kelvor::test::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // The sink is in place before the zone is entered, so messages sent from then on are
        // recorded.
        kelvor::TcpClient::setMessageSink(&sink);
        enterZone();
    }

    void TearDown() override
    {
        // The client holds a plain pointer to a member of this fixture, so it must be taken back
        // before the fixture is destroyed.
        kelvor::TcpClient::setMessageSink(nullptr);
        player->setChangingZone(false);
        CommandFixture::TearDown();
    }

    kelvor::test::RecordingMessageSink sink;
};

TEST_F(PlayerTeleport, TheRequestCarriesTheZoneIdAndGivesUpAfterTwentySeconds)
{
    recordEvents({"alert", "playerDidDeactivateZoneTeleport"});
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    player->teleport("z77aa00bb11");
    const auto requests = sink.withId(24);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].arguments, ax::ValueVector{ax::Value("z77aa00bb11")});
    EXPECT_TRUE(player->isTeleporting());
    EXPECT_TRUE(player->isChangingZone()) << "the lost link signs in again";
    ASSERT_NE(manager->getOverlay(), nullptr);
    EXPECT_TRUE(manager->getOverlay()->isVisible());
    // Time moves only through these updates, so the test does not wait. 38 steps of 0.5 s make 19
    // s, just short of the limit, and the four steps that follow reach 21 s, just past it.
    for (int i = 0; i < 38; ++i)
        scheduler->update(0.5f);
    EXPECT_TRUE(player->isTeleporting()) << "19 s in";
    for (int i = 0; i < 4; ++i)
        scheduler->update(0.5f);
    EXPECT_FALSE(player->isTeleporting());
    EXPECT_FALSE(player->isChangingZone());
    EXPECT_EQ(manager->getOverlay(), nullptr) << "control is back";
    // The teleport is switched off before the alert is posted, and listeners see the events in
    // that order.
    EXPECT_EQ(events, (std::vector<std::string>{"playerDidDeactivateZoneTeleport", "alert"}));

    // A zone that begins in time ends the teleport without the alert.
    events.clear();
    player->teleport("z77aa00bb11");
    zone->begin();
    EXPECT_FALSE(player->isTeleporting());
    // 25 s pass, more than the limit of 20, so a timer still alive after the zone began would post
    // its alert here.
    for (int i = 0; i < 50; ++i)
        scheduler->update(0.5f);
    EXPECT_EQ(events, std::vector<std::string>{"playerDidDeactivateZoneTeleport"});
}

}
