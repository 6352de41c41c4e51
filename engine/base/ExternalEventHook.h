#pragma once

#include <cstdint>

namespace ax {

class Object;
class Node;

struct ExternalEvent {
    int32_t kind;
    void* data;
};

// An optional outside handler told of object destruction and node life-cycle events.
class ExternalEventHandler {
public:
    virtual ~ExternalEventHandler() = default;
    virtual void releaseExternal(Object* object) = 0;
    virtual void unregisterHandler(int32_t handlerId) = 0;
    virtual int handleEvent(const ExternalEvent& event) = 0;
};

// Process-wide slot for that handler. Nothing in the client installs one, so every report is dropped.
class ExternalEventHook {
public:
    static constexpr int32_t kNodeEventKind = 0;
    static constexpr int32_t kNodeUpdateKind = 3;

    static ExternalEventHook* getInstance();
    static void destroyInstance();

    ExternalEventHandler* getHandler() const { return handler; }
    void setHandler(ExternalEventHandler* newHandler) { handler = newHandler; }

    static int sendEvent(const ExternalEvent& event);
    static void sendNodeEvent(Node* node, int32_t actionCode);

private:
    ExternalEventHandler* handler = nullptr;
};

}
