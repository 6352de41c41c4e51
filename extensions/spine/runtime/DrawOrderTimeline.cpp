/*
 * Switches the skeleton's whole draw order to that of the latest key reached, without any
 * blending. Each key is stored as a time plus a list of slot indices, and applying it rewrites
 * every draw position.
 */
#include "spine/runtime/DrawOrderTimeline.h"

#include "spine/runtime/Skeleton.h"

namespace spine {

namespace {

// A non-empty order needs a valid slot index for every draw position: {2, 0, 1} draws slot 2
// first, then 0, then 1.
void applyOrder(Skeleton& skeleton, const std::vector<int>& order)
{
    auto& drawOrder = skeleton.getDrawOrder();
    const auto& slots = skeleton.getSlots();
    for (size_t i = 0; i < drawOrder.size(); ++i)
        drawOrder[i] = slots[order.empty() ? i : static_cast<size_t>(order[i])].get();
}

}

DrawOrderTimeline::DrawOrderTimeline(size_t frameCount) : Timeline(frameCount, 1), orders(frameCount)
{
    propertyIds.push_back(makePropertyId(Property::DrawOrder, 0));
}

void DrawOrderTimeline::setFrame(size_t frame, float time, std::vector<int> drawOrder)
{
    frames[frame] = time;
    orders[frame] = std::move(drawOrder);
}

void DrawOrderTimeline::apply(Skeleton& skeleton, float, float time, std::vector<Event*>*, float, MixBlend blend, MixDirection direction)
{
    static const std::vector<int> setupOrder;
    // When mixing out, keys are not applied; the order either returns to setup or stays as it is.
    if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup)
            applyOrder(skeleton, setupOrder);
        return;
    }
    if (time < frameTime(0)) {
        if (blend == MixBlend::Setup || blend == MixBlend::First)
            applyOrder(skeleton, setupOrder);
        return;
    }
    applyOrder(skeleton, orders[search(time)]);
}

}
