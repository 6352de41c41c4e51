/*
 * Checks the human rig: how appearance maps, held items, damage, faces, swings and footsteps show
 * on its slots, bones and timers. A test creates an avatar or a ghost, changes it through its
 * public calls and reads the attachment names and colours back from the skeleton. Timed behaviour
 * follows the fixture's clock, which moves only when a test advances it, and most of it takes
 * effect at the next update. Tests that need the rig's set-up first put it on an entered stage,
 * which is torn down before the zone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EntityFixture.h"
#include "base/Scene.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/ValueHelpers.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Animation.h"
#include "spine/runtime/AnimationState.h"
#include "spine/runtime/Attachment.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/TrackEntry.h"
#include "world/BaseBlock.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/EntityAnimatedGhost.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::EntityAnimatedAvatar;
using kelvor::EntityAnimatedHuman;

class EntityAnimatedHumanTest : public kelvor::test::EntityFixture {
protected:
    // Makes an avatar that is not the local player's. The check is an EXPECT because an ASSERT
    // returns without a value and so cannot stand in a function that returns a pointer.
    EntityAnimatedAvatar* avatar(const ax::ValueMap& details = {})
    {
        auto* made = dynamic_cast<EntityAnimatedAvatar*>(entityOfCode(0, details));
        EXPECT_NE(made, nullptr);
        return made;
    }

    // Takes another way of creation than avatar(), giving the player's own figure, the one that
    // announces its changes of appearance.
    EntityAnimatedAvatar* localAvatar(const ax::ValueMap& appearance = {})
    {
        EntityAnimatedAvatar* made = EntityAnimatedAvatar::createLocal(config->getEntityConfig(0), appearance);
        EXPECT_NE(made, nullptr);
        return made;
    }

    EntityAnimatedHuman* ghost()
    {
        auto* made = dynamic_cast<kelvor::EntityAnimatedGhost*>(entityOfCode(1));
        EXPECT_NE(made, nullptr);
        return made;
    }

    kelvor::Item* item(const char* name) const
    {
        kelvor::Item* found = config->getItemByName(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Builds an appearance map with one key. The item is looked up by name and stored as its
    // number, the form in which appearances name their items.
    ax::ValueMap wearing(const char* key, const char* itemName) const
    {
        ax::ValueMap map;
        map[key] = ax::Value(int(item(itemName)->code));
        return map;
    }

    // Gives an empty string both for an empty slot and for a slot that does not exist, so a test
    // expecting "" cannot tell the two apart.
    static std::string attachmentOf(EntityAnimatedHuman* human, const char* slotName)
    {
        spine::Slot* slot = human->findSlot(slotName);
        return slot && slot->getAttachment() ? slot->getAttachment()->getName() : std::string();
    }

    // The skeleton stores colours as fractions of 1. Rounding rather than cutting off brings back
    // the exact byte, so 0xd0 stays 0xd0. The slot must exist, as it is used without a check.
    static ax::Color3B colourOf(EntityAnimatedHuman* human, const char* slotName)
    {
        const spine::Color& c = human->findSlot(slotName)->getColor();
        return {uint8_t(std::lround(c.r * 255)), uint8_t(std::lround(c.g * 255)), uint8_t(std::lround(c.b * 255))};
    }

    void TearDown() override
    {
        // The stage leaves the running state and gives up its reference before the base fixture is
        // taken down, as the humans on it belong to the zone set up there.
        if (stage) {
            stage->onExit();
            stage->release();
        }
        EntityFixture::TearDown();
    }

    // Onto an entered stage, which runs the rig's set-up.
    void enter(EntityAnimatedHuman* human)
    {
        if (!stage) {
            stage = ax::Scene::create();
            // create() returns an object that the engine releases by itself later, so the fixture
            // holds its own reference until TearDown.
            stage->retain();
            stage->onEnter();
        }
        stage->addChild(human);
    }

    ax::Scene* stage = nullptr;

    // Turns seconds into the clock's nanoseconds, so 0.4 becomes 400,000,000. This only moves the
    // time; a face or shot that has run out changes at the next update.
    void advanceSeconds(double seconds) { clock.advance(int64_t(seconds * 1e9)); }
};

TEST_F(EntityAnimatedHumanTest, TorsoSkinAndBottomsFollowTheRulesOfTheRig)
{
    EntityAnimatedAvatar* human = avatar();
    // The skin comes first, so that the shirt put on next finds a colour for the bare hands.
    human->setAppearance(detailsOf(R"({"c*": "d0a080"})"));
    human->setAppearance(wearing("t", "clothing/shirt"));
    EXPECT_EQ(attachmentOf(human, "character-torso"), "clothing/shirt");
    EXPECT_EQ(attachmentOf(human, "character-arm-upper1"), "clothing/shirt-arm-upper");
    // This sleeve shows the shirt's colour and not the skin, while the hands below stay bare.
    EXPECT_EQ(colourOf(human, "character-arm-lower"), ax::Color3B(0xc0, 0x40, 0x40));
    EXPECT_EQ(attachmentOf(human, "character-hand"), "avatar/hand");
    EXPECT_TRUE(human->hasBareHands());
    EXPECT_EQ(colourOf(human, "character-hand1"), ax::Color3B(0xd0, 0xa0, 0x80));
    human->setAppearance(detailsOf(R"({"c*": "604020"})"));
    EXPECT_EQ(colourOf(human, "character-hand"), ax::Color3B(0x60, 0x40, 0x20)) << "bare hands take the skin";
    EXPECT_EQ(colourOf(human, "character-head"), ax::Color3B(0x60, 0x40, 0x20));

    // A torso item with gloves replaces the hands, and from then on a new skin colour must no
    // longer reach them.
    human->setAppearance(wearing("t", "clothing/gloved-coat"));
    EXPECT_EQ(attachmentOf(human, "character-hand"), "clothing/gloved-coat-glove");
    EXPECT_FALSE(human->hasBareHands());
    human->setAppearance(detailsOf(R"({"c*": "ffeedd"})"));
    EXPECT_EQ(colourOf(human, "character-hand"), ax::Color3B(255, 255, 255)) << "gloves stay white";

    // The dress fills all three skirt slots and leaves the lower legs with the plain trouser
    // piece.
    human->setAppearance(wearing("b", "bottoms/dress"));
    EXPECT_EQ(attachmentOf(human, "character-skirt-l"), "bottoms/dress-l");
    EXPECT_EQ(attachmentOf(human, "character-skirt-m"), "bottoms/dress-m");
    EXPECT_EQ(attachmentOf(human, "character-skirt-r"), "bottoms/dress-r");
    EXPECT_EQ(attachmentOf(human, "character-leg-lower1"), "bottoms/pants-lower");
    EXPECT_EQ(colourOf(human, "character-skirt-m"), ax::Color3B(0x80, 0x40, 0xc0));
    // The tutu has just a middle part. The side pieces of the dress must be cleared, or they would
    // stay visible beside it.
    human->setAppearance(wearing("b", "bottoms/tutu"));
    EXPECT_EQ(attachmentOf(human, "character-skirt-l"), "");
    EXPECT_EQ(attachmentOf(human, "character-skirt-m"), "bottoms/tutu");
    human->setAppearance(wearing("b", "bottoms/trousers"));
    EXPECT_EQ(attachmentOf(human, "character-skirt-m"), "") << "trousers clear the skirt";
    EXPECT_EQ(attachmentOf(human, "character-leg-upper"), "bottoms/trousers-upper");

    human->setAppearance(wearing("h", "hair/short"));
    EXPECT_EQ(attachmentOf(human, "character-hair"), "hair/short");
    EXPECT_EQ(attachmentOf(human, "character-leg-upper"), "bottoms/trousers-upper") << "absent keys keep their slots";
    // Unknown, null and negative values arrive together. The hair stays as it was, but the torso
    // item is forgotten even though -5 names no item.
    human->setAppearance(detailsOf(R"({"h": 9999, "fw": null, "t": -5})"));
    EXPECT_EQ(attachmentOf(human, "character-hair"), "hair/short") << "unknown codes change nothing";
    EXPECT_EQ(human->getTorsoItem(), nullptr) << "the torso is forgotten";
}

TEST_F(EntityAnimatedHumanTest, ExoSuitAndGlowsSetTheirSlotsAndLevels)
{
    EntityAnimatedAvatar* human = avatar();
    // The shirt goes on first so that there are ordinary hands to return to once the suit comes
    // off.
    human->setAppearance(wearing("t", "clothing/shirt"));
    human->setAppearance(wearing("to", "exo/plate"));
    EXPECT_EQ(attachmentOf(human, "character-exo-torso"), "exo/plate");
    EXPECT_EQ(attachmentOf(human, "exo-torso-glow"), "exo/plate-glow");
    EXPECT_FLOAT_EQ(human->getTorsoGlowLevel(), 0.6f);
    EXPECT_EQ(attachmentOf(human, "character-hand"), "exo/plate-hand");
    // Putting the torso on again beneath the suit must not bring the bare hands back over the
    // suit's.
    human->setAppearance(wearing("t", "clothing/shirt"));
    EXPECT_EQ(attachmentOf(human, "character-hand"), "exo/plate-hand") << "the exo suit keeps its hands";

    human->setAppearance(wearing("to", "exo/dull"));
    EXPECT_EQ(attachmentOf(human, "exo-torso-glow"), "") << "no glow clears the glow slot";
    // Code 0 takes the suit off, and the hands are worked out again from the shirt that was worn
    // all along.
    human->setAppearance(detailsOf(R"({"to": 0})"));
    EXPECT_EQ(attachmentOf(human, "character-exo-torso"), "");
    EXPECT_EQ(attachmentOf(human, "character-hand"), "avatar/hand") << "back to the torso's hands";

    human->setAppearance(wearing("fg", "facialgear/goggles"));
    EXPECT_EQ(attachmentOf(human, "exo-eye-glow"), "facialgear/goggles-glow");
    EXPECT_FLOAT_EQ(human->getEyeGlowLevel(), 0.5f);
    const std::string before = attachmentOf(human, "character-facialgear");
    // The key with the star carries a colour alone: it recolours the eye glow and leaves the
    // goggles in their slot.
    human->setAppearance(detailsOf(R"({"fg*": "00ff00"})"));
    EXPECT_EQ(human->getEyeGlowColor(), ax::Color3B(0, 255, 0));
    EXPECT_EQ(attachmentOf(human, "character-facialgear"), before);
    human->setAppearance(wearing("lo", "exo/legs"));
    EXPECT_EQ(attachmentOf(human, "character-exo-foot-lower2"), "exo/legs-foot-lower");
}

TEST_F(EntityAnimatedHumanTest, OnlyTheLocalAvatarPostsItsAppearanceChanges)
{
    std::vector<ax::ValueMap> posted;
    // The event carries a pointer to the map, so the listener copies the map to keep it for the
    // checks that follow.
    auto* listener = director->getEventDispatcher()->addCustomEventListener("playerDidChangeAppearance",
        [&posted](ax::EventCustom* event) { posted.push_back(*static_cast<ax::ValueMap*>(event->getUserData())); });
    // The listener is already in place, so an announcement made while these two are created,
    // entered or changed would be caught.
    EntityAnimatedAvatar* other = avatar(wearing("h", "hair/short"));
    EntityAnimatedHuman* spirit = ghost();
    enter(other);
    enter(spirit);
    other->applyDetails(wearing("h", "hair/beard"));
    spirit->setAppearance(wearing("h", "hair/short"));
    EXPECT_TRUE(posted.empty());

    // Creating the local avatar with an appearance counts as a change, so the first post comes
    // before it is on any stage.
    EntityAnimatedAvatar* mine = localAvatar(wearing("h", "hair/short"));
    ASSERT_EQ(posted.size(), 1u) << "from its initial details";
    enter(mine);
    ASSERT_EQ(posted.size(), 2u) << "again when it enters";
    mine->applyDetails(wearing("fh", "hair/beard"));
    ASSERT_EQ(posted.size(), 3u);
    // The last post contains the key that was just applied, and the hair given at creation is
    // still in its slot.
    EXPECT_EQ(posted.back().count("fh"), 1u);
    EXPECT_EQ(attachmentOf(mine, "character-hair"), "hair/short") << "entering reapplies the stored appearance";
    // The listener refers to a local vector and has to go before the test returns.
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(EntityAnimatedHumanTest, FacesLastTheirTimeAndEyesBlinkOnTheEntityClock)
{
    EntityAnimatedAvatar* human = avatar();
    // The face is due to end after 0.5 s. The update at 0.4 s must keep it, the one at 0.6 s must
    // replace it.
    human->setFace("pained", 0.5f);
    EXPECT_EQ(attachmentOf(human, "character-eye"), "avatar/eye-male-pained");
    EXPECT_EQ(attachmentOf(human, "character-eye-inner"), "");
    EXPECT_TRUE(human->areEyesClosed());
    advanceSeconds(0.4);
    human->update(0.0f);
    EXPECT_EQ(attachmentOf(human, "character-eye"), "avatar/eye-male-pained");
    advanceSeconds(0.2);
    human->update(0.0f);
    EXPECT_EQ(attachmentOf(human, "character-eye"), "avatar/eye-male") << "closed eyes open next";
    EXPECT_EQ(attachmentOf(human, "character-eye-inner"), "avatar/inner-eye");
    EXPECT_FALSE(human->areEyesClosed());
    // Opened eyes are given 3 s before the next change, counted from the update that opened them
    // and not from the end of the pained face.
    EXPECT_NEAR(human->getFaceUntil(), EntityAnimatedHuman::now() + 3.0, 1e-6);

    human->setFace("surprised", 1.0f);
    EXPECT_EQ(attachmentOf(human, "character-eye-inner"), "avatar/inner-eye-surprised");

    int blinks = 0;
    for (int i = 0; i < 40; ++i) {
        // Slightly more than the 3 s of open eyes, so every round finds the current face run out
        // and has to choose a new one.
        advanceSeconds(3.01);
        human->update(0.0f);
        if (attachmentOf(human, "character-eye") == "avatar/eye-male-blink") {
            ++blinks;
            EXPECT_NEAR(human->getFaceUntil(), EntityAnimatedHuman::now() + 0.25, 1e-6);
        }
    }
    // How many rounds blink is not fixed, so the test asks only that some did and some did not.
    EXPECT_GT(blinks, 0);
    EXPECT_LT(blinks, 40);
}

TEST_F(EntityAnimatedHumanTest, AFlinchTintsOnlyAnAvatarsHead)
{
    EntityAnimatedAvatar* human = avatar(detailsOf(R"({"c*": "c08060"})"));
    EntityAnimatedHuman* spirit = ghost();
    spirit->setAppearance(detailsOf(R"({"c*": "c08060"})"));
    // With full breath the tint comes from the kind of damage. Further down, low breath gives
    // another colour.
    human->setBreath(1.0f);
    human->flashDamage(6);
    EXPECT_EQ(human->getHeadTint(), ax::Color3B(200, 10, 10)) << "fire";
    EXPECT_EQ(colourOf(human, "character-head"), ax::Color3B(200, 10, 10));
    EXPECT_GT(human->getFaceUntil(), 0.0);
    spirit->flashDamage(6);
    // The ghost's head keeps its skin colour of c08060, so the tint belongs to the avatar alone
    // while the change of face is shared.
    EXPECT_EQ(colourOf(spirit, "character-head"), ax::Color3B(0xc0, 0x80, 0x60));
    EXPECT_GT(spirit->getFaceUntil(), 0.0) << "but its face changes";

    human->setBreath(0.2f);
    human->flashDamage(3);
    EXPECT_EQ(human->getHeadTint(), ax::Color3B(20, 80, 255)) << "short of breath";
    // After the flash the head does not go back to its plain skin: while breath is short it
    // settles on a blend of skin and blue.
    const ax::Color3B goal = kelvor::ax_util::lerpColor3B(ax::Color3B(0xc0, 0x80, 0x60), ax::Color3B(20, 150, 255), 0.8f, false);
    // 300 steps of 1/60 s make 5 s, long enough for the tint to arrive exactly at its goal and not
    // merely near it.
    for (int i = 0; i < 300; ++i)
        human->updateTint(1.0f / 60.0f);
    EXPECT_EQ(human->getHeadTint(), goal);
}

TEST_F(EntityAnimatedHumanTest, ASwingFrom150DegreesEndsOnThe23rdUpdate)
{
    EntityAnimatedAvatar* human = avatar();
    enter(human);
    human->setHeldItem(item("tools/pickaxe"));
    // The target's position does not matter for the swing's start: the angle begins at 150 and
    // shrinks from there.
    human->useAt(ax::Vec2(100, 0));
    EXPECT_FLOAT_EQ(human->getSwingAngle(), 150.0f);
    EXPECT_FLOAT_EQ(human->getUpperArmBone()->getRotation(), -30.0f);
    // Each update multiplies the angle by 0.875. After 22 of them it is 150 × 0.875^22 = 7.95,
    // still swinging; the 23rd brings it to 6.96, and the swing ends.
    for (int i = 1; i <= 22; ++i) {
        human->updateArm(1.0f / 60.0f);
        ASSERT_TRUE(human->isSwinging()) << i;
    }
    // A restart would set the angle back to 150, and the next update would then not be the last.
    human->useAt(ax::Vec2(100, 0));
    EXPECT_GT(human->getSwingAngle(), 7.0f) << "a use while swinging does not restart";
    human->updateArm(1.0f / 60.0f);
    EXPECT_FALSE(human->isSwinging());
    EXPECT_NEAR(human->getSwingAngle(), 150.0 * std::pow(0.875, 23), 0.01);
}

TEST_F(EntityAnimatedHumanTest, AGunAimedBehindMirrorsTheUpperArm)
{
    EntityAnimatedAvatar* human = avatar();
    enter(human);
    // At x 500 the points at 200 and 800 lie 300 units to either side, so facing and aim alone
    // decide which of them is behind.
    human->setPosition(ax::Vec2(500, -500));
    human->setHeldItem(item("tools/pistol"));
    EXPECT_EQ(attachmentOf(human, "tool"), "tools/pistol");
    EXPECT_EQ(attachmentOf(human, "tool-end"), "tools/pistol-muzzle");
    struct Case {
        bool facingLeft;
        float pointX;
        float scaleX;
    };
    // Facing right with the target at 200, or left with it at 800, means aiming backwards, and the
    // arm is mirrored to -1. The other two pairs aim forwards and keep 1.
    for (const Case& c : {Case{false, 200, -1}, Case{false, 800, 1}, Case{true, 800, -1}, Case{true, 200, 1}}) {
        human->setFlipped(c.facingLeft);
        // A full second lets the previous shot run out, so that each case starts a new one.
        advanceSeconds(1.0);
        human->update(1.0f / 60.0f);
        human->useAt(ax::Vec2(c.pointX, -400));
        human->updateArm(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(human->getUpperArmBone()->getScaleX(), c.scaleX) << c.facingLeft << " " << c.pointX;
    }
    EXPECT_TRUE(human->isSwinging());
    advanceSeconds(0.25);
    human->update(1.0f / 60.0f);
    EXPECT_FALSE(human->isSwinging()) << "0.2 s after the last shot";
}

TEST_F(EntityAnimatedHumanTest, HoldingTheSameItemAgainLeavesTheToolSlots)
{
    EntityAnimatedAvatar* human = avatar();
    kelvor::Item* sword = item("tools/sword");
    human->setHeldItem(sword);
    EXPECT_EQ(attachmentOf(human, "tool-glow"), "tools/sword-glow");
    EXPECT_FLOAT_EQ(human->findSlot("tool-glow")->getColor().a, 0.0f) << "a melee glow waits for a swing";
    // The slot is emptied by hand, so that setting the same item again would give itself away by
    // filling it.
    human->setSlotAttachment("tool", "");
    human->setHeldItem(sword);
    EXPECT_EQ(attachmentOf(human, "tool"), "");
    human->setHeldItem(item("air"));
    EXPECT_EQ(attachmentOf(human, "tool-glow"), "") << "an invisible item clears the tool";
}

TEST_F(EntityAnimatedHumanTest, DyingPlaysTheFallOnce)
{
    EntityAnimatedAvatar* human = avatar();
    human->playAnimationNamed("idle");
    human->setAlive(false);
    // The fall replaces the idle animation on track 0.
    spine::TrackEntry* fall = human->getSkeleton()->getState()->getCurrent(0);
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(fall->getAnimation()->getName(), "death-fall-back");
    EXPECT_FALSE(fall->getLoop());
    EXPECT_EQ(human->getCurrentAnimation(), -1);
    human->setAlive(false);
    // The same track entry means that dying a second time did not start the fall over.
    EXPECT_EQ(human->getSkeleton()->getState()->getCurrent(0), fall);
    // Coming back to life lets ordinary animations play again.
    human->setAlive(true);
    EXPECT_TRUE(human->playAnimationNamed("idle"));
}

TEST_F(EntityAnimatedHumanTest, FootstepsNeedSpeedAGroundItemAndTheirInterval)
{
    // The whole chunk is filled with earth, so the block picked below has a front item to serve as
    // ground.
    fillChunk(0, [](int32_t) { return front(3); });
    kelvor::BaseBlock* block = zone->getBlock(2, 2, false);
    ASSERT_NE(block, nullptr);
    EntityAnimatedAvatar* human = avatar();
    // Even a forced step makes no sound while the human has not touched any ground.
    human->playFootstep(true);
    EXPECT_EQ(human->getLastFootstepTime(), 0.0) << "no ground item yet";

    // At a speed of 60 the touch records the ground item but plays no step.
    human->getPhysical()->setVelocity(cpv(60, 0));
    human->touchGround(block);
    EXPECT_EQ(human->getGroundItem(), block->getFrontItem());
    EXPECT_EQ(human->getLastFootstepTime(), 0.0) << "too slow";
    // Moving straight down at 80 is enough, so the vertical part of the velocity counts as well.
    human->getPhysical()->setVelocity(cpv(0, -80));
    human->touchGround(block);
    const double first = human->getLastFootstepTime();
    EXPECT_EQ(first, EntityAnimatedAvatar::now());
    // After 0.1 s neither another touch nor an unforced step may play. Forcing one skips the
    // interval and starts it anew.
    advanceSeconds(0.1);
    human->touchGround(block);
    human->playFootstep(false);
    EXPECT_EQ(human->getLastFootstepTime(), first) << "within the interval";
    human->playFootstep(true);
    EXPECT_GT(human->getLastFootstepTime(), first) << "forced";
    // 0.2 s after the forced step an ordinary one plays again, so the interval lies between 0.1
    // and 0.2 s.
    advanceSeconds(0.2);
    human->playFootstep(false);
    EXPECT_NEAR(human->getLastFootstepTime(), EntityAnimatedAvatar::now(), 1e-9);
}

TEST_F(EntityAnimatedHumanTest, GroundContactsNeverGoNegativeAndSetTheGroundedFlag)
{
    EntityAnimatedAvatar* human = avatar();
    // A count below zero is held at 0; otherwise a later contact would merely cancel the debt and
    // leave the human ungrounded.
    human->setGroundContacts(-1);
    EXPECT_EQ(human->getGroundContacts(), 0);
    human->setGroundContacts(2);
    human->update(0.0f);
    EXPECT_TRUE(human->isGroundedRecently());
    human->setGroundContacts(0);
    // The flag speaks of recent contact, so the clock moves on by 0.2 s before it is expected to
    // be gone.
    advanceSeconds(0.2);
    human->update(0.0f);
    EXPECT_FALSE(human->isGroundedRecently());
}

}

namespace {

TEST_F(EntityAnimatedHumanTest, ARigWithoutItsSkeletonStillTakesEveryCall)
{
    // The configuration names a rig that does not exist, which leaves the entity without a
    // skeleton but otherwise complete.
    auto* human = dynamic_cast<EntityAnimatedAvatar*>(
        entityOf(R"({"code": 120, "class": "avatar", "spine": "no-such-rig"})", wearing("t", "clothing/shirt")));
    ASSERT_NE(human, nullptr);
    ASSERT_EQ(human->getSkeleton(), nullptr);
    EXPECT_EQ(human->getContentSize(), ax::Size(64, 128)) << "the rig's size does not depend on its skeleton";
    // From here to setAlive, each call would normally reach a slot, bone or animation. Without a
    // skeleton they must all pass without touching one.
    enter(human);
    human->setHeldItem(item("tools/pistol"));
    human->useAt(ax::Vec2(-100, 0));
    human->updateArm(1.0f);
    human->flashDamage(5);
    human->setFace("angry", 1.0f);
    human->showHeadOnly();
    human->update(1.0f / 60.0f);
    human->setAlive(false);
    // A missing skeleton gives a null slot, so callers of findSlot have to check the result before
    // using it.
    EXPECT_EQ(human->findSlot("character-head"), nullptr);
    // What is worn is remembered apart from the slots, so the shirt is known although nothing can
    // show it.
    EXPECT_EQ(human->getTorsoItem(), item("clothing/shirt"));
}

}
