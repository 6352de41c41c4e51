/*
 * Drives an input manager with made-up keyboard, mouse and touch events and checks what they do to
 * the player, the view and the cursor. Control takes two steps. Dispatching an event updates the
 * held keys and buttons at once, and toggles and slot selection act right there. Movement, zoom,
 * aiming and the cursor name are derived from that state in handleInput(), so the tests call it
 * before they check them. Listeners exist only between enterGame() and exitGame(), and the zone,
 * player and configuration come from the harness.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventKeyboard.h"
#include "base/events/EventMouse.h"
#include "base/events/EventTouch.h"
#include "base/events/Touch.h"
#include "gui/DefaultInputManager.h"
#include "gui/GameGui.h"
#include "platform/TextInputSink.h"
#include "render/Lightmapper.h"
#include "render/WorldRenderer.h"
#include "support/ZoneHarness.h"
#include "world/GameConfig.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {

namespace {

using Key = ax::EventKeyboard::KeyCode;

// Item codes, resolved through the configuration or placed as the front of a block. kDugEarth is a
// front that the aim assist passes through with the shovel but not with the pickaxe.
constexpr uint16_t kEarth = 3;
constexpr uint16_t kBrickBackdrop = 10;
constexpr uint16_t kPickaxe = 100;
constexpr uint16_t kShovel = 101;
constexpr uint16_t kDugEarth = 519;
constexpr uint16_t kJerky = 110;

class DefaultInputManagerTest : public ZoneHarness {
protected:
    void SetUp() override
    {
        ZoneHarness::SetUp();
        input = DefaultInputManager::create(nullptr);
        ASSERT_NE(input, nullptr);
        // create() returns an autoreleased object, so the fixture keeps its own reference until
        // TearDown.
        input->retain();
        input->enterGame();
    }

    void TearDown() override
    {
        // Leaving the game comes before the release and before the harness is torn down, so that
        // the listeners go while the manager and the world still exist.
        input->exitGame();
        input->release();
        ZoneHarness::TearDown();
    }

    // Dispatching is synchronous, so the effect of a key can be checked as soon as this returns.
    // The repeat flag marks the events a keyboard sends while a key stays down.
    void key(Key code, bool pressed, bool repeat = false)
    {
        ax::EventKeyboard event(code, pressed, repeat);
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    void tap(Key code)
    {
        key(code, true);
        key(code, false);
    }
    // GL points, origin bottom left.
    void moveMouse(float x, float y)
    {
        ax::EventMouse event(ax::EventMouse::MouseEventType::MOUSE_MOVE);
        event.setCursorPosition(x, kWindowHeight - y);
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    void scroll(float x, float y)
    {
        ax::EventMouse event(ax::EventMouse::MouseEventType::MOUSE_SCROLL);
        event.setScrollData(x, y);
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    // The left button reaches the manager as a touch with id 0, while the tests send its release
    // as a mouse event. The touch starts with one reference owned here, which is given up after
    // the dispatch.
    void leftPress(float x, float y)
    {
        ax::Touch* finger = new ax::Touch();
        finger->setTouchPoint(0, x, kWindowHeight - y);
        ax::EventTouch event;
        event.setEventCode(ax::EventTouch::EventCode::BEGAN);
        event.addTouch(finger);
        director->getEventDispatcher()->dispatchEvent(&event);
        finger->release();
    }
    // Puts one item of the given code in hotbar position 4 and selects it. An item held before
    // goes to inventory position 0 first, so repeated calls within a test swap what is held.
    void holdInHotbar(uint16_t code)
    {
        if (InventoryItem* held = player->getActiveItem())
            player->setInventoryItem(held->getItem(), 1, kelvor::InventoryContainer::Inventory, 0);
        player->setInventoryItem(config->getItem(code), 1, kelvor::InventoryContainer::Hotbar, 4);
        player->selectHotbarSlot(4);
    }
    WorldRenderer* world() const { return zone->getWorldRenderer(); }
    // A screen point of the centre of block (x, y).
    ax::Vec2 screenOfBlock(int32_t x, int32_t y) const { return world()->worldToScreen(WorldZone::blockToPoint(x, y)); }

    DefaultInputManager* input = nullptr;
};

TEST_F(DefaultInputManagerTest, AHeldKeyActsOnceAndItsRepeatsAreIgnored)
{
    ASSERT_TRUE(player->isPhysicsEnabled());
    // Three events for one press: if the two repeats acted as well, the checks would still see an
    // odd number of toggles, so the later tap is needed to confirm that the state flips back.
    key(Key::KEY_LEFT_BRACKET, true);
    key(Key::KEY_LEFT_BRACKET, true, true);
    key(Key::KEY_LEFT_BRACKET, true, true);
    EXPECT_FALSE(player->isPhysicsEnabled()) << "one toggle for one press";
    key(Key::KEY_LEFT_BRACKET, false);
    EXPECT_FALSE(input->isKeyHeld(Key::KEY_LEFT_BRACKET));
    tap(Key::KEY_LEFT_BRACKET);
    EXPECT_TRUE(player->isPhysicsEnabled());
}

TEST_F(DefaultInputManagerTest, DebugKeysToggleFullDarknessAndThePhysicsDrawingOncePerPress)
{
    Lightmapper* light = world()->getLightmapper();
    ax::Node* physics = world()->getPhysicsDebugNode();
    ASSERT_NE(light, nullptr);
    ASSERT_NE(physics, nullptr);
    ASSERT_FALSE(light->isFullDarkness());
    ASSERT_FALSE(physics->isVisible());
    // A repeat that acted would switch the darkness off again, so the check after it proves that
    // only the first event counted.
    key(Key::KEY_F2, true);
    key(Key::KEY_F2, true, true);
    EXPECT_TRUE(light->isFullDarkness());
    key(Key::KEY_F2, false);
    key(Key::KEY_PERIOD, true);
    key(Key::KEY_PERIOD, true, true);
    EXPECT_TRUE(physics->isVisible());
    key(Key::KEY_PERIOD, false);
    EXPECT_TRUE(light->isFullDarkness()) << "each key keeps to its own switch";
    tap(Key::KEY_F2);
    tap(Key::KEY_PERIOD);
    EXPECT_FALSE(light->isFullDarkness());
    EXPECT_FALSE(physics->isVisible());
}

TEST_F(DefaultInputManagerTest, DigitKeysAndTheWheelSelectHotbarSlots)
{
    struct Case {
        Key key;
        int64_t slot;
    };
    // The digits map to slots one lower, and 0 stands for the tenth. It comes last so that slot 9
    // is selected when the wheel tests the wrap-around.
    for (const Case& c : {Case{Key::KEY_1, 0}, Case{Key::KEY_5, 4}, Case{Key::KEY_9, 8}, Case{Key::KEY_0, 9}}) {
        tap(c.key);
        EXPECT_EQ(player->getHotbarSlot(), c.slot) << int32_t(c.key);
    }
    scroll(0.0f, 1.0f);
    EXPECT_EQ(player->getHotbarSlot(), 0) << "past 9 wraps to 0";
    scroll(0.0f, -1.0f);
    EXPECT_EQ(player->getHotbarSlot(), 9) << "below 0 wraps to 9";
    scroll(-1.0f, 0.0f);
    EXPECT_EQ(player->getHotbarSlot(), 8) << "horizontal scroll counts when there is no vertical one";
    scroll(0.0f, 0.0f);
    EXPECT_EQ(player->getHotbarSlot(), 8);
}

TEST_F(DefaultInputManagerTest, WhileDeadOnlySpaceActsAndItRespawns)
{
    player->setHealth(0.0f);
    // Keys pressed while dead are not even recorded as held. Otherwise they would take effect on
    // the first frame after the respawn.
    key(Key::KEY_D, true);
    key(Key::KEY_LEFT_BRACKET, true);
    EXPECT_EQ(input->getHeldKeyCount(), 0u);
    EXPECT_TRUE(player->isPhysicsEnabled());
    EXPECT_EQ(player->getRespawnRequestedAt(), 0.0);
    // Space asks for the respawn but is not recorded either, so it does not count as a use of the
    // held item afterwards.
    key(Key::KEY_SPACE, true);
    EXPECT_GT(player->getRespawnRequestedAt(), 0.0);
    EXPECT_FALSE(input->isKeyHeld(Key::KEY_SPACE));

    const ax::Vec2 body = player->getPosition();
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getMoveTarget(), body) << "the dead stand still";

    player->setHealth(5.0f);
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getMoveTarget(), body) << "keys held during death must be pressed again";
    key(Key::KEY_D, true);
    input->handleInput(1.0f / 60.0f);
    // The target is set one block of 80 points ahead of the body in the held direction.
    EXPECT_EQ(player->getMoveTarget(), body + ax::Vec2(80.0f, 0.0f));
}

TEST_F(DefaultInputManagerTest, AFocusedEditBoxKeepsEveryKeyFromTheGame)
{
    // D goes down before the field takes the keyboard, so its release might never reach the game.
    // The next handleInput() has to drop it, or the player would walk on by itself.
    key(Key::KEY_D, true);
    ax::TextInputSink sink;
    sink.focus();
    key(Key::KEY_A, true);
    tap(Key::KEY_LEFT_BRACKET);
    EXPECT_FALSE(input->isKeyHeld(Key::KEY_A));
    EXPECT_TRUE(player->isPhysicsEnabled());
    const ax::Vec2 body = player->getPosition();
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getMoveTarget(), body) << "a key held when the field took the keyboard is let go";
    // Gives the keyboard back before the sink goes out of scope, so that later tests receive their
    // keys.
    sink.unfocus();
}

TEST_F(DefaultInputManagerTest, HeldDirectionsSetTheMoveTargetAndFacing)
{
    const ax::Vec2 body = player->getPosition();
    // Each axis takes a direction of -1, 0 or 1 times 80 points, with arrows and letters counting
    // alike. The facing follows the horizontal direction.
    key(Key::KEY_RIGHT_ARROW, true);
    key(Key::KEY_W, true);
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getMoveTarget(), body + ax::Vec2(80.0f, 80.0f));
    EXPECT_TRUE(player->isWalking());
    EXPECT_EQ(player->getFacing(), 1);

    key(Key::KEY_A, true);
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getMoveTarget(), body + ax::Vec2(0.0f, 80.0f)) << "left and right cancel";
    EXPECT_FALSE(player->isWalking());

    // A is still held from before and now has no opponent, which gives -80 in x. S and the down
    // arrow together give -80 in y, not -160.
    key(Key::KEY_RIGHT_ARROW, false);
    key(Key::KEY_W, false);
    key(Key::KEY_S, true);
    key(Key::KEY_DOWN_ARROW, true);
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getMoveTarget(), body + ax::Vec2(-80.0f, -80.0f)) << "two keys of one direction count once";
    EXPECT_EQ(player->getFacing(), -1);
}

TEST_F(DefaultInputManagerTest, FreeMovementFliesSevenBlocksASecondAndFourteenWithShift)
{
    // The bracket key turns physics off, and handleInput() then moves the body directly instead of
    // setting a target ahead of it.
    tap(Key::KEY_LEFT_BRACKET);
    ASSERT_FALSE(player->isPhysicsEnabled());
    const ax::Vec2 start = player->getPosition();
    key(Key::KEY_D, true);
    key(Key::KEY_W, true);
    input->handleInput(0.5f);
    // The diagonal is normalised, so both keys together are no faster than one: 80 x 7 x 0.5 = 280
    // points of path, about 198 on each axis.
    const ax::Vec2 diagonal = ax::Vec2(1.0f, 1.0f).getNormalized() * 80.0f * 7.0f * 0.5f;
    EXPECT_NEAR(player->getPosition().x, start.x + diagonal.x, 1e-3f);
    EXPECT_NEAR(player->getPosition().y, start.y + diagonal.y, 1e-3f);
    EXPECT_EQ(player->getMoveTarget(), player->getPosition());

    key(Key::KEY_W, false);
    key(Key::KEY_LEFT_SHIFT, true);
    const ax::Vec2 before = player->getPosition();
    input->handleInput(0.5f);
    // Shift doubles the speed: 80 x 14 x 0.5 = 560 points in half a second.
    EXPECT_NEAR(player->getPosition().x, before.x + 80.0f * 14.0f * 0.5f, 1e-3f);
    EXPECT_EQ(player->getPosition().y, before.y);
}

TEST_F(DefaultInputManagerTest, ZoomKeysScaleTheViewWithinItsLimits)
{
    // The lowest perceptions hold the view above 1.
    player->setSkill("perception", 15);
    world()->setZoom(1.0f);
    // The zoom grows by a factor of 1 plus the elapsed time, so 0.1 seconds take 1.0 to 1.1. Left
    // Alt uses a quarter of the time, giving a factor of 1.025.
    key(Key::KEY_EQUAL, true);
    input->handleInput(0.1f);
    EXPECT_NEAR(world()->getZoom(), 1.1f, 1e-5f);
    key(Key::KEY_MINUS, true);
    input->handleInput(0.1f);
    EXPECT_NEAR(world()->getZoom(), 1.1f, 1e-5f) << "both held cancel";
    key(Key::KEY_MINUS, false);
    key(Key::KEY_LEFT_ALT, true);
    input->handleInput(0.1f);
    EXPECT_NEAR(world()->getZoom(), 1.1f * 1.025f, 1e-5f) << "Left Alt zooms at a quarter of the rate";
    // Growing freely, these frames would multiply the zoom more than tenfold, so the result shows
    // the upper limit of 1.2.
    for (int i = 0; i < 100; ++i)
        input->handleInput(0.1f);
    EXPECT_FLOAT_EQ(world()->getZoom(), 1.2f);
}

TEST_F(DefaultInputManagerTest, TheZoomOutLimitFollowsPerception)
{
    struct Case {
        int32_t perception;
        float limit;
    };
    // The zoom at which 66 blocks of 80 points fill the width of the window.
    const float widthFactor = kWindowWidth / 66.0f / 80.0f;
    // The limit runs in a straight line through 1.0 at perception 4 and reaches the width factor
    // 11 levels later, at 15. Perception 1 lies three levels on the other side, so it is 3/11 of
    // that difference above 1.0.
    const Case cases[] = {
        {1, 1.0f + 3.0f / 11.0f * (1.0f - widthFactor)},
        {4, 1.0f},
        {15, widthFactor},
    };
    key(Key::KEY_MINUS, true);
    for (const Case& c : cases) {
        player->setSkill("perception", c.perception);
        world()->setZoom(1.0f);
        for (int i = 0; i < 200; ++i)
            input->handleInput(0.1f);
        EXPECT_NEAR(world()->getZoom(), c.limit, 1e-5f) << "perception " << c.perception;
    }
}

TEST_F(DefaultInputManagerTest, TheCursorNamesWhatTheHeldItemWouldDo)
{
    // The view has to be placed before the screen point is taken, because the point depends on
    // where the camera looks.
    lookAtBlock(100, 60);
    fillVisibleChunks();
    const ax::Vec2 point = screenOfBlock(101, 60);
    moveMouse(point.x, point.y);
    struct Case {
        uint16_t code;
        const char* cursor;
    };
    for (const Case& c : {Case{kPickaxe, "dig"}, Case{kEarth, "place"}, Case{kJerky, "place"}, Case{0, "pointer"}}) {
        // Code 0 stands for an empty hand. holdInHotbar() fills position 4, so selecting position
        // 0 leaves nothing held.
        if (c.code)
            holdInHotbar(c.code);
        else
            player->selectHotbarSlot(0);
        input->handleInput(1.0f / 60.0f);
        EXPECT_EQ(input->getCursorName(), c.cursor) << c.code;
    }
    EXPECT_TRUE(input->getCursorSprite()->isVisible()) << "the pointer moved over the window";
}

TEST_F(DefaultInputManagerTest, UsingPassesTheHeldItemAndPointToThePlayerOnlyWhileHeld)
{
    lookAtBlock(100, 60);
    fillVisibleChunks();
    holdInHotbar(kPickaxe);
    const ax::Vec2 point = screenOfBlock(103, 60);
    moveMouse(point.x, point.y);
    input->handleInput(1.0f / 60.0f);
    // An aim point at the origin means that no item is in use. The mouse has moved but nothing is
    // pressed, so the player must not receive the point.
    EXPECT_EQ(player->getAimPoint(), ax::Vec2()) << "nothing used without a press";
    leftPress(point.x, point.y);
    EXPECT_TRUE(input->isButtonHeld(0));
    input->handleInput(1.0f / 60.0f);
    EXPECT_NEAR(player->getAimPoint().x, WorldZone::blockToPoint(103, 60).x, 1e-2f);
    EXPECT_NEAR(player->getAimPoint().y, WorldZone::blockToPoint(103, 60).y, 1e-2f);
    ax::EventMouse up(ax::EventMouse::MouseEventType::MOUSE_UP);
    up.setMouseButton(0);
    director->getEventDispatcher()->dispatchEvent(&up);
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getAimPoint(), ax::Vec2());
}

// Press and release both arrive between two frames, so the button no longer counts as held when
// handleInput() runs. The press has to be remembered until one frame has used it, and then
// forgotten, or quick clicks would be lost or repeated.
TEST_F(DefaultInputManagerTest, AClickReleasedBeforeTheNextFrameStillUsesTheHeldItemOnce)
{
    lookAtBlock(100, 60);
    fillVisibleChunks();
    holdInHotbar(kPickaxe);
    const ax::Vec2 point = screenOfBlock(103, 60);
    moveMouse(point.x, point.y);
    leftPress(point.x, point.y);
    ax::EventMouse up(ax::EventMouse::MouseEventType::MOUSE_UP);
    up.setMouseButton(0);
    director->getEventDispatcher()->dispatchEvent(&up);
    EXPECT_FALSE(input->isButtonHeld(0));
    input->handleInput(1.0f / 60.0f);
    EXPECT_NEAR(player->getAimPoint().x, WorldZone::blockToPoint(103, 60).x, 1e-2f);
    EXPECT_NEAR(player->getAimPoint().y, WorldZone::blockToPoint(103, 60).y, 1e-2f);
    input->handleInput(1.0f / 60.0f);
    EXPECT_EQ(player->getAimPoint(), ax::Vec2()) << "used once, not held";
}

TEST_F(DefaultInputManagerTest, AimAssistReachesOneBlockOrTheFirstFilledBlockBehindAnEmptyOne)
{
    // nearFront fills block 101 and farFront block 102, with 0 for an empty block. An empty near
    // block lets the aim go on to a filled far one, but if both are empty it stays at 101. Dug
    // earth counts as empty for the shovel, giving 102, and as filled for the pickaxe, giving 101.
    struct Case {
        uint16_t tool;
        uint16_t nearFront;
        uint16_t farFront;
        int32_t expectedX;
    };
    // The avatar aims from 64 points above its body at block (100, 60): the cursor lies far to the right.
    const Case cases[] = {
        {kPickaxe, kEarth, kEarth, 101},
        {kPickaxe, 0, kEarth, 102},
        {kPickaxe, 0, 0, 101},
        {kShovel, kDugEarth, kEarth, 102},
        {kPickaxe, kDugEarth, kEarth, 101},
    };
    for (const Case& c : cases) {
        lookAtBlock(100, 60);
        fillVisibleChunks();
        feedBlocks(101, 59, 1, 1, [&](int32_t) { return c.nearFront ? front(c.nearFront) : BlockWords{}; });
        feedBlocks(102, 59, 1, 1, [&](int32_t) { return c.farFront ? front(c.farFront) : BlockWords{}; });
        holdInHotbar(c.tool);
        // The cursor points at block 110, well past both candidates, so it gives the direction
        // while the assist decides the distance.
        const ax::Vec2 far = screenOfBlock(110, 59);
        moveMouse(far.x, far.y);
        // Left Ctrl turns the assist on and Space uses the held item, so the assisted aim is
        // tested without a mouse press.
        key(Key::KEY_LEFT_CTRL, true);
        key(Key::KEY_SPACE, true);
        input->handleInput(1.0f / 60.0f);
        EXPECT_TRUE(input->isAimAssisted());
        const ax::Vec2 aimed = WorldZone::pointToBlock(player->getAimPoint());
        EXPECT_EQ(int32_t(aimed.x), c.expectedX) << c.tool << " " << c.nearFront << " " << c.farFront;
        // Releasing Space and running one more frame ends the use, so the next row starts without
        // an assist left over from this one.
        key(Key::KEY_SPACE, false);
        input->handleInput(1.0f / 60.0f);
        EXPECT_FALSE(input->isAimAssisted()) << "assist ends with the use";
        key(Key::KEY_LEFT_CTRL, false);
    }
}

TEST_F(DefaultInputManagerTest, ThePlacementPreviewTakesTheHeldItemsFrame)
{
    holdInHotbar(kJerky);
    ax::Sprite* preview = input->getPreviewSprite();
    // No handleInput() runs in this test, so the preview has to follow the change of the held item
    // by itself.
    EXPECT_EQ(preview->getParent(), nullptr) << "an item without an inventory frame shows no preview";
    player->selectHotbarSlot(0);
    EXPECT_EQ(preview->getParent(), nullptr);
    holdInHotbar(kBrickBackdrop);
    // The size can be checked only when the configuration found a frame for the brick. A block is
    // 80 points wide and high.
    if (Item* brick = config->getItem(kBrickBackdrop); brick->spriteFrame || brick->backgroundFrame) {
        EXPECT_LE(preview->getTextureRect().size.width, 80.0f) << "a tileable item is cut to one block";
        EXPECT_LE(preview->getTextureRect().size.height, 80.0f);
    }
}

TEST_F(DefaultInputManagerTest, ListenersLiveFromEnteringTheGameToLeavingIt)
{
    EXPECT_EQ(input->getEventListenerCount(), 5u);
    EXPECT_EQ(input->getCursorSprite()->getParent(), GameGui::getCurrent());
    // A key is left down on purpose: leaving the game must forget it, because its release would no
    // longer reach the manager.
    key(Key::KEY_D, true);
    input->exitGame();
    EXPECT_EQ(input->getEventListenerCount(), 0u);
    EXPECT_EQ(input->getHeldKeyCount(), 0u);
    EXPECT_EQ(input->getCursorSprite()->getParent(), nullptr);
    tap(Key::KEY_LEFT_BRACKET);
    EXPECT_TRUE(player->isPhysicsEnabled()) << "no key reaches a manager out of the game";
    // Coming back must register the full set again, and it also gives the exitGame() in TearDown
    // something to undo.
    input->enterGame();
    EXPECT_EQ(input->getEventListenerCount(), 5u);
}

TEST_F(DefaultInputManagerTest, EnteringTheGameAgainKeepsOneSetOfListeners)
{
    // The fixture has already entered the game, so this is a second call without leaving in
    // between. A doubled set would count 10 listeners, and one wheel notch would move from slot 4
    // to 6 instead of 5.
    input->enterGame();
    EXPECT_EQ(input->getEventListenerCount(), 5u);
    tap(Key::KEY_5);
    scroll(0.0f, 1.0f);
    EXPECT_EQ(player->getHotbarSlot(), 5) << "one notch moves one slot";
}

}

}
