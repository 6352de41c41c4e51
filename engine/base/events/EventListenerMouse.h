#pragma once

#include <functional>

#include "base/events/EventListener.h"
#include "base/events/EventMouse.h"

namespace ax {

// Hears mouse actions; the dispatcher calls the callbacks itself. A callback answers true when it
// handled the event, which ends the delivery only for a consuming listener.
class EventListenerMouse : public EventListener {
public:
    using MouseCallback = std::function<bool(EventMouse*)>;

    static EventListenerMouse* create();

    bool init();
    bool isAvailable() const override { return true; }
    EventListenerMouse* clone() const override;

    void setConsumingEvents(bool consuming) { consumingEvents = consuming; }
    bool isConsumingEvents() const { return consumingEvents; }

    MouseCallback onMouseDown;
    MouseCallback onMouseUp;
    MouseCallback onMouseMove;
    MouseCallback onMouseScroll;

private:
    bool consumingEvents = false;
};

}
