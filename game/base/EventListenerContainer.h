#pragma once

// A base that game nodes inherit beside ax::Node: it registers engine event listeners with the
// director's dispatcher, remembers them and removes them all at once. Owners register when they enter
// the scene (the input manager when the game is entered) and remove them when they leave, so a node off
// the scene receives nothing. The list holds a reference of its own on each listener: one that the
// dispatcher dropped by other means (all listeners of a name, a purge) is still valid to remove. Main
// thread.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ax {
class EventCustom;
class EventListener;
class EventListenerCustom;
}

namespace kelvor {

class EventListenerContainer {
public:
    EventListenerContainer() = default;
    EventListenerContainer(const EventListenerContainer&) = delete;
    EventListenerContainer& operator=(const EventListenerContainer&) = delete;
    // Removes what is still registered: an owner destroyed without leaving the scene leaves no
    // listener calling into freed memory.
    ~EventListenerContainer();

    // A null listener is ignored.
    void addEventListenerWithFixedPriority(ax::EventListener* listener, int32_t priority);
    // Null, and nothing remembered, when the dispatcher makes no listener.
    ax::EventListenerCustom* addCustomEventListener(std::string_view eventName,
                                                    std::function<void(ax::EventCustom*)> callback);
    // In registration order; a second call finds nothing to remove.
    void removeAllEventListeners();

    size_t getEventListenerCount() const { return listeners.size(); }

private:
    std::vector<ax::EventListener*> listeners;
};

}
