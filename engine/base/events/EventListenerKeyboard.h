/*
 * Offers separate press and release callbacks, which the owner assigns after create().
 */
#pragma once

#include <functional>

#include "base/events/EventKeyboard.h"
#include "base/events/EventListener.h"

namespace ax {

// Hears key presses (repeats included) and releases.
class EventListenerKeyboard : public EventListener {
public:
    using KeyCallback = std::function<void(EventKeyboard::KeyCode, Event*)>;

    static EventListenerKeyboard* create();

    bool init();
    bool isAvailable() const override;
    EventListenerKeyboard* clone() const override;

    // At least one of the two must be set before registering, since isAvailable() is false while
    // both are empty.
    KeyCallback onKeyPressed;
    KeyCallback onKeyReleased;

private:
    void deliver(Event* event) const;
};

}
