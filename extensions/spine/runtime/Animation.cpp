/*
 * Holds timelines and plays them on a skeleton in their stored order, keeping a set of the
 * properties they key so that hasTimeline needn't visit the timelines.
 */
#include "spine/runtime/Animation.h"

#include <cmath>

namespace spine {

Animation::Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, float duration)
    : name(std::move(name)), timelines(std::move(timelines)), duration(duration)
{
    for (const auto& timeline : this->timelines)
        propertyIds.insert(timeline->getPropertyIds().begin(), timeline->getPropertyIds().end());
}

bool Animation::hasTimeline(const std::vector<PropertyId>& ids) const
{
    for (PropertyId id : ids)
        if (propertyIds.count(id))
            return true;
    return false;
}

void Animation::apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event*>* events, float alpha,
    MixBlend blend, MixDirection direction) const
{
    // With duration 2, times 3.5 and 5 wrap to 1.5 and 1, so a lastTime above time marks a passed
    // loop point.
    if (loop && duration > 0) {
        time = std::fmod(time, duration);
        if (lastTime > 0)
            lastTime = std::fmod(lastTime, duration);
    }
    for (const auto& timeline : timelines)
        timeline->apply(skeleton, lastTime, time, events, alpha, blend, direction);
}

}
