#pragma once

#include <cstdint>
#include <string>

#include "base/Clonable.h"
#include "base/Object.h"

namespace ax {

class Node;

// Changes properties of one node over time: started on a target, stepped once per frame by the action
// manager, asked whether it is done, then stopped.
class Action : public Object, public Clonable {
public:
    static constexpr int32_t INVALID_TAG = -1;

    ~Action() override = default;

    Action* clone() const override { return nullptr; }
    virtual std::string getDescription() const;
    // A new action undoing this one, or null when there is none.
    virtual Action* reverse() { return nullptr; }
    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* newTarget);
    virtual void stop() { target = nullptr; }
    virtual void step(float) {}
    // t is the progress, 0 to 1.
    virtual void update(float) {}

    Node* getTarget() const { return target; }
    Node* getStartTarget() const { return startTarget; }
    int32_t getTag() const { return tag; }
    void setTag(int32_t newTag) { tag = newTag; }
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t newFlags) { flags = newFlags; }

protected:
    Action() = default;

    // Neither is retained: the action manager holds the node while the action runs on it.
    Node* startTarget = nullptr;
    Node* target = nullptr;
    int32_t tag = INVALID_TAG;
    uint32_t flags = 0;
};

}
