#include "spine/runtime/Timeline.h"

namespace spine {

Timeline::Timeline(size_t frameCount, size_t frameEntries) : frameEntries(frameEntries), frames(frameCount * frameEntries, 0.0f) {}

size_t Timeline::search(float time) const
{
    // Keys are few; a backwards walk also copes with times that are out of order in the file.
    size_t frame = getFrameCount();
    while (frame > 1 && frameTime(frame - 1) > time)
        --frame;
    return frame - 1;
}

}
