#pragma once

#include <string>
#include <string_view>

#include "base/events/Event.h"

namespace ax {

// A named event; its listeners are found by the name.
class EventCustom : public Event {
public:
    explicit EventCustom(std::string_view name) : Event(Type::CUSTOM), eventName(name) {}

    const std::string& getEventName() const { return eventName; }
    void* getUserData() const { return userData; }
    void setUserData(void* data) { userData = data; }

private:
    void* userData = nullptr;
    std::string eventName;
};

}
