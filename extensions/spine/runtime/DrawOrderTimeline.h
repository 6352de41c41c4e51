#pragma once

#include "spine/runtime/Timeline.h"

namespace spine {

// Draw order keys: for each draw position the index of the slot drawn there, or an empty order for
// the setup order.
class DrawOrderTimeline : public Timeline {
public:
    explicit DrawOrderTimeline(size_t frameCount);

    void setFrame(size_t frame, float time, std::vector<int> drawOrder);
    const std::vector<int>& getDrawOrder(size_t frame) const { return orders[frame]; }

    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event*>* events, float alpha, MixBlend blend,
        MixDirection direction) override;

private:
    std::vector<std::vector<int>> orders;
};

}
