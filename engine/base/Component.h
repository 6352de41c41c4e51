#pragma once

#include <string>
#include <string_view>

#include "base/Object.h"

namespace ax {

class Node;

// A named piece of behaviour attached to a node; told when it is added and removed, when its node
// enters and leaves the running scene, and updated every frame while the node runs.
class Component : public Object {
public:
    static Component* create();

    ~Component() override = default;

    virtual bool init() { return true; }
    virtual void setEnabled(bool enable) { enabled = enable; }
    bool isEnabled() const { return enabled; }
    // A container that already holds the component keeps its old key.
    virtual void setName(std::string_view newName) { name = newName; }
    const std::string& getName() const { return name; }
    virtual void setOwner(Node* node) { owner = node; }
    Node* getOwner() const { return owner; }
    virtual void update(float) {}
    virtual bool receiveData(void*) { return true; }
    virtual void onEnter() {}
    virtual void onExit() {}
    virtual void onAdd() {}
    virtual void onRemove() {}

private:
    Node* owner = nullptr;
    std::string name;
    bool enabled = true;
};

}
