#pragma once

#include <cstdint>
#include <vector>

#include "base/events/Event.h"

namespace ax {

class Touch;

// Touches of one dispatch; the view owns them and the event does not retain them.
class EventTouch : public Event {
public:
    // The view's limit of live touches.
    static constexpr size_t kMaxTouches = 15;

    enum class EventCode : int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    EventTouch() : Event(Type::TOUCH) { touches.reserve(kMaxTouches); }

    EventCode getEventCode() const { return eventCode; }
    void setEventCode(EventCode code) { eventCode = code; }
    const std::vector<Touch*>& getTouches() const { return touches; }
    void addTouch(Touch* touch) { touches.push_back(touch); }

private:
    EventCode eventCode = EventCode::BEGAN;
    std::vector<Touch*> touches;
};

}
