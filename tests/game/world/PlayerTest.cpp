/*
 * Checks the player's own state: skills and vitals with their limits and events, the avatar and
 * body that configure builds, and the effects of reset and respawn. The fixture puts Entity on the
 * harness clock and collects dispatcher events as text in posting order, so a test can compare a
 * whole sequence at once. Vitals are tested on a player without an avatar, while tests that look
 * at the avatar call configure first. Time moves by hand: advance drives the clock, and delayed
 * calls also need the director's scheduler to be updated.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "platform/FileUtils.h"
#include "render/WorldRenderer.h"
#include "base/scheduling/Scheduler.h"
#include "support/JsonValues.h"
#include "ui/fonts/FontAtlasCache.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"
#include "world/Entity.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::Player;
using kelvor::WorldZone;
using kelvor::test::BlockWords;

// A text that does not parse marks the test as failed but lets it go on. Anything other than a map
// becomes an empty map, so callers can pass the result straight to the player.
ax::ValueMap json(std::string_view text)
{
    ax::Value value;
    EXPECT_TRUE(kelvor::test::parseJsonValue(text, value));
    return value.getType() == ax::Value::Type::MAP ? value.asValueMap() : ax::ValueMap{};
}

class PlayerTest : public kelvor::test::ZoneHarness {
protected:
    void SetUp() override
    {
        // The recording device is in place before the harness starts and, in TearDown, goes only
        // after the harness has finished.
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ZoneHarness::SetUp();
        // The avatar's timers run on the fake clock with the player's: a loaded machine's wall clock would
        // age a floating text between two lines of a test.
        kelvor::Entity::setClock(&clock);
        // With false the folder is searched after the paths already known.
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        // A disabled dispatcher delivers nothing, and the recorded lists would stay empty.
        ax::Director::getInstance()->getEventDispatcher()->setEnabled(true);
    }

    void TearDown() override
    {
        // The callbacks hold a pointer to this fixture, so they are taken off before it goes away.
        for (ax::EventListenerCustom* listener : listeners)
            ax::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        // Entity keeps the address of the clock it was given, so it is taken back before the
        // harness is torn down.
        kelvor::Entity::setClock(nullptr);
        ZoneHarness::TearDown();
        // Floating texts cached their font for the process.
        ax::FontAtlasCache::purgeCachedData();
        device.reset();
    }

    // Events of the names in the order posted; health changes carry their three floats.
    void recordEvents(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            listeners.push_back(ax::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
                name, [this, name](ax::EventCustom* event) {
                    // The name is captured by value: the vector passed in may be a temporary that
                    // is gone before the first event arrives.
                    std::string entry = name;
                    if (name == "healthDidChange") {
                        // The user data has no type of its own, so the event's name decides the
                        // cast. The order is old value, new value, maximum: a drop from 10 to a
                        // maximum of 6 reads "10 6 6".
                        const auto* values = static_cast<const float*>(event->getUserData());
                        entry += fmt::format(" {} {} {}", values[0], values[1], values[2]);
                    } else if (name == "deathMessageDidChange") {
                        entry += " " + *static_cast<const std::string*>(event->getUserData());
                    }
                    events.push_back(entry);
                }));
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    std::vector<std::string> events;
    // Each call of recordEvents adds to this list, and TearDown removes what is still in it.
    std::vector<ax::EventListenerCustom*> listeners;
};

TEST_F(PlayerTest, MaximumHealthFollowsEffectiveStamina)
{
    EXPECT_FLOAT_EQ(player->getMaxHealth(), 5.0f) << "no stamina counts as level 1";
    // Each level adds half a point to the 5 of level 1, so level 9 gives 5 + 8 × 0.5 = 9. Level 10
    // goes straight to 10 instead of 9.5, and higher levels add nothing.
    const std::pair<int32_t, float> cases[] = {{1, 5.0f}, {2, 5.5f}, {9, 9.0f}, {10, 10.0f}, {11, 10.0f}, {15, 10.0f}};
    for (const auto& [level, maximum] : cases) {
        player->setSkill("stamina", level);
        EXPECT_FLOAT_EQ(player->getMaxHealth(), maximum) << level;
    }
}

TEST_F(PlayerTest, SkillLevelsFromTheServerStayWithinTheirRange)
{
    player->setSkill("mining", 400);
    EXPECT_EQ(player->getBaseSkill("mining"), 15);
    EXPECT_EQ(player->getSkill("mining"), 15);
    player->setSkill("mining", -3);
    EXPECT_EQ(player->getBaseSkill("mining"), 0);
    EXPECT_EQ(player->getSkill("mining"), 1) << "a skill is at least level 1";
    EXPECT_EQ(player->getSkill("never-set"), 1);
    player->setSkill("engineering", 4);
    // Engineering 4 gives 4 - 0.3 × 4 = 2.8 s. Mining still has base 0 from above, so its speed
    // below is that of level 1.
    EXPECT_NEAR(player->getSteamCooldown(), 2.8f, 1e-5f);
    EXPECT_FLOAT_EQ(player->getMiningSpeed(), 1.0f + 0.75f / 15.0f);
}

TEST_F(PlayerTest, LoweringStaminaClampsHealthWithAnEvent)
{
    player->setSkill("stamina", 10);
    player->setHealth(10.0f);
    recordEvents({"healthDidChange", "playerAccessoriesDidChange"});
    // Level 3 allows 5 + 2 × 0.5 = 6. Health is cut and announced first, and the accessories event
    // follows.
    player->setSkill("stamina", 3);
    EXPECT_FLOAT_EQ(player->getHealth(), 6.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"healthDidChange 10 6 6", "playerAccessoriesDidChange"}));
}

TEST_F(PlayerTest, EmptyingSteamStartsACooldownBelowEngineeringTen)
{
    recordEvents({"steamDidChange", "steamCooldownDidBegin", "steamCooldownDidEnd"});
    player->setSteam(player->getMaxSteam());
    EXPECT_FLOAT_EQ(player->getSteam(), 20.0f);
    player->setSkill("engineering", 4);
    // The value is cut to 0, and reaching 0 starts the 2.8 s cooldown of engineering 4.
    player->setSteam(-5.0f);
    EXPECT_FLOAT_EQ(player->getSteam(), 0.0f);
    EXPECT_FALSE(player->canUseSteam());
    player->setSteam(1.0f);
    EXPECT_FALSE(player->canUseSteam()) << "the cooldown still runs";
    // A tenth of a second more than the cooldown lasts.
    advance(2.9);
    player->setSteam(2.0f);
    EXPECT_TRUE(player->canUseSteam());
    // The begin and the end of the cooldown are each posted ahead of the steam change of the call
    // they belong to.
    EXPECT_EQ(events, (std::vector<std::string>{"steamDidChange", "steamCooldownDidBegin", "steamDidChange",
                          "steamDidChange", "steamCooldownDidEnd", "steamDidChange"}));

    events.clear();
    player->setSkill("engineering", 10);
    player->setSteam(0.0f);
    player->setSteam(0.0f);
    EXPECT_EQ(events, std::vector<std::string>{"steamDidChange"}) << "no cooldown, and no event without a change";
}

TEST_F(PlayerTest, VitalsPostOnlyRealChangesAndRefuseWhatIsNotANumber)
{
    recordEvents({"healthDidChange", "freezeDidChange", "breathDidChange"});
    // Health already stands at 5, so even this valid value posts nothing.
    player->setHealth(5.0f);
    player->setHealth(NAN);
    // Infinity is refused and not cut to 1. Had it been cut, freezeDidChange would come before
    // breathDidChange in the list.
    player->setFreeze(INFINITY);
    player->setBreath(0.25f);
    player->setBreath(0.25f);
    player->setFreeze(3.0f);
    EXPECT_FLOAT_EQ(player->getHealth(), 5.0f);
    EXPECT_FLOAT_EQ(player->getFreeze(), 1.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"breathDidChange", "freezeDidChange"}));
}

TEST_F(PlayerTest, AnAchievementIsAnnouncedOnceWithAHappyFace)
{
    player->configure({});
    recordEvents({"playerDidAchieve"});
    player->addAchievement("First dig", 10);
    player->addAchievement("First dig", 10);
    EXPECT_EQ(events, std::vector<std::string>{"playerDidAchieve"});
    // The clock stands still between the announcement and this line, so the remaining time is the
    // full second.
    EXPECT_NEAR(player->getAvatar()->getFaceUntil() - kelvor::Entity::now(), 1.0, 1e-6) << "happy for 1 s";
}

TEST_F(PlayerTest, ConfiguringBuildsTheAvatarBodyInTheZone)
{
    // Set while there is no avatar yet, so configure has to hand the value on to the one it
    // builds.
    player->setFreeze(0.5f);
    player->configure(json(R"({"id": "p-42", "admin": true, "appearance": {"hat": "red"}})"));
    kelvor::EntityAnimatedAvatar* avatar = player->getAvatar();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(player->getPlayerId(), "p-42");
    EXPECT_TRUE(avatar->isLocalPlayer());
    EXPECT_EQ(avatar->getDetails().at("hat").asString(), "red");
    EXPECT_FLOAT_EQ(avatar->getFreeze(), 0.5f);
    EXPECT_EQ(avatar->getParent(), zone->getWorldRenderer()->getHumanLayer());
    EXPECT_EQ(avatar->getLocalZOrder(), 999);
    EXPECT_FLOAT_EQ(player->getSteam(), player->getMaxSteam());

    kelvor::Physical* physical = player->getPhysical();
    ASSERT_EQ(physical->getShapes().size(), 10u);
    EXPECT_EQ(player->getFootShape(), physical->getShapes()[0]);
    EXPECT_EQ(player->getHeadShape(), physical->getShapes()[9]);
    struct Box {
        float left, bottom, right, top, friction;
    };
    // The body is 128 points high in six rows of 128 / 6 each, starting 7.68 above its origin. One
    // foot box, four rows of two boxes and one head box make the ten shapes. The foot is narrower
    // than the rest, 28.8 to each side instead of 32, and has friction.
    const float h = 21.333334f;
    const Box boxes[] = {{-28.8f, 7.68f, 28.8f, 7.68f + h, 0.5f}, {0, 7.68f + h, 32, 7.68f + 2 * h, 0},
        {-32, 7.68f + h, 0, 7.68f + 2 * h, 0}, {0, 7.68f + 4 * h, 32, 7.68f + 5 * h, 0},
        {-32, 7.68f + 4 * h, 0, 7.68f + 5 * h, 0}, {-32, 7.68f + 5 * h, 32, 7.68f + 6 * h, 0}};
    // The table covers the foot, the lowest pair, the highest pair and the head; within a pair the
    // right box comes first.
    const int indexes[] = {0, 1, 2, 7, 8, 9};
    // With the body at the origin the bounds in the zone equal the offsets in the table. Chipmunk
    // has to be told of a body moved by hand, hence the reindexing.
    physical->setPosition(cpvzero);
    cpSpaceReindexShapesForBody(zone->getSpace()->getSpace(), physical->getBody()->getBody());
    for (int n = 0; n < 6; ++n) {
        kelvor::ChipmunkShape* shape = physical->getShapes()[size_t(indexes[n])];
        const cpBB bounds = cpShapeCacheBB(shape->getShape());
        EXPECT_NEAR(bounds.l, boxes[n].left, 1e-3) << indexes[n];
        EXPECT_NEAR(bounds.b, boxes[n].bottom, 1e-3) << indexes[n];
        EXPECT_NEAR(bounds.r, boxes[n].right, 1e-3) << indexes[n];
        EXPECT_NEAR(bounds.t, boxes[n].top, 1e-3) << indexes[n];
        EXPECT_FLOAT_EQ(shape->getFriction(), boxes[n].friction) << indexes[n];
        EXPECT_EQ(cpShapeGetCollisionType(shape->getShape()), WorldZone::kPlayerCollisionType);
        EXPECT_EQ(shape->getFilter().categories, 2u);
        EXPECT_EQ(shape->getOwner(), avatar);
    }
    EXPECT_TRUE(cpSpaceContainsBody(zone->getSpace()->getSpace(), physical->getBody()->getBody()));
    // The moment is that of one solid box of mass 1 around all the shapes: (64² + 128²) / 12,
    // about 1706.67.
    EXPECT_NEAR(cpBodyGetMoment(physical->getBody()->getBody()), cpMomentForBox(1.0, 64.0, 128.0), 1e-3);

    // A second configure replaces the avatar and its body.
    kelvor::ChipmunkBody* oldBody = physical->getBody();
    // The extra reference keeps the old body alive through the second configure, so that the space
    // can still be asked about it. The release at the end balances it.
    oldBody->retain();
    player->configure({});
    EXPECT_NE(player->getAvatar(), avatar);
    EXPECT_FALSE(cpSpaceContainsBody(zone->getSpace()->getSpace(), oldBody->getBody()));
    EXPECT_EQ(zone->getWorldRenderer()->getHumanLayer()->getChildrenCount(), 1u);
    oldBody->release();
}

TEST_F(PlayerTest, ResetForgetsTheZoneButKeepsVitalsAndIdentity)
{
    player->setEntityId(7);
    player->readAdminFlag(json(R"({"admin": true})"));
    player->configure({});
    player->setSkill("mining", 4);
    player->addAchievement("First dig", 10);
    player->setHealth(3.0f);
    player->setPhysicsEnabled(false);
    player->reset();
    EXPECT_EQ(player->getAvatar(), nullptr);
    EXPECT_FALSE(player->hasAvatar());
    EXPECT_EQ(zone->getWorldRenderer()->getHumanLayer()->getChildrenCount(), 0u);
    EXPECT_EQ(player->getBaseSkill("mining"), 0);
    EXPECT_TRUE(player->getAchievements().empty());
    EXPECT_FLOAT_EQ(player->getHealth(), 3.0f);
    EXPECT_EQ(player->getEntityId(), 7);
    EXPECT_TRUE(player->isAdmin());
    EXPECT_FALSE(player->isPhysicsEnabled());
    // Between a reset and the next configure there is no avatar, and an update must still get
    // through.
    player->update(1.0f / 60.0f);
}

TEST_F(PlayerTest, FloatingTextsOfABurstStackAndAReplacedOneStays)
{
    player->configure({});
    kelvor::EntityAnimatedAvatar* avatar = player->getAvatar();
    const float top = avatar->getPositionY() + avatar->getContentSize().height;
    std::vector<ax::Node*> shown;
    // The three calls happen at the same clock time, so they count as one burst and each text goes
    // 20 points above the one before.
    for (int i = 0; i < 3; ++i) {
        player->showFloatingText("+1 Earth", ax::Color3B::WHITE, true, true);
        shown.push_back(avatar->getFloatingText());
        ASSERT_NE(shown.back(), nullptr);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(shown[size_t(i)]->getPositionY(), top + 20.0f * float(i + 1)) << i;
        EXPECT_EQ(shown[size_t(i)]->getParent(), zone->getWorldRenderer()->getLabelLayer())
            << "texts replaced within 0.1 s are not faded";
        EXPECT_EQ(shown[size_t(i)]->getNumberOfRunningActions(), 1u) << i;
    }
    EXPECT_FLOAT_EQ(avatar->getFloatingTextStack(), 3.0f);

    // A tenth of a second on, the last text fades as the next takes its place in the stack.
    advance(0.1);
    player->showFloatingText("+1 Earth", ax::Color3B::WHITE, true, true);
    // One place in the stack came free during the tenth of a second and the new text takes it, so
    // the count stays at 3 and the text sits 3 × 20 = 60 points up.
    EXPECT_FLOAT_EQ(avatar->getFloatingTextStack(), 3.0f);
    EXPECT_FLOAT_EQ(avatar->getFloatingText()->getPositionY(), top + 60.0f);
}

TEST_F(PlayerTest, DyingPostsTheHealthChangeTheDeathMessageThenTheDeath)
{
    player->setHealth(3.0f);
    // Recording starts once health is 3, which leaves only the events of dying in the list.
    recordEvents({"healthDidChange", "deathMessageDidChange", "playerDidDie"});
    player->setHealth(0.0f);
    // This is cut to 0, where health already stands, so nothing changes.
    player->setHealth(-2.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"healthDidChange 3 0 5",
                          "deathMessageDidChange You have died. Press space bar to respawn.", "playerDidDie"}))
        << "a second death posts nothing";
    // Coming back to life is allowed, but only up to the maximum of 5 that goes with no stamina.
    player->setHealth(12.0f);
    EXPECT_FLOAT_EQ(player->getHealth(), 5.0f);
}

TEST_F(PlayerTest, RespawnSendsOneRequestAfterAThirdOfASecondAndFadesTheAvatar)
{
    lookAtBlock(16, 16);
    fillVisibleChunks();
    player->configure({});
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // A living player may ask for a respawn too; only a dead one gets the message about it.
    struct Case {
        float health;
        std::vector<std::string> messages;
    } cases[] = {{2.0f, {}}, {0.0f, {"deathMessageDidChange Respawning..."}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        player->setHealth(c.health);
        // Listening starts again only after health is set, so the message posted on dying is not
        // mistaken for one from respawn.
        events.clear();
        recordEvents({"deathMessageDidChange"});
        sink.clear();
        player->respawn();
        player->respawn();
        EXPECT_EQ(events, c.messages);
        scheduler->update(0.3f);
        EXPECT_TRUE(sink.withId(26).empty()) << "not before 0.3334 s";
        // The clock, the frame and the scheduler are moved on together for one second, well past
        // the delay of 0.3334 s, which also gives the avatar time to fade.
        for (int i = 0; i < 60; ++i) {
            advance(1.0 / 60.0);
            frame(1.0f / 60.0f);
            scheduler->update(1.0f / 60.0f);
            // Asking again in each frame, also after the request has gone out, must not send a
            // second one.
            player->respawn();
        }
        const auto requests = sink.withId(26);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].arguments, ax::ValueVector{ax::Value(0)});
        EXPECT_LT(player->getAvatar()->getOpacity(), 100) << "fading toward 55";
        EXPECT_LT(player->getAvatar()->getColor().b, 100) << "turning orange";
        // The same player serves the next case, and a request still on record would hold back its
        // respawn.
        player->setRespawnRequestedAt(0.0);
        // Listeners left in place would enter the next case's message twice.
        for (ax::EventListenerCustom* listener : listeners)
            ax::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        listeners.clear();
    }
}

}
