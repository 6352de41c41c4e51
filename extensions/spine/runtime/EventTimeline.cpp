/*
 * Collects the events whose keys were passed between two times, in frame order. The list receives
 * plain pointers, so they are valid only while this timeline keeps the events.
 */
#include "spine/runtime/EventTimeline.h"

#include <limits>

namespace spine {

EventTimeline::EventTimeline(size_t frameCount) : Timeline(frameCount, 1), events(frameCount)
{
    propertyIds.push_back(makePropertyId(Property::Event, 0));
}

void EventTimeline::setFrame(size_t frame, std::unique_ptr<Event> event)
{
    // The time must be read before the move empties `event`, which may not be null.
    frames[frame] = event->getTime();
    events[frame] = std::move(event);
}

void EventTimeline::apply(Skeleton&, float lastTime, float time, std::vector<Event*>* firedEvents, float, MixBlend, MixDirection)
{
    if (!firedEvents)
        return;
    if (lastTime > time) {
        fire(lastTime, std::numeric_limits<float>::max(), *firedEvents);
        // Below zero, so that a key at time 0 fires again after the loop.
        lastTime = -1;
    }
    fire(lastTime, time, *firedEvents);
}

void EventTimeline::fire(float after, float upTo, std::vector<Event*>& firedEvents) const
{
    for (size_t frame = 0; frame < events.size(); ++frame) {
        const float keyTime = frames[frame];
        if (keyTime > after && keyTime <= upTo)
            firedEvents.push_back(events[frame].get());
    }
}

}
