#pragma once

#include <memory>

#include "spine/runtime/Event.h"
#include "spine/runtime/Timeline.h"

namespace spine {

// Event keys; the timeline owns the events it reports.
class EventTimeline : public Timeline {
public:
    explicit EventTimeline(size_t frameCount);

    void setFrame(size_t frame, std::unique_ptr<Event> event);
    const Event& getEvent(size_t frame) const { return *events[frame]; }

    // Reports the events keyed in (lastTime, time]; a lastTime after time means the animation looped,
    // so the events after lastTime come first, then those up to time.
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event*>* firedEvents, float alpha, MixBlend blend,
        MixDirection direction) override;

private:
    void fire(float after, float upTo, std::vector<Event*>& firedEvents) const;

    std::vector<std::unique_ptr<Event>> events;
};

}
