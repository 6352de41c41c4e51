#pragma once

#include "base/Object.h"

namespace ax {

// Base of every scene-graph element. The tree itself (children, transforms, visiting) is not built yet;
// this holds the life-cycle operations the director calls on a scene.
class Node : public Object {
public:
    ~Node() override = default;

    virtual void onEnter() { running = true; }
    virtual void afterEnter() {}
    virtual void beforeExit() {}
    virtual void onExit() { running = false; }
    virtual void cleanup() {}
    virtual void update(float) {}

    bool isRunning() const { return running; }

private:
    bool running = false;
};

}
