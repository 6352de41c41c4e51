#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "spine/runtime/SpineObject.h"
#include "spine/runtime/Timeline.h"

namespace spine {

// A named set of timelines with its duration in seconds.
class Animation : public SpineObject {
public:
    Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, float duration);
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    const std::string& getName() const { return name; }
    float getDuration() const { return duration; }
    void setDuration(float value) { duration = value; }
    const std::vector<std::unique_ptr<Timeline>>& getTimelines() const { return timelines; }
    // Whether any timeline keys one of the properties.
    bool hasTimeline(const std::vector<PropertyId>& ids) const;

    // Poses the skeleton at `time`; a looping animation wraps both times into its duration.
    void apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event*>* events, float alpha,
        MixBlend blend, MixDirection direction) const;

private:
    std::string name;
    std::vector<std::unique_ptr<Timeline>> timelines;
    std::unordered_set<PropertyId> propertyIds;
    float duration;
};

}
