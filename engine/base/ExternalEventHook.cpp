/*
 * Forwards events to one optional handler held by a singleton made on first use; with no handler,
 * sendEvent returns 0 and sendNodeEvent does nothing.
 */
#include "base/ExternalEventHook.h"

namespace ax {

namespace {
ExternalEventHook* instance = nullptr;

struct NodeEventData {
    Node* node;
    int32_t actionCode;
};
}

ExternalEventHook* ExternalEventHook::getInstance()
{
    if (!instance)
        instance = new ExternalEventHook();
    return instance;
}

void ExternalEventHook::destroyInstance()
{
    if (!instance)
        return;
    // The hook owns its handler at teardown, so an installed handler must be heap-allocated and
    // not deleted elsewhere.
    delete instance->handler;
    delete instance;
    instance = nullptr;
}

int ExternalEventHook::sendEvent(const ExternalEvent& event)
{
    ExternalEventHandler* handler = getInstance()->handler;
    return handler ? handler->handleEvent(event) : 0;
}

void ExternalEventHook::sendNodeEvent(Node* node, int32_t actionCode)
{
    ExternalEventHandler* handler = getInstance()->handler;
    if (!handler)
        return;
    // Lives only for this call; a handler must copy what it wants to keep.
    NodeEventData data{node, actionCode};
    handler->handleEvent({kNodeEventKind, &data});
}

}
