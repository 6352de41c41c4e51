#pragma once

#include "base/Object.h"

namespace ax {

// Holds a reference for a scope: an object whose callbacks may remove it from its parent stays alive
// until they have all run.
class KeepAlive {
public:
    explicit KeepAlive(Object* object) : object(object) { object->retain(); }
    ~KeepAlive() { object->release(); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    Object* object;
};

}
