/*
 * Checks skeleton-drawn entities on a live zone: which class a definition yields, how entities
 * share one rig's data, what playing, slot switching and flipping change, and what emitters,
 * deaths and floating texts add to the world. Tests build an entity from a JSON definition or a
 * fixture code, call it directly and read the result back from the Spine runtime objects. The
 * emitter and death tests read the current WorldRenderer's debris pool instead, so they compare
 * against a count taken before the launch. Floating text ages follow the fake clock, which a test
 * moves with advanceSeconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "EntityFixture.h"
#include "base/Director.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Animation.h"
#include "spine/runtime/AnimationState.h"
#include "spine/runtime/Attachment.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/TrackEntry.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "world/EntityAnimated.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/EntityAnimatedGhost.h"
#include "world/EntityFramed.h"
#include "world/Player.h"
#include "world/SpineManager.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::Entity;
using kelvor::EntityAnimated;

class EntityAnimatedTest : public kelvor::test::EntityFixture {
protected:
    // The failed expectation is not fatal: a definition that yields another class or nothing still
    // returns null here, so callers assert before they dereference.
    EntityAnimated* animated(const char* json, const ax::ValueMap& details = {})
    {
        auto* entity = dynamic_cast<EntityAnimated*>(entityOf(json, details));
        EXPECT_NE(entity, nullptr) << json;
        return entity;
    }

    // A slot that does not exist and a slot that shows nothing both give the empty string, so a
    // test should expect a named attachment, not an empty one.
    static std::string attachmentOf(EntityAnimated* entity, const char* slotName)
    {
        spine::Slot* slot = entity->getSkeleton()->findSlot(slotName);
        return slot && slot->getAttachment() ? slot->getAttachment()->getName() : std::string();
    }

    // Reads track 0, the track on which the tests expect playAnimation to put its entry. An empty
    // track gives the empty string.
    static std::string playing(EntityAnimated* entity)
    {
        spine::TrackEntry* entry = entity->getSkeleton()->getState()->getCurrent(0);
        return entry ? entry->getAnimation()->getName() : std::string();
    }

    // The clock counts whole nanoseconds: 0.05 becomes 50,000,000.
    void advanceSeconds(double seconds) { clock.advance(int64_t(seconds * 1e9)); }

    // Index 0 loops "idle". Index 1 is called "jump" but plays the sequence "jump-up" and then
    // "fall", so a test can tell the entity's animation name from the rig's.
    static constexpr const char* kJumper = R"({"code": 95, "spine": "player", "animations": [
        {"name": "idle"}, {"name": "jump", "sequence_name": "jump-up", "after": "fall", "rotation": 12}]})";
};

// A class name is matched whatever its case, and with or without the "Animated" prefix. With no
// class, a spine key decides between Animated and Framed. An unknown class such as "creature"
// gives no entity, and "Framed" is refused too, even though framed entities are the default.
TEST_F(EntityAnimatedTest, FactoryTableAcceptsEitherLetterCase)
{
    enum class Kind { None, Framed, Animated, Avatar, Ghost };
    struct Case {
        const char* json;
        Kind kind;
    };
    const Case cases[] = {
        {R"({"spine": "player"})", Kind::Animated},
        {R"({"spine": "player", "class": "Avatar"})", Kind::Avatar},
        {R"({"spine": "player", "class": "avatar"})", Kind::Avatar},
        {R"({"spine": "player", "class": "GHOST"})", Kind::Ghost},
        {R"({"spine": "player", "class": "creature"})", Kind::None},
        {R"({"class": "Animated"})", Kind::Animated},
        {R"({"class": "animatedavatar"})", Kind::Avatar},
        {R"({"class": "AnimatedGhost"})", Kind::Ghost},
        {R"({})", Kind::Framed},
        {R"({"class": "Framed"})", Kind::None},
        {R"({"class": "framed"})", Kind::None},
    };
    for (const Case& c : cases) {
        Entity* entity = entityOf(c.json);
        Kind kind = Kind::None;
        // The narrow classes are tried first because an avatar also casts to EntityAnimated; with
        // the general cast first, the avatar rows would be reported as Animated.
        if (dynamic_cast<kelvor::EntityAnimatedAvatar*>(entity))
            kind = Kind::Avatar;
        else if (dynamic_cast<kelvor::EntityAnimatedGhost*>(entity))
            kind = Kind::Ghost;
        else if (dynamic_cast<EntityAnimated*>(entity))
            kind = Kind::Animated;
        else if (dynamic_cast<kelvor::EntityFramed*>(entity))
            kind = Kind::Framed;
        EXPECT_EQ(kind, c.kind) << c.json;
    }
    Entity* ghost = entityOfCode(1);
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->isHuman());
    EXPECT_FALSE(ghost->isAvatar());
    EXPECT_TRUE(entityOfCode(0)->isAvatar()) << "the fixture's \"avatar\"";
}

// Each entity owns its own pose but points at the same SkeletonData, so a change to that data
// reaches every entity of the rig.
TEST_F(EntityAnimatedTest, EveryEntityOfASkeletonSharesDataLoadedOnce)
{
    auto* first = dynamic_cast<EntityAnimated*>(entityOfCode(0));
    auto* second = dynamic_cast<EntityAnimated*>(entityOfCode(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->getSkeleton(), nullptr);
    ASSERT_NE(second->getSkeleton(), nullptr);
    // The animation nodes must differ while the data behind them is compared by address, since
    // equal contents would not prove sharing.
    EXPECT_NE(first->getSkeleton(), second->getSkeleton());
    spine::SkeletonData* shared = kelvor::SpineManager::getInstance()->getSkeletonData("player");
    EXPECT_EQ(&first->getSkeleton()->getSkeleton()->getData(), shared);
    EXPECT_EQ(&second->getSkeleton()->getSkeleton()->getData(), shared);
    EXPECT_EQ(first->getContentSize(), ax::Size(64, 128)) << "the rig's fixed size";
    EXPECT_EQ(first->getPhysical()->getShapes().size(), 4u) << "an avatar's four boxes";
}

// Two entities ask for the same missing rig, and both the loader and the entity code may complain
// only once. The entity is still made, with a null skeleton, zero size and no shapes.
TEST_F(EntityAnimatedTest, AMissingSkeletonIsReportedOnceAndLeavesAnEntityWithoutBody)
{
    // Drops what the set-up logged, so the counts below cover these two entities alone.
    capture.clear();
    EntityAnimated* first = animated(R"({"code": 96, "spine": "no-such-skeleton", "animations": [{"name": "a"}]})");
    EntityAnimated* second = animated(R"({"code": 96, "spine": "no-such-skeleton"})");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getSkeleton(), nullptr);
    EXPECT_EQ(first->getContentSize(), ax::Size());
    EXPECT_TRUE(first->getPhysical()->getShapes().empty());
    int skeletonErrors = 0;
    int entityErrors = 0;
    for (const std::string& line : capture.texts()) {
        // Each comparison adds 0 or 1, so the sums are the numbers of matching lines.
        skeletonErrors += line.find("[SpineManager] Failed to load skeleton data") != std::string::npos;
        entityErrors += line.find("Couldn't find spine data for no-such-skeleton") != std::string::npos;
    }
    EXPECT_EQ(skeletonErrors, 1) << "the file is read once";
    EXPECT_EQ(entityErrors, 1);
    // Only the first definition lists an animation, which is why index 0 is valid here.
    EXPECT_TRUE(first->playAnimation(0)) << "animations, flips and details still work without a skeleton";
    first->setFlipped(true);
    first->applyDetails(detailsOf(R"({"sl": {"0": 0}})"));
    first->update(1.0f / 60.0f);
}

TEST_F(EntityAnimatedTest, PlayingRefusesTheSameNegativeUnknownAndDeadAndQueuesTheAfterAnimation)
{
    EntityAnimated* entity = animated(kJumper);
    ASSERT_NE(entity, nullptr);
    // The current index also starts at -1, so this call must be refused both as negative and as no
    // change. Index 2 is one past the two animations of kJumper.
    EXPECT_FALSE(entity->playAnimation(-1));
    EXPECT_FALSE(entity->playAnimation(2));
    EXPECT_EQ(entity->getCurrentAnimation(), -1);

    ASSERT_TRUE(entity->playAnimation(1));
    // Kept so that the same pointer can be compared after the refused replay: a restart would put
    // a new entry on the track.
    spine::TrackEntry* jump = entity->getSkeleton()->getState()->getCurrent(0);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->getAnimation()->getName(), "jump-up");
    EXPECT_FALSE(jump->getLoop());
    ASSERT_NE(jump->getNext(), nullptr);
    EXPECT_EQ(jump->getNext()->getAnimation()->getName(), "fall");
    EXPECT_TRUE(jump->getNext()->getLoop());
    // The queued entry starts after one full run of "jump-up", so the fall follows without a gap
    // or a cut.
    EXPECT_FLOAT_EQ(jump->getNext()->getDelay(), jump->getAnimation()->getDuration());
    EXPECT_FLOAT_EQ(entity->getTargetRotation(), 12.0f);

    EXPECT_FALSE(entity->playAnimation(1)) << "the current one";
    EXPECT_EQ(entity->getSkeleton()->getState()->getCurrent(0), jump) << "not restarted";

    spine::Bone* hip = entity->getSkeleton()->findBone("hip");
    // Turns the bone by hand away from its setup angle. Without a reset to the setup pose, the 45
    // degrees would survive the switch to "idle".
    hip->setRotation(45.0f);
    ASSERT_TRUE(entity->playAnimation(0));
    EXPECT_FLOAT_EQ(hip->getRotation(), hip->getData().rotation) << "from the setup pose";
    EXPECT_EQ(playing(entity), "idle");
    EXPECT_TRUE(entity->getSkeleton()->getState()->getCurrent(0)->getLoop());
    EXPECT_EQ(entity->getSkeleton()->getState()->getCurrent(0)->getNext(), nullptr);

    // Death blocks playing by index and by name, and the last index, 0, stays current.
    entity->setAlive(false);
    EXPECT_FALSE(entity->playAnimation(1));
    EXPECT_FALSE(entity->playAnimationNamed("jump"));
    EXPECT_EQ(entity->getCurrentAnimation(), 0);
}

// In the "sl" detail each key is an index into the definition's slots and each value an index into
// its attachments.
TEST_F(EntityAnimatedTest, SlotSwitchesTakeOnlyIndexesInRange)
{
    EntityAnimated* entity = animated(R"({"code": 97, "spine": "player",
        "slots": ["character-hair", "tool-end", "tool"], "attachments": ["tools/pickaxe", "tools/sword"]})");
    ASSERT_NE(entity, nullptr);
    // Key 2 selects "tool" and value 1 selects "tools/sword".
    entity->applyDetails(detailsOf(R"({"sl": {"2": 1}})"));
    EXPECT_EQ(attachmentOf(entity, "tool"), "tools/sword");
    // Key 3 is one past the slots and value -1 lies below the attachments. The other keys are not
    // plain decimal indexes or overflow. If " 2" or "2.0" were read leniently as 2, the tool would
    // turn into the pickaxe and the next check would fail.
    entity->applyDetails(detailsOf(
        R"({"sl": {"3": 0, "2": -1, "0x1": 0, " 2": 0, "99999999999999999999999": 0, "2.0": 0, "": 0}})"));
    EXPECT_EQ(attachmentOf(entity, "tool"), "tools/sword") << "keys and values outside the lists change nothing";
    entity->applyDetails(detailsOf(R"({"sl": {"2": 0}})"));
    EXPECT_EQ(attachmentOf(entity, "tool"), "tools/pickaxe");
    // A list in place of the map is ignored as a whole.
    entity->applyDetails(detailsOf(R"({"sl": [1, 2]})"));
    EXPECT_EQ(attachmentOf(entity, "tool"), "tools/pickaxe");
}

TEST_F(EntityAnimatedTest, FacingMirrorsTheSkeletonOnceAndOnlyForKindsThatFlip)
{
    EntityAnimated* entity = animated(R"({"code": 98, "spine": "player"})");
    ASSERT_NE(entity, nullptr);
    // Taken before any flip, so the test holds for whatever horizontal scale the rig starts with.
    const float scale = entity->getSkeleton()->getScaleX();
    entity->setFlipped(true);
    // Repeating the same facing must do nothing: if each call negated the scale, two calls would
    // cancel out and leave it positive.
    entity->setFlipped(true);
    EXPECT_TRUE(entity->isFlipped());
    EXPECT_FLOAT_EQ(entity->getSkeleton()->getScaleX(), -scale);
    entity->setFlipped(false);
    EXPECT_FLOAT_EQ(entity->getSkeleton()->getScaleX(), scale);

    // With "flips" false the call changes neither the flag nor the scale.
    EntityAnimated* fixed = animated(R"({"code": 99, "spine": "player", "flips": false})");
    fixed->setFlipped(true);
    EXPECT_FALSE(fixed->isFlipped());
    EXPECT_FLOAT_EQ(fixed->getSkeleton()->getScaleX(), scale);
}

TEST_F(EntityAnimatedTest, SlotEmitterPointsLieOnTheSlotsRegionInTheWorld)
{
    EntityAnimated* entity = animated(R"({"code": 104, "spine": "player"})");
    ASSERT_NE(entity, nullptr);
    // Fixes the scale at 1 so that the bounds below can be given in the rig's own points.
    entity->setScale(1.0f);
    entity->setPosition(ax::Vec2(1000, -500));
    ax::Vec2 point;
    // An entry needs three elements: emitter name, position within the region, and angle. This one
    // lacks the angle and is refused before a point is given.
    EXPECT_FALSE(entity->slotEmitterPoint("character-head", ax::Value(ax::ValueVector{ax::Value("smoke"),
        ax::Value(ax::ValueVector{ax::Value(0.5), ax::Value(0.5)})}), point)) << "two elements";
    const ax::ValueVector centre{ax::Value(0.5), ax::Value(0.5)};
    const ax::Value entry(ax::ValueVector{ax::Value("smoke"), ax::Value(centre), ax::Value(0)});
    EXPECT_FALSE(entity->slotEmitterPoint("no-such-slot", entry, point));
    ASSERT_TRUE(entity->slotEmitterPoint("character-head", entry, point));
    EXPECT_NEAR(point.x, 1000.0f, 30.0f);
    // The head's centre must lie between -436 and -360, which is 64 to 140 above the entity's
    // position.
    EXPECT_GT(point.y, -500.0f + 64.0f) << "the head is in the upper half of the rig";
    EXPECT_LT(point.y, -500.0f + 140.0f);
    // An empty slot still succeeds, unlike an unknown one, and falls back to the entity's own
    // position.
    ASSERT_TRUE(entity->slotEmitterPoint("character-hair", entry, point)) << "no attachment: the skeleton's origin";
    EXPECT_EQ(point, ax::Vec2(1000, -500));
}

}

namespace {

TEST_F(EntityAnimatedTest, SlotEmittersLaunchDebrisFromTheirSlotAlongTheirAngle)
{
    kelvor::WorldRenderer* renderer = kelvor::WorldRenderer::getCurrent();
    ASSERT_NE(renderer, nullptr);
    EntityAnimated* entity = animated(R"({"code": 105, "spine": "player", "emitters": {
        "character-head": ["explosion cloud small", [0.5, 0.5], 90], "tool": ["no-such-emitter", [0, 0], 0],
        "character-eye": ["explosion cloud small", [0.5, 0.5]]}})");
    ASSERT_NE(entity, nullptr);
    // Active debris sits at the front of the pool, so the old count doubles as the index of the
    // first piece launched afterwards.
    const int64_t before = renderer->getActiveDebrisCount();
    entity->spawnSlotEmitters();
    ASSERT_EQ(renderer->getActiveDebrisCount(), before + 1) << "one launch: the others lack an emitter or an angle";
    kelvor::Debris* debris = renderer->getDebrisPool()[size_t(before)];
    const cpVect velocity = debris->getPhysical()->getVelocity();
    EXPECT_NEAR(velocity.x, 200.0, 1e-3) << "90 degrees points right";
    EXPECT_NEAR(velocity.y, 0.0, 1e-3);
}

// The content size drives both effects: a wider entity gets a stronger bomb and more trails.
TEST_F(EntityAnimatedTest, DeathLaunchesTheEmitterWithTrailsAndABombBySize)
{
    kelvor::WorldRenderer* renderer = kelvor::WorldRenderer::getCurrent();
    ASSERT_NE(renderer, nullptr);
    struct Case {
        float width;
        float shake;
    };
    // The bomb shakes the world for 0.2 s per count where the player stands.
    for (const Case& c : {Case{100.0f, 0.4f}, Case{160.0f, 0.6f}}) {
        Entity* entity = entityOf(R"({"code": 106, "death emitter": "explosion cloud small", "death_explosion": true})");
        ASSERT_NE(entity, nullptr);
        // Set by hand to control the area. 100 by 80 is 1.25 blocks of 6400, and 160 by 80 is 2
        // blocks.
        entity->setContentSize(ax::Size(c.width, 80.0f));
        entity->setPosition(player->getPosition());
        const int64_t before = renderer->getActiveDebrisCount();
        entity->playDeathEffects();
        // 0.4 s means a count of 2 and 0.6 s a count of 3. The larger case comes last, so shaking
        // left over from the first cannot satisfy it.
        EXPECT_NEAR(renderer->getShakeTimeLeft(), c.shake, 1e-4) << c.width;
        ASSERT_GT(renderer->getActiveDebrisCount(), before);
        const int64_t trails = renderer->getDebrisPool()[size_t(before)]->getTrailCount();
        std::set<int64_t> allowed;
        // The factor varies, so every rounded product is allowed: width 100 gives 3, 4, 5, 6 or 8
        // trails, and width 160 gives 4, 6, 8, 10 or 12.
        for (int k = 2; k <= 6; ++k)
            allowed.insert(std::lround(c.width * 80.0f / 6400.0f * float(k)));
        EXPECT_EQ(allowed.count(trails), 1u) << "area over a block's, times 2 to 6: " << trails;
    }
}

TEST_F(EntityAnimatedTest, FloatingTextsStackAboveTheEntityAndReplaceOnlyOlderOnes)
{
    Entity* entity = entityOf(R"({"code": 107})");
    ASSERT_NE(entity, nullptr);
    entity->setPosition(ax::Vec2(400, -400));
    std::vector<float> heights;
    for (int i = 0; i < 3; ++i) {
        entity->showFloatingText("hit", ax::Color3B::RED, true, false);
        ASSERT_NE(entity->getFloatingText(), nullptr);
        // The entity stands at y -400, so adding 400 turns the text's position into its height
        // above the entity. Each text of the same instant goes 20 higher.
        heights.push_back(entity->getFloatingText()->getPositionY() + 400.0f);
    }
    EXPECT_EQ(heights, (std::vector<float>{20.0f, 40.0f, 60.0f}));
    ax::Node* third = entity->getFloatingText();
    advanceSeconds(0.05);
    entity->showFloatingText("again", ax::Color3B::RED, true, true);
    EXPECT_FLOAT_EQ(entity->getFloatingText()->getPositionY() + 400.0f, 80.0f) << "a text 0.05 s old is kept";
    // Still one action on the third text: the newer text did not start a fade on it.
    EXPECT_EQ(third->getNumberOfRunningActions(), 1u);
    // Makes the fourth text 0.2 s old, enough to be replaced. The next one therefore takes over
    // height 80 instead of going to 100.
    advanceSeconds(0.2);
    ax::Node* fourth = entity->getFloatingText();
    entity->showFloatingText("replaced", ax::Color3B::RED, true, true);
    EXPECT_FLOAT_EQ(entity->getFloatingText()->getPositionY() + 400.0f, 80.0f) << "the older text fades out instead";
    EXPECT_NE(fourth, entity->getFloatingText());
    // One long update drains the stack height to zero, so later texts can start low again.
    entity->update(10.0f);
    EXPECT_FLOAT_EQ(entity->getFloatingTextStack(), 0.0f);
}

}
