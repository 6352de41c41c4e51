/*
 * Creates and copies mouse listeners, which carry four action callbacks and a consuming flag but
 * no generic callback.
 */
#include "base/events/EventListenerMouse.h"

#include "base/StartupConstants.h"

namespace ax {

EventListenerMouse* EventListenerMouse::create()
{
    auto* listener = new EventListenerMouse();
    if (!listener->init()) {
        listener->release();
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerMouse::init()
{
    // The base callback stays null, so calling getOnEvent()'s result would throw
    // std::bad_function_call.
    return EventListener::init(Type::MOUSE, listenerIds::mouse, nullptr);
}

EventListenerMouse* EventListenerMouse::clone() const
{
    EventListenerMouse* copy = create();
    if (!copy)
        return nullptr;
    copy->onMouseDown = onMouseDown;
    copy->onMouseUp = onMouseUp;
    copy->onMouseMove = onMouseMove;
    copy->onMouseScroll = onMouseScroll;
    // Without this, a clone of a consuming listener would let handled events travel on.
    copy->consumingEvents = consumingEvents;
    return copy;
}

}
