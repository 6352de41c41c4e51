/*
 * Registers listeners with the engine's dispatcher and records each in a list that owns one
 * reference per entry. Both add paths register first, then retain and append. Removal walks the
 * same list in order, unregisters each entry and returns its reference, so retain and release stay
 * paired.
 */
#include "base/EventListenerContainer.h"

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListener.h"
#include "base/events/EventListenerCustom.h"

namespace kelvor {

namespace {

ax::EventDispatcher* dispatcher()
{
    return ax::Director::getInstance()->getEventDispatcher();
}

}

EventListenerContainer::~EventListenerContainer()
{
    removeAllEventListeners();
}

void EventListenerContainer::addEventListenerWithFixedPriority(ax::EventListener* listener, int32_t priority)
{
    if (!listener)
        return;
    dispatcher()->addEventListenerWithFixedPriority(listener, priority);
    // Balanced by the release in removeAllEventListeners; a new add path must retain too, or that
    // release would drop a reference the list never took.
    listener->retain();
    listeners.push_back(listener);
}

ax::EventListenerCustom* EventListenerContainer::addCustomEventListener(std::string_view eventName,
                                                                        std::function<void(ax::EventCustom*)> callback)
{
    ax::EventListenerCustom* listener = dispatcher()->addCustomEventListener(eventName, std::move(callback));
    if (!listener)
        return nullptr;
    listener->retain();
    listeners.push_back(listener);
    return listener;
}

// The list is taken first: a removal that runs a listener's destructor cannot reach it again.
void EventListenerContainer::removeAllEventListeners()
{
    if (listeners.empty())
        return;
    std::vector<ax::EventListener*> registered;
    registered.swap(listeners);
    ax::EventDispatcher* events = dispatcher();
    for (ax::EventListener* listener : registered) {
        // Unregistering comes before the release, which may destroy the listener.
        events->removeEventListener(listener);
        listener->release();
    }
}

}
