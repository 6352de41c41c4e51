#pragma once

#include <string_view>

#include "base/HashLookup.h"

namespace ax {

class Component;
class Node;

// A node's components by name, each holding one reference. Owned by its node, not reference counted.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner);
    ~ComponentContainer();

    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    Component* get(std::string_view name) const;
    // False, taking nothing, when a component of the same name is present.
    bool add(Component* component);
    bool remove(Component* component);
    bool removeByName(std::string_view name);
    // Also ends the owner's per-frame update.
    void removeAll();

    void onEnter();
    void onExit();
    void update(float dt);

    bool isEmpty() const { return components.empty(); }
    size_t size() const { return components.size(); }

private:
    bool isHeld(const Component* component) const;
    bool detach(hlookup::string_map<Component*>::iterator entry);

    hlookup::string_map<Component*> components;
    Node* owner;
};

}
