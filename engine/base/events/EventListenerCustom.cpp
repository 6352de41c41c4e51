/*
 * Adapts a callback taking EventCustom to the base listener's generic one, with the event name as
 * listener id.
 */
#include "base/events/EventListenerCustom.h"

namespace ax {

EventListenerCustom* EventListenerCustom::create(std::string_view eventName, CustomCallback callback)
{
    auto* listener = new EventListenerCustom();
    if (!listener->init(eventName, std::move(callback))) {
        listener->release();
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerCustom::init(std::string_view eventName, CustomCallback callback)
{
    onCustomEvent = std::move(callback);
    // The lambda holds this object's address, so clone() goes through create() to bind a new one
    // to the copy.
    return EventListener::init(Type::CUSTOM, eventName, [this](Event* event) {
        if (onCustomEvent)
            onCustomEvent(static_cast<EventCustom*>(event));
    });
}

bool EventListenerCustom::isAvailable() const
{
    // The base callback is set even when onCustomEvent is empty, so testing it alone would not be
    // enough.
    return hasOnEvent() && onCustomEvent;
}

EventListenerCustom* EventListenerCustom::clone() const
{
    return create(getListenerId(), onCustomEvent);
}

}
