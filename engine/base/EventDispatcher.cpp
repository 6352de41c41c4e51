/*
 * Hands an event straight to the single observer, if one is set, while the dispatcher is enabled
 * or the call is forced.
 */
#include "base/EventDispatcher.h"

#include "base/EventCustom.h"

namespace ax {

void EventDispatcher::dispatchEvent(Event* event, bool forced)
{
    if (observer && (enabled || forced))
        observer->eventDispatched(*event);
}

void EventDispatcher::dispatchCustomEvent(std::string_view eventName, void* userData, bool forced)
{
    // The event lives on this stack frame, so an observer must not keep its address.
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event, forced);
}

}
