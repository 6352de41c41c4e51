/*
 * Tests the listener kinds on their own, without a dispatcher: the type number and id they report,
 * when they count as available, how they pass an event on, and what a clone carries over. Events
 * are fed in by calling the function from getOnEvent directly. Touches are made with new and
 * released by hand, because the last test depends on the moment a touch is destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/AutoreleasePool.h"
#include "base/events/EventKeyboard.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventListenerKeyboard.h"
#include "base/events/EventListenerMouse.h"
#include "base/events/EventListenerTouchAllAtOnce.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/Touch.h"

namespace {

using Key = ax::EventKeyboard::KeyCode;

class EventListener : public testing::Test {
protected:
    // Made anew for each test, so listeners returned by create can be used to the end of the test
    // body without a retain.
    ax::AutoreleasePool pool{"listener test"};
};

TEST_F(EventListener, KindsCarryTheirTypeAndListenerId)
{
    struct Case {
        ax::EventListener* listener;
        int32_t type;
        const char* id;
    };
    // The numbers are written out so that reordering the enum is noticed. They are not
    // consecutive: custom listeners have 8, and their id is the event name given to create.
    const Case cases[] = {
        {ax::EventListenerTouchOneByOne::create(), 1, "__ax_touch_one_by_one"},
        {ax::EventListenerTouchAllAtOnce::create(), 2, "__ax_touch_all_at_once"},
        {ax::EventListenerKeyboard::create(), 3, "__ax_keyboard"},
        {ax::EventListenerMouse::create(), 4, "__ax_mouse"},
        {ax::EventListenerCustom::create("game_event", [](ax::EventCustom*) {}), 8, "game_event"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int32_t(c.listener->getType()), c.type) << c.id;
        EXPECT_EQ(c.listener->getListenerId(), c.id);
        EXPECT_FALSE(c.listener->isRegistered());
        EXPECT_FALSE(c.listener->isPaused());
        EXPECT_TRUE(c.listener->isEnabled());
        EXPECT_EQ(c.listener->getAssociatedNode(), nullptr);
    }
}

TEST_F(EventListener, AvailabilityFollowsTheCallbacks)
{
    auto* touch = ax::EventListenerTouchOneByOne::create();
    EXPECT_FALSE(touch->isAvailable());
    touch->onTouchMoved = [](ax::Touch*, ax::Event*) {};
    // A one-by-one listener needs onTouchBegan; having onTouchMoved alone is not enough.
    EXPECT_FALSE(touch->isAvailable());
    touch->onTouchBegan = [](ax::Touch*, ax::Event*) { return true; };
    EXPECT_TRUE(touch->isAvailable());

    auto* keyboard = ax::EventListenerKeyboard::create();
    EXPECT_FALSE(keyboard->isAvailable());
    keyboard->onKeyReleased = [](Key, ax::Event*) {};
    // One of the two key callbacks is sufficient, here the release one.
    EXPECT_TRUE(keyboard->isAvailable());

    // A mouse listener is available even with no callback set, unlike the two kinds below.
    EXPECT_TRUE(ax::EventListenerMouse::create()->isAvailable());
    EXPECT_FALSE(ax::EventListenerCustom::create("empty", nullptr)->isAvailable());
    EXPECT_FALSE(ax::EventListenerTouchAllAtOnce::create()->isAvailable());
}

TEST_F(EventListener, KeyboardRoutesPressesAndReleases)
{
    std::vector<std::pair<char, Key>> calls;
    auto* listener = ax::EventListenerKeyboard::create();
    listener->onKeyPressed = [&](Key key, ax::Event*) { calls.emplace_back('p', key); };

    ax::EventKeyboard release(Key::KEY_A, false, false);
    // No release callback is set yet, so the event must be ignored rather than call an empty
    // std::function, which would throw.
    listener->getOnEvent()(&release);
    EXPECT_TRUE(calls.empty());

    listener->onKeyReleased = [&](Key key, ax::Event*) { calls.emplace_back('r', key); };
    // A repeated press goes to onKeyPressed like a first one. The release that follows now finds
    // its callback, which was assigned after the listener was created.
    ax::EventKeyboard repeat(Key::KEY_B, true, true);
    listener->getOnEvent()(&repeat);
    listener->getOnEvent()(&release);
    const std::vector<std::pair<char, Key>> expected{{'p', Key::KEY_B}, {'r', Key::KEY_A}};
    EXPECT_EQ(calls, expected);
}

TEST_F(EventListener, ClonesCopyCallbacksAndState)
{
    int began = 0;
    auto* touch = ax::EventListenerTouchOneByOne::create();
    // The counter is captured by reference, so the clone's copy of the callback raises the same
    // variable, from 0 to 1.
    touch->onTouchBegan = [&](ax::Touch*, ax::Event*) { return ++began > 0; };
    touch->setConsumingTouches(true);
    auto* point = new ax::Touch();
    touch->claimTouch(point);
    auto* touchCopy = touch->clone();
    ASSERT_NE(touchCopy, nullptr);
    EXPECT_TRUE(touchCopy->isConsumingTouches());
    // The clone also takes over the list of claimed touches, not just the flags and callbacks.
    EXPECT_TRUE(touchCopy->hasClaimed(point));
    touchCopy->onTouchBegan(nullptr, nullptr);
    EXPECT_EQ(began, 1);

    auto* mouse = ax::EventListenerMouse::create();
    mouse->setConsumingEvents(true);
    mouse->onMouseUp = [](ax::EventMouse*) { return true; };
    auto* mouseCopy = mouse->clone();
    EXPECT_TRUE(mouseCopy->isConsumingEvents());
    EXPECT_TRUE(mouseCopy->onMouseUp(nullptr));

    int heard = 0;
    auto* custom = ax::EventListenerCustom::create("ping", [&](ax::EventCustom*) { ++heard; });
    auto* customCopy = custom->clone();
    EXPECT_EQ(customCopy->getListenerId(), "ping");
    ax::EventCustom event("ping");
    customCopy->getOnEvent()(&event);
    EXPECT_EQ(heard, 1);
    point->release();
}

TEST_F(EventListener, DestroyedTouchLeavesEveryClaimedList)
{
    auto* first = ax::EventListenerTouchOneByOne::create();
    auto* second = ax::EventListenerTouchOneByOne::create();
    auto* kept = new ax::Touch();
    auto* ended = new ax::Touch();
    first->claimTouch(kept);
    first->claimTouch(ended);
    second->claimTouch(ended);
    // The second claim of the same touch must not leave an entry behind when that touch is
    // destroyed.
    second->claimTouch(ended);

    // Claiming takes no reference, so this release destroys the touch. It then disappears from
    // both listeners, while kept stays in the first.
    ended->release();
    EXPECT_EQ(first->getClaimedTouches(), std::vector<ax::Touch*>{kept});
    EXPECT_TRUE(second->getClaimedTouches().empty());
    kept->release();
    EXPECT_TRUE(first->getClaimedTouches().empty());
}

}
