#pragma once

#include <cstdint>

#include "base/Object.h"

namespace ax {

class Action;
class Node;

// Steps the running actions of every target once per frame. Actions are not built yet: the operations
// nodes call are here and keep no actions.
class ActionManager : public Object {
public:
    void update(float) {}

    void addAction(Action*, Node*, bool) {}
    void removeTargetActions(Node*) {}
    void removeAction(Action*) {}
    void removeActionWithTag(int32_t, Node*) {}
    void removeActionsWithTag(int32_t, Node*) {}
    Action* findActionWithTag(int32_t, const Node*) const { return nullptr; }
    uint64_t countTargetActions(const Node*) const { return 0; }
    void pauseTarget(Node*) {}
    void resumeTarget(Node*) {}
};

}
