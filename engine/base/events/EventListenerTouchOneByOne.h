#pragma once

#include <functional>
#include <vector>

#include "base/events/EventListener.h"

namespace ax {

class Touch;

// Hears touches one at a time: a touch whose onTouchBegan answers true is claimed, and only claimed
// touches bring moves, ends and cancels. A consuming listener keeps its claimed touches from the
// listeners after it. The dispatcher calls the callbacks itself.
class EventListenerTouchOneByOne : public EventListener {
public:
    using BeganCallback = std::function<bool(Touch*, Event*)>;
    using TouchCallback = std::function<void(Touch*, Event*)>;

    static EventListenerTouchOneByOne* create();
    // Takes a touch that is being destroyed out of every listener's claimed touches.
    static void forgetTouch(Touch* touch);

    ~EventListenerTouchOneByOne() override;

    bool init();
    bool isAvailable() const override { return static_cast<bool>(onTouchBegan); }
    EventListenerTouchOneByOne* clone() const override;

    void setConsumingTouches(bool consuming) { consumingTouches = consuming; }
    bool isConsumingTouches() const { return consumingTouches; }

    const std::vector<Touch*>& getClaimedTouches() const { return claimedTouches; }
    void claimTouch(Touch* touch) { claimedTouches.push_back(touch); }
    bool hasClaimed(const Touch* touch) const;
    void releaseTouch(const Touch* touch);

    BeganCallback onTouchBegan;
    TouchCallback onTouchMoved;
    TouchCallback onTouchEnded;
    TouchCallback onTouchCancelled;

private:
    EventListenerTouchOneByOne();

    // Not retained; the touches belong to the view.
    std::vector<Touch*> claimedTouches;
    bool consumingTouches = false;
};

}
