/*
 * Pairs an event name with a typed callback, fixed together at creation.
 */
#pragma once

#include <functional>
#include <string_view>

#include "base/events/EventCustom.h"
#include "base/events/EventListener.h"

namespace ax {

// Hears the custom events of one name.
class EventListenerCustom : public EventListener {
public:
    using CustomCallback = std::function<void(EventCustom*)>;

    // Autoreleased: retain or register it to keep it alive.
    static EventListenerCustom* create(std::string_view eventName, CustomCallback callback);

    bool init(std::string_view eventName, CustomCallback callback);
    bool isAvailable() const override;
    EventListenerCustom* clone() const override;

private:
    // Kept beside the base callback so that clone() can pass it on.
    CustomCallback onCustomEvent;
};

}
