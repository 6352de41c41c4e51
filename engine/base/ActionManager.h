#pragma once

#include "base/Object.h"

namespace ax {

// Steps the running actions of every target once per frame. Actions are not built yet.
class ActionManager : public Object {
public:
    void update(float) {}
};

}
