/*
 * Carries the kind of an event, its stop flag and the node whose listener is being served. The
 * dispatcher picks listeners by the type, sets the current target before a callback and checks the
 * stop flag after it.
 */
#pragma once

#include <cstdint>

#include "base/Object.h"

namespace ax {

class Node;

// Base of every event the dispatcher delivers.
class Event : public Object {
public:
    enum class Type : int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        GAME_CONTROLLER = 5,
        CUSTOM = 6,
    };

    explicit Event(Type type) : type(type) {}
    ~Event() override = default;

    Type getType() const { return type; }
    void stopPropagation() { stopped = true; }
    bool isStopped() const { return stopped; }
    Node* getCurrentTarget() const { return currentTarget; }
    void setCurrentTarget(Node* target) { currentTarget = target; }

private:
    Type type;
    bool stopped = false;
    Node* currentTarget = nullptr;
};

}
