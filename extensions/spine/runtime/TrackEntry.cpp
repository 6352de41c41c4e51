/*
 * Maps a track's running time to a position in the animation and to the track time of its next
 * completion, without changing the entry.
 */
#include "spine/runtime/TrackEntry.h"

#include <cmath>

namespace spine {

float TrackEntry::getAnimationTime() const
{
    if (loop) {
        const float duration = animationEnd - animationStart;
        // From 1 to 3 at track time 5, fmod(5, 2) + 1 gives 2; a zero duration would make fmod
        // return NaN.
        return duration == 0 ? animationStart : std::fmod(trackTime, duration) + animationStart;
    }
    return std::fmin(trackTime + animationStart, animationEnd);
}

float TrackEntry::getTrackComplete() const
{
    const float duration = animationEnd - animationStart;
    if (duration != 0) {
        // Duration 2 at track time 5 gives 2 * (1 + 2) = 6.
        if (loop)
            return duration * (1 + std::floor(trackTime / duration));
        if (trackTime < duration)
            return duration;
    }
    return trackTime;
}

}
