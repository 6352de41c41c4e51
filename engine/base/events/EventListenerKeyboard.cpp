/*
 * Routes each keyboard event to one of two public callbacks, chosen at delivery time from the
 * event's pressed state.
 */
#include "base/events/EventListenerKeyboard.h"

#include "base/StartupConstants.h"

namespace ax {

EventListenerKeyboard* EventListenerKeyboard::create()
{
    auto* listener = new EventListenerKeyboard();
    if (!listener->init()) {
        listener->release();
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerKeyboard::init()
{
    // Reads the callbacks through this at each event, so they can be assigned after init().
    return EventListener::init(Type::KEYBOARD, listenerIds::keyboard, [this](Event* event) { deliver(event); });
}

void EventListenerKeyboard::deliver(Event* event) const
{
    auto* keyEvent = static_cast<EventKeyboard*>(event);
    // An empty callback drops its half: with only onKeyPressed set, a release does nothing.
    const KeyCallback& callback = keyEvent->isPressed() ? onKeyPressed : onKeyReleased;
    if (callback)
        callback(keyEvent->getKeyCode(), event);
}

bool EventListenerKeyboard::isAvailable() const
{
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone() const
{
    EventListenerKeyboard* copy = create();
    if (!copy)
        return nullptr;
    // Only the callbacks are copied; the enabled flag starts afresh as true.
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

}
