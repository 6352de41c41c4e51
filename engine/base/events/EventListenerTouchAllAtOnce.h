#pragma once

#include <functional>
#include <vector>

#include "base/events/EventListener.h"

namespace ax {

class Touch;

// Hears every touch of a touch event at once, minus those a consuming one-by-one listener took.
// The dispatcher calls the callbacks itself.
class EventListenerTouchAllAtOnce : public EventListener {
public:
    using TouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;

    static EventListenerTouchAllAtOnce* create();

    bool init();
    bool isAvailable() const override;
    EventListenerTouchAllAtOnce* clone() const override;

    TouchesCallback onTouchesBegan;
    TouchesCallback onTouchesMoved;
    TouchesCallback onTouchesEnded;
    TouchesCallback onTouchesCancelled;
};

}
