#pragma once

#include <string_view>

#include "base/Object.h"

namespace ax {

class Event;
class Node;

// Delivers events to listeners. Listener registration and delivery are not built yet: for now it keeps
// the enabled switch and lets one observer see what is dispatched.
class EventDispatcher : public Object {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void eventDispatched(const Event& event) = 0;
    };

    void setEnabled(bool enable) { enabled = enable; }
    bool isEnabled() const { return enabled; }

    void dispatchEvent(Event* event, bool forced = false);
    void dispatchCustomEvent(std::string_view eventName, void* userData = nullptr, bool forced = false);
    void removeAllListeners() {}

    // Scene-graph listeners are not built yet; nodes already report their changes here.
    void removeListenersOfNode(Node*, bool) {}
    void pauseListenersOfNode(Node*, bool) {}
    void resumeListenersOfNode(Node*, bool) {}
    void markNodeDirty(Node*) {}

    void setObserver(Observer* newObserver) { observer = newObserver; }

private:
    bool enabled = false;
    Observer* observer = nullptr;
};

}
