/*
 * Keeps the list of touches a listener has claimed, and a shared set of live listeners through
 * which a dying touch is removed from those lists. The claims are raw pointers, so Touch's
 * destructor calls forgetTouch before the address can be reused. The constructor and destructor
 * maintain the set.
 */
#include "base/events/EventListenerTouchOneByOne.h"

#include <algorithm>

#include <tsl/robin_set.h>

#include "base/StartupConstants.h"

namespace ax {

namespace {

// Every live one-by-one listener (main thread only), so a destroyed touch can leave their lists.
tsl::robin_set<EventListenerTouchOneByOne*>& liveListeners()
{
    // Allocated once and not deleted, so a listener or touch destroyed during static teardown
    // still finds a valid set.
    static auto* listeners = new tsl::robin_set<EventListenerTouchOneByOne*>();
    return *listeners;
}

}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    auto* listener = new EventListenerTouchOneByOne();
    if (!listener->init()) {
        listener->release();
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

void EventListenerTouchOneByOne::forgetTouch(Touch* touch)
{
    // Every copy: a listener seen by two cameras claims a touch once per camera.
    for (EventListenerTouchOneByOne* listener : liveListeners())
        std::erase(listener->claimedTouches, touch);
}

EventListenerTouchOneByOne::EventListenerTouchOneByOne()
{
    liveListeners().insert(this);
}

EventListenerTouchOneByOne::~EventListenerTouchOneByOne()
{
    liveListeners().erase(this);
}

bool EventListenerTouchOneByOne::init()
{
    return EventListener::init(Type::TOUCH_ONE_BY_ONE, listenerIds::touchOneByOne, nullptr);
}

bool EventListenerTouchOneByOne::hasClaimed(const Touch* touch) const
{
    return std::find(claimedTouches.begin(), claimedTouches.end(), touch) != claimedTouches.end();
}

void EventListenerTouchOneByOne::releaseTouch(const Touch* touch)
{
    // Gives up one claim: with the same touch claimed twice, the first release leaves hasClaimed
    // true.
    const auto found = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
    if (found != claimedTouches.end())
        claimedTouches.erase(found);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const
{
    EventListenerTouchOneByOne* copy = create();
    if (!copy)
        return nullptr;
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    // The clone starts with the same claims, but on its own list: later claims and releases on
    // either do not affect the other.
    copy->claimedTouches = claimedTouches;
    copy->consumingTouches = consumingTouches;
    return copy;
}

}
