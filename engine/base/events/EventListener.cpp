/*
 * Puts a listener in its starting state: unregistered, unpaused, enabled; priority and node stay
 * untouched.
 */
#include "base/events/EventListener.h"

namespace ax {

bool EventListener::init(Type listenerType, std::string_view id, OnEvent callback)
{
    onEvent = std::move(callback);
    type = listenerType;
    listenerId = id;
    registered = false;
    paused = false;
    enabled = true;
    return true;
}

}
