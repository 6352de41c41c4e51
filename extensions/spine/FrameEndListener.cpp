/*
 * Keeps one after-draw listener registered, holding a reference to both it and its dispatcher so
 * stop can still remove it after the director has switched dispatchers.
 */
#include "spine/FrameEndListener.h"

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"

namespace spine {

FrameEndListener::~FrameEndListener()
{
    stop();
}

void FrameEndListener::stop()
{
    if (!dispatcher)
        return;
    dispatcher->removeEventListener(listener);
    listener->release();
    dispatcher->release();
    dispatcher = nullptr;
    listener = nullptr;
}

void FrameEndListener::listen()
{
    ax::EventDispatcher* current = ax::Director::getInstance()->getEventDispatcher();
    // The same dispatcher may have been cleared, so the listener's own registration counts as
    // well.
    if (current == dispatcher && listener->isRegistered())
        return;
    stop();
    dispatcher = current;
    dispatcher->retain();
    listener = dispatcher->addCustomEventListener(ax::Director::EVENT_AFTER_DRAW, [this](ax::EventCustom*) { onFrameEnd(); });
    listener->retain();
}

}
