#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spine/runtime/SpineObject.h"

namespace spine {

class Event;
class Skeleton;

// How a timeline's value combines with the current pose: Setup starts from the setup pose, First and
// Replace from the current pose (First also fades a key-less stretch toward the setup pose), Add adds.
enum class MixBlend { Setup, First, Replace, Add };
// Out when the timeline belongs to an animation being mixed away from.
enum class MixDirection { In, Out };

// What a timeline changes, with the bone or slot index, so animations can tell which keys they share.
enum class Property : uint32_t { Rotate, X, Y, ScaleX, ScaleY, ShearX, ShearY, Rgb, Alpha, Rgb2, Attachment, DrawOrder, Event };
using PropertyId = uint64_t;

inline PropertyId makePropertyId(Property property, int index)
{
    return static_cast<uint64_t>(property) << 32 | static_cast<uint32_t>(index);
}

// Keys in time order: each frame is its time followed by the timeline's values.
class Timeline : public SpineObject {
public:
    Timeline(size_t frameCount, size_t frameEntries);
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;
    virtual ~Timeline() = default;

    // Poses the skeleton at `time`; events keyed in (lastTime, time] are appended to `events` when given.
    virtual void apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event*>* events, float alpha,
        MixBlend blend, MixDirection direction) = 0;

    const std::vector<PropertyId>& getPropertyIds() const { return propertyIds; }
    size_t getFrameCount() const { return frames.size() / frameEntries; }
    size_t getFrameEntries() const { return frameEntries; }
    const std::vector<float>& getFrames() const { return frames; }
    float getDuration() const { return frames.empty() ? 0 : frames[frames.size() - frameEntries]; }

protected:
    // The last frame whose time is at most `time` (frame 0 when `time` comes before every key).
    size_t search(float time) const;
    float frameTime(size_t frame) const { return frames[frame * frameEntries]; }

    size_t frameEntries;
    std::vector<float> frames;
    std::vector<PropertyId> propertyIds;
};

}
