#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/Object.h"

namespace ax {

class Event;
class Node;

// Receives the events of one listener id once registered with the event dispatcher, which retains it
// and writes the registration fields (priority, node, paused) itself.
class EventListener : public Object {
public:
    enum class Type : int32_t {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        CUSTOM = 8,
    };

    using OnEvent = std::function<void(Event*)>;

    ~EventListener() override = default;

    // True when the listener may be registered.
    virtual bool isAvailable() const = 0;
    // A new autoreleased listener with the same id and callbacks, or null.
    virtual EventListener* clone() const = 0;

    bool init(Type listenerType, std::string_view id, OnEvent callback);

    Type getType() const { return type; }
    const std::string& getListenerId() const { return listenerId; }
    const OnEvent& getOnEvent() const { return onEvent; }
    bool isRegistered() const { return registered; }
    int32_t getFixedPriority() const { return fixedPriority; }
    Node* getAssociatedNode() const { return node; }
    bool isPaused() const { return paused; }
    void setEnabled(bool enable) { enabled = enable; }
    bool isEnabled() const { return enabled; }

protected:
    EventListener() = default;

    bool hasOnEvent() const { return static_cast<bool>(onEvent); }

private:
    friend class EventDispatcher;

    OnEvent onEvent;
    Type type = Type::UNKNOWN;
    std::string listenerId;
    bool registered = false;
    int32_t fixedPriority = 0;
    Node* node = nullptr;
    bool paused = false;
    bool enabled = true;
};

}
