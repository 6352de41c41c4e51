/*
 * Checks that a container which registers listeners with the dispatcher takes them out again,
 * whether by an explicit call or by its own destruction. Most tests register through listen(),
 * post an event and compare one shared delivery counter with the expected number. Posting is
 * synchronous, so the counter can be read right after the post. Further cases cover listeners that
 * the dispatcher dropped first and a removal in the middle of a delivery.
 */
#include <gtest/gtest.h>

#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventListenerKeyboard.h"
#include "base/EventListenerContainer.h"
#include "support/SceneGraphFixture.h"
#include "base/GameEvents.h"

namespace {

using kelvor::EventListenerContainer;

class EventListenerContainerTest : public ax::test::SceneGraphFixture {
protected:
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        // A disabled dispatcher delivers nothing, which would make the tests that expect no
        // delivery pass for the wrong reason.
        events()->setEnabled(true);
    }

    ax::EventDispatcher* events() { return director->getEventDispatcher(); }

    // Registers one listener of the event that counts its deliveries.
    void listen(EventListenerContainer& container, std::string_view name)
    {
        // The callback keeps a pointer to the fixture. That holds because the containers are
        // locals of the test bodies and are gone before the fixture is.
        container.addCustomEventListener(name, [this](ax::EventCustom*) { ++delivered; });
    }

    int delivered = 0;
};

TEST_F(EventListenerContainerTest, RemovingAllTwiceRemovesOnceAndAnEmptyListDoesNothing)
{
    EventListenerContainer container;
    // Removal from a container that has registered nothing must work too, since an owner may leave
    // before it ever listened.
    container.removeAllEventListeners();
    listen(container, kelvor::GameEvents::inventoryDidChange);
    listen(container, kelvor::GameEvents::zoneStatusDidChange);
    EXPECT_EQ(container.getEventListenerCount(), 2u);
    events()->dispatchCustomEvent(kelvor::GameEvents::inventoryDidChange);
    EXPECT_EQ(delivered, 1);

    container.removeAllEventListeners();
    container.removeAllEventListeners();
    EXPECT_EQ(container.getEventListenerCount(), 0u);
    events()->dispatchCustomEvent(kelvor::GameEvents::inventoryDidChange);
    events()->dispatchCustomEvent(kelvor::GameEvents::zoneStatusDidChange);
    EXPECT_EQ(delivered, 1);
}

TEST_F(EventListenerContainerTest, ANullListenerIsIgnoredAndAFixedOneIsRemembered)
{
    EventListenerContainer container;
    container.addEventListenerWithFixedPriority(nullptr, 11);
    EXPECT_EQ(container.getEventListenerCount(), 0u);
    auto* keys = ax::EventListenerKeyboard::create();
    // The dispatcher accepts a keyboard listener only when at least one of its callbacks is set,
    // so an empty one is supplied.
    keys->onKeyPressed = [](ax::EventKeyboard::KeyCode, ax::Event*) {};
    container.addEventListenerWithFixedPriority(keys, 11);
    EXPECT_EQ(container.getEventListenerCount(), 1u);
    EXPECT_TRUE(keys->isRegistered());
    container.removeAllEventListeners();
    EXPECT_FALSE(keys->isRegistered());
}

TEST_F(EventListenerContainerTest, LeavingAndReenteringDeliversEachPostOnce)
{
    EventListenerContainer container;
    // Removal has to be complete in each round. If it did nothing, the listeners would pile up and
    // the rounds would deliver 2, 4 and 6 times, 12 in all, instead of once each.
    for (int round = 0; round < 3; ++round) {
        listen(container, kelvor::GameEvents::healthDidChange);
        events()->dispatchCustomEvent(kelvor::GameEvents::healthDidChange);
        container.removeAllEventListeners();
        events()->dispatchCustomEvent(kelvor::GameEvents::healthDidChange);
    }
    EXPECT_EQ(delivered, 3);
}

TEST_F(EventListenerContainerTest, ListenersTheDispatcherDroppedByNameAreStillSafeToRemove)
{
    EventListenerContainer container;
    listen(container, kelvor::GameEvents::alert);
    // Draining the pool drops its reference to the listener. The pool can then no longer hide a
    // listener that dies when the dispatcher forgets it by name and is touched again by the
    // container.
    drainAutoreleased();
    events()->removeCustomEventListeners(kelvor::GameEvents::alert);
    container.removeAllEventListeners();
    events()->dispatchCustomEvent(kelvor::GameEvents::alert);
    EXPECT_EQ(delivered, 0);
}

// The second listener is registered for the same event but must not run once the first has removed
// it, neither in the current delivery nor in the next. The count therefore stays at 1.
TEST_F(EventListenerContainerTest, AListenerThatRemovesAllOfItsContainerDuringDeliveryEndsTheRest)
{
    EventListenerContainer container;
    container.addCustomEventListener(kelvor::GameEvents::bigAlert, [&](ax::EventCustom*) {
        ++delivered;
        container.removeAllEventListeners();
    });
    listen(container, kelvor::GameEvents::bigAlert);
    events()->dispatchCustomEvent(kelvor::GameEvents::bigAlert);
    events()->dispatchCustomEvent(kelvor::GameEvents::bigAlert);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(container.getEventListenerCount(), 0u);
}

TEST_F(EventListenerContainerTest, DestroyingTheOwnerRemovesWhatIsStillRegistered)
{
    {
        // The inner scope ends the container's life without an explicit removal, so its destructor
        // has to do the work.
        EventListenerContainer container;
        listen(container, kelvor::GameEvents::playerDidDie);
    }
    drainAutoreleased();
    events()->dispatchCustomEvent(kelvor::GameEvents::playerDidDie);
    EXPECT_EQ(delivered, 0);
}

TEST_F(EventListenerContainerTest, APostWithoutListenersDoesNothingAndUserDataIsSeenDuringDelivery)
{
    events()->dispatchCustomEvent(kelvor::GameEvents::steamDidChange);
    EventListenerContainer container;
    float seen = 0.0f;
    container.addCustomEventListener(kelvor::GameEvents::steamDidChange,
                                     [&](ax::EventCustom* event) { seen = *static_cast<float*>(event->getUserData()); });
    {
        // The user data points at a local that is gone when the result is checked, so the value
        // must have been read while the post was running.
        float steam = 0.75f;
        events()->dispatchCustomEvent(kelvor::GameEvents::steamDidChange, &steam);
    }
    EXPECT_FLOAT_EQ(seen, 0.75f);
    container.removeAllEventListeners();
}

}
