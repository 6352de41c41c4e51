/*
 * Appends short names to a CallLog that view, scene and event recorder share by reference, so one
 * list shows the order of calls across them. The log must outlive them all. Touch events go into
 * the recorder's own counters and lists instead.
 */
#include "support/RecordingRenderView.h"

#include "base/events/EventCustom.h"
#include "base/events/EventTouch.h"
#include "base/events/Touch.h"

namespace ax::test {

RecordingRenderView::RecordingRenderView(CallLog& log, float width, float height, int closeAfterSwaps)
    : log(log), closeAfterSwaps(closeAfterSwaps)
{
    setFrameSize(width, height);
}

void RecordingRenderView::end()
{
    log.push_back("view end");
    ended = true;
    // May delete this object, so it has to stay the last statement.
    release();
}

void RecordingRenderView::swapBuffers()
{
    log.push_back("view swapBuffers");
    ++swaps;
}

bool RecordingRenderView::windowShouldClose()
{
    // With closeAfterSwaps at 3 the third swap makes this true; 0 closes at once, and a negative
    // value waits for end().
    return ended || (closeAfterSwaps >= 0 && swaps >= closeAfterSwaps);
}

void RecordingScene::onEnter()
{
    log.push_back("scene onEnter");
    Scene::onEnter();
}

void RecordingScene::onExit()
{
    log.push_back("scene onExit");
    Scene::onExit();
}

void EventRecorder::eventDispatched(const Event& event)
{
    if (event.getType() == Event::Type::CUSTOM) {
        log.push_back(static_cast<const EventCustom&>(event).getEventName());
        return;
    }
    if (event.getType() == Event::Type::TOUCH) {
        const auto& touch = static_cast<const EventTouch&>(event);
        ++touchEvents;
        touchCounts.push_back(touch.getTouches().size());
        touchCodes.push_back(int(touch.getEventCode()));
        // Ids and points describe one event, while touchCounts and touchCodes gain an entry per
        // touch event.
        lastTouchIds.clear();
        lastTouchPoints.clear();
        for (const Touch* one : touch.getTouches()) {
            lastTouchIds.push_back(one->getId());
            lastTouchPoints.push_back(one->getLocationInView());
        }
    }
}

}
