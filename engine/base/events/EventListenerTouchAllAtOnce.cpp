/*
 * Builds listeners that take a whole batch of touches through four optional callbacks. create
 * returns an autoreleased object, so a caller that keeps it must retain it; clone goes through
 * create and then copies the callbacks.
 */
#include "base/events/EventListenerTouchAllAtOnce.h"

#include "base/StartupConstants.h"

namespace ax {

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create()
{
    auto* listener = new EventListenerTouchAllAtOnce();
    if (!listener->init()) {
        listener->release();
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerTouchAllAtOnce::init()
{
    return EventListener::init(Type::TOUCH_ALL_AT_ONCE, listenerIds::touchAllAtOnce, nullptr);
}

bool EventListenerTouchAllAtOnce::isAvailable() const
{
    // One callback of the four is enough; with none set the listener has nothing to call.
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() const
{
    EventListenerTouchAllAtOnce* copy = create();
    if (!copy)
        return nullptr;
    copy->onTouchesBegan = onTouchesBegan;
    copy->onTouchesMoved = onTouchesMoved;
    copy->onTouchesEnded = onTouchesEnded;
    copy->onTouchesCancelled = onTouchesCancelled;
    return copy;
}

}
