/*
 * Runs an ax::EventDispatcher through registration, delivery and removal, and compares the order
 * in which callbacks ran with an expected list. Listeners made by recorder append their name to
 * the fixture's calls vector, ping fires the event they listen to, and tests read calls
 * afterwards. Several tests hand recorder an extra callback that adds or removes listeners while
 * the event is still being delivered, since such changes have to wait until dispatch ends.
 * Reference counts show who still holds a listener: the autorelease pool, the dispatcher or the
 * test itself.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventKeyboard.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventListenerKeyboard.h"
#include "base/PoolManager.h"
#include "support/LogCapture.h"

namespace {

using Calls = std::vector<std::string>;

class EventDispatcher : public testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = new ax::EventDispatcher();
        // Set explicitly so that delivery does not depend on the initial state; a disabled
        // dispatcher drops unforced events.
        dispatcher->setEnabled(true);
    }
    void TearDown() override
    {
        // Gives back the reference from new in SetUp. The pool manager goes last, because
        // listeners from create may still sit in its pool.
        dispatcher->release();
        ax::Director::destroyInstance();
        ax::PoolManager::destroyInstance();
    }

    // A custom listener on "ping" that records its name.
    ax::EventListenerCustom* recorder(const std::string& name, std::function<void(ax::EventCustom*)> extra = nullptr)
    {
        // name and extra are copied into the callback, but calls is reached through this, so the
        // listener must not fire once the fixture is gone. The name is pushed before extra runs,
        // so a listener whose extra throws is still recorded.
        return ax::EventListenerCustom::create("ping", [this, name, extra](ax::EventCustom* event) {
            calls.push_back(name);
            if (extra)
                extra(event);
        });
    }

    void ping() { dispatcher->dispatchCustomEvent("ping"); }

    ax::test::LogCapture capture;
    ax::EventDispatcher* dispatcher = nullptr;
    Calls calls;
};

TEST_F(EventDispatcher, FixedPrioritiesGoLowestFirstAndEqualOnesInRegistrationOrder)
{
    dispatcher->addEventListenerWithFixedPriority(recorder("3a"), 3);
    dispatcher->addEventListenerWithFixedPriority(recorder("-1"), -1);
    dispatcher->addEventListenerWithFixedPriority(recorder("-5"), -5);
    dispatcher->addEventListenerWithFixedPriority(recorder("3b"), 3);
    ping();
    EXPECT_EQ(calls, (Calls{"-5", "-1", "3a", "3b"}));
}

TEST_F(EventDispatcher, RefusesPriorityZeroAndSecondRegistrations)
{
    // The refused call with priority 0 must leave the listener usable, because the same object is
    // then registered with priority 2.
    auto* listener = recorder("once");
    dispatcher->addEventListenerWithFixedPriority(listener, 0);
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_TRUE(capture.contains("[EventDispatcher] Fixed priority 0"));

    dispatcher->addEventListenerWithFixedPriority(listener, 2);
    dispatcher->addEventListenerWithFixedPriority(listener, 4);
    EXPECT_TRUE(capture.contains("already registered"));
    // One reference belongs to the autorelease pool and one to the dispatcher. If the refused
    // second registration had retained the listener as well, this would be 3.
    EXPECT_EQ(listener->getReferenceCount(), 2u);
    ping();
    EXPECT_EQ(calls, (Calls{"once"}));

    dispatcher->removeEventListener(listener);
    EXPECT_EQ(listener->getReferenceCount(), 1u);
    EXPECT_FALSE(dispatcher->hasListeners("ping"));
}

TEST_F(EventDispatcher, UnavailableListenersAreNotRegistered)
{
    // The listener is handed back even though it was not registered, so a non-null result does not
    // mean that it will hear events.
    auto* empty = dispatcher->addCustomEventListener("ping", nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isRegistered());
    // With neither key callback set, a keyboard listener counts as unavailable.
    auto* keyboard = ax::EventListenerKeyboard::create();
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
    EXPECT_FALSE(keyboard->isRegistered());
    EXPECT_FALSE(dispatcher->hasListeners("ping"));
    EXPECT_FALSE(dispatcher->hasListeners("__ax_keyboard"));
}

TEST_F(EventDispatcher, ListenerAddedDuringDispatchHearsOnlyTheNextEvent)
{
    // Priority 5 comes after the running listener's 1, so late would still be reached in the first
    // ping if the addition took effect at once. Its absence shows that the addition waits.
    auto* late = recorder("late");
    dispatcher->addEventListenerWithFixedPriority(recorder("first", [&](ax::EventCustom*) {
        // The callback runs again on the second ping, when late is already registered.
        if (!late->isRegistered())
            dispatcher->addEventListenerWithFixedPriority(late, 5);
    }), 1);
    ping();
    EXPECT_EQ(calls, (Calls{"first"}));
    calls.clear();
    ping();
    EXPECT_EQ(calls, (Calls{"first", "late"}));
}

TEST_F(EventDispatcher, ListenerRemovedDuringDispatchIsSkippedAndReleasedAtTheEnd)
{
    auto* victim = recorder("victim");
    // Keeps the listener alive for the count checks after the dispatcher and the pool have let go
    // of it.
    victim->retain();
    dispatcher->addEventListenerWithFixedPriority(recorder("remover", [&](ax::EventCustom*) {
        dispatcher->removeEventListener(victim);
        // Removing twice must not drop the dispatcher's reference twice.
        dispatcher->removeEventListener(victim);
        // Pool, test and dispatcher hold one reference each: the dispatcher keeps its own until
        // delivery has finished, so the object outlives the loop that may still come across it.
        EXPECT_EQ(victim->getReferenceCount(), 3u);
    }), 1);
    dispatcher->addEventListenerWithFixedPriority(victim, 2);
    ping();
    EXPECT_EQ(calls, (Calls{"remover"}));
    EXPECT_FALSE(victim->isRegistered());
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(victim->getReferenceCount(), 1u);
    victim->release();
}

TEST_F(EventDispatcher, ListenerRemovedAndAddedAgainDuringDispatchHearsTheNextEventOnce)
{
    struct Case {
        int32_t firstPriority;
        int32_t secondPriority;
        bool removedAgain;
        Calls expected;
    };
    // In each row moved starts at priority 2, behind remover at 1. Moving it to 3 gives remover,
    // moved on the second ping, moving it to -1 puts it in front, and removing it once more leaves
    // remover alone.
    const Case cases[] = {
        {2, 3, false, {"remover", "moved"}},
        {2, -1, false, {"moved", "remover"}},
        {2, 3, true, {"remover"}},
    };
    for (const auto& c : cases) {
        auto* moved = recorder("moved");
        moved->retain();
        bool done = false;
        auto* remover = recorder("remover", [&](ax::EventCustom*) {
            // exchange returns the old value, so the first ping makes the changes and the second
            // only records the name.
            if (std::exchange(done, true))
                return;
            dispatcher->removeEventListener(moved);
            dispatcher->addEventListenerWithFixedPriority(moved, c.secondPriority);
            // The repeated addition must not queue a second entry, or moved would be recorded
            // twice on the second ping.
            dispatcher->addEventListenerWithFixedPriority(moved, c.secondPriority);
            if (c.removedAgain)
                dispatcher->removeEventListener(moved);
        });
        dispatcher->addEventListenerWithFixedPriority(remover, 1);
        dispatcher->addEventListenerWithFixedPriority(moved, c.firstPriority);
        calls.clear();
        ping();
        // moved is skipped for the rest of this dispatch even when it has already been added again
        // at a later priority.
        EXPECT_EQ(calls, Calls{"remover"}) << c.secondPriority;
        EXPECT_EQ(moved->isRegistered(), !c.removedAgain);
        calls.clear();
        ping();
        EXPECT_EQ(calls, c.expected) << c.secondPriority;

        // The remover callback refers to done, moved and c of this pass, so it has to be
        // unregistered before the next pass pings.
        dispatcher->removeListenersWithId("ping");
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Only the test's own retain is left, so the pending removal and addition cancelled out
        // without leaking a reference.
        EXPECT_EQ(moved->getReferenceCount(), 1u);
        moved->release();
    }
}

TEST_F(EventDispatcher, StoppedEventReachesNoLaterListener)
{
    dispatcher->addEventListenerWithFixedPriority(recorder("-2"), -2);
    // The event is stopped from inside the callback at -1: -2 has already run, -1 itself is
    // recorded, and 1 is not reached.
    dispatcher->addEventListenerWithFixedPriority(recorder("-1", [](ax::EventCustom* event) { event->stopPropagation(); }), -1);
    dispatcher->addEventListenerWithFixedPriority(recorder("1"), 1);
    ping();
    EXPECT_EQ(calls, (Calls{"-2", "-1"}));
}

TEST_F(EventDispatcher, CustomEventsReachTheListenersOfTheirNameWithTheirUserData)
{
    int payload = 7;
    void* seen = nullptr;
    dispatcher->addCustomEventListener("pong", [&](ax::EventCustom* event) { seen = event->getUserData(); });
    dispatcher->addEventListenerWithFixedPriority(recorder("ping"), 1);
    dispatcher->dispatchCustomEvent("pong", &payload);
    // The dispatcher passes the user data pointer through unchanged, so the address itself is
    // compared, not the value 7.
    EXPECT_EQ(seen, &payload);
    EXPECT_TRUE(calls.empty());

    dispatcher->removeCustomEventListeners("pong");
    // Cleared so that the pointer from the first dispatch cannot be mistaken for a second
    // delivery.
    seen = nullptr;
    dispatcher->dispatchCustomEvent("pong", &payload);
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(dispatcher->hasListeners("pong"));
}

TEST_F(EventDispatcher, DisabledDispatcherDeliversOnlyForcedEvents)
{
    dispatcher->addEventListenerWithFixedPriority(recorder("heard"), 1);
    dispatcher->setEnabled(false);
    // The last argument forces delivery; with false, the disabled state decides.
    dispatcher->dispatchCustomEvent("ping", nullptr, false);
    EXPECT_TRUE(calls.empty());
    dispatcher->dispatchCustomEvent("ping", nullptr, true);
    EXPECT_EQ(calls, (Calls{"heard"}));
}

TEST_F(EventDispatcher, RemoveAllListenersKeepsTheForegroundAndBackgroundIds)
{
    // removeAllListeners leaves this id registered, while the listener on "ping" goes.
    auto* kept = ax::EventListenerCustom::create("event_come_to_background", [](ax::EventCustom*) {});
    dispatcher->addEventListenerWithFixedPriority(kept, 1);
    dispatcher->addEventListenerWithFixedPriority(recorder("gone"), 1);
    dispatcher->removeAllListeners();
    EXPECT_TRUE(kept->isRegistered());
    EXPECT_TRUE(dispatcher->hasListeners("event_come_to_background"));
    EXPECT_FALSE(dispatcher->hasListeners("ping"));
    ping();
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatcher, ThrowingCallbackStillAppliesPendingChanges)
{
    auto* late = recorder("late");
    auto* victim = recorder("victim");
    dispatcher->addEventListenerWithFixedPriority(victim, 2);
    bool thrown = false;
    dispatcher->addEventListenerWithFixedPriority(recorder("thrower", [&](ax::EventCustom*) {
        // The flag is set before the throw, so later pings pass through this listener normally.
        if (std::exchange(thrown, true))
            return;
        dispatcher->addEventListenerWithFixedPriority(late, 3);
        dispatcher->removeEventListener(victim);
        throw std::runtime_error("callback failed");
    }), 1);
    // The exception reaches the caller, yet the addition of late and the removal of victim must
    // still be carried out on the way out; the next ping shows both.
    EXPECT_THROW(ping(), std::runtime_error);
    calls.clear();
    ping();
    EXPECT_EQ(calls, (Calls{"thrower", "late"}));

    // Back at depth 0: removals take effect at once.
    dispatcher->removeEventListener(late);
    EXPECT_FALSE(late->isRegistered());
    calls.clear();
    ping();
    EXPECT_EQ(calls, (Calls{"thrower"}));
}

TEST_F(EventDispatcher, RemovalByIdDuringAnotherIdsDispatchIsAppliedWhenItEnds)
{
    auto* other = ax::EventListenerCustom::create("other", [](ax::EventCustom*) {});
    other->retain();
    dispatcher->addEventListenerWithFixedPriority(other, 1);
    dispatcher->addEventListenerWithFixedPriority(recorder("remover", [&](ax::EventCustom*) {
        // The id being removed is not the one being dispatched, but the removal must still be
        // complete once ping returns.
        dispatcher->removeListenersWithId("other");
    }), 1);
    ping();
    EXPECT_FALSE(other->isRegistered());
    EXPECT_FALSE(dispatcher->hasListeners("other"));
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(other->getReferenceCount(), 1u);
    other->release();
}

TEST_F(EventDispatcher, NestedDispatchLeavesPendingChangesToTheOutermost)
{
    auto* late = recorder("late");
    // This callback runs inside the dispatch of "ping". When the inner dispatch ends, the outer
    // one is still going through its listeners, so late must not join them yet.
    dispatcher->addCustomEventListener("inner", [&](ax::EventCustom*) {
        if (!late->isRegistered())
            dispatcher->addEventListenerWithFixedPriority(late, 9);
    });
    dispatcher->addEventListenerWithFixedPriority(recorder("outer", [&](ax::EventCustom*) {
        dispatcher->dispatchCustomEvent("inner");
        // calls holds just "outer" here on both pings: it is cleared in between, and late at
        // priority 9 runs after this listener at 1.
        EXPECT_FALSE(dispatcher->hasListeners("ping") && calls.size() > 1);
    }), 1);
    ping();
    EXPECT_EQ(calls, (Calls{"outer"}));
    calls.clear();
    ping();
    EXPECT_EQ(calls, (Calls{"outer", "late"}));
}

TEST_F(EventDispatcher, KeyboardEventsReachKeyboardListenersOnly)
{
    std::vector<int32_t> keys;
    auto* keyboard = ax::EventListenerKeyboard::create();
    keyboard->onKeyPressed = [&](ax::EventKeyboard::KeyCode key, ax::Event*) { keys.push_back(int32_t(key)); };
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
    // A custom listener under the keyboard id never sees key events, nor keyboard listeners custom ones.
    bool customHeard = false;
    dispatcher->addCustomEventListener("__ax_keyboard", [&](ax::EventCustom*) { customHeard = true; });

    ax::EventKeyboard press(ax::EventKeyboard::KeyCode::KEY_Q, true, false);
    dispatcher->dispatchEvent(&press);
    dispatcher->dispatchCustomEvent("__ax_keyboard");
    // KEY_Q is 140, sixteen places after KEY_A at 124. The braces make a list with one element, so
    // a call caused by the custom event under the same id would show up as a second entry.
    EXPECT_EQ(keys, std::vector<int32_t>{140});
    EXPECT_TRUE(customHeard);
}

}
