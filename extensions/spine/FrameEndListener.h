#pragma once

#include <functional>

namespace ax {
class EventDispatcher;
class EventListenerCustom;
}

namespace spine {

// Hears the end of every drawn frame on the director's current event dispatcher, and follows the
// dispatcher when a director reset replaces or clears it. Only its own listener goes with it.
class FrameEndListener {
public:
    explicit FrameEndListener(std::function<void()> onFrameEnd) : onFrameEnd(std::move(onFrameEnd)) {}
    ~FrameEndListener();
    FrameEndListener(const FrameEndListener&) = delete;
    FrameEndListener& operator=(const FrameEndListener&) = delete;

    // Registers with the director's dispatcher unless already registered there.
    void listen();

private:
    void stop();

    std::function<void()> onFrameEnd;
    ax::EventDispatcher* dispatcher = nullptr;
    ax::EventListenerCustom* listener = nullptr;
};

}
