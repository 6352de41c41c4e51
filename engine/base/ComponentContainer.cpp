/*
 * Keeps a node's components under the names they had when added and passes the node's enter, exit
 * and update calls on to them. Callbacks may change the container, so the walks run over a
 * retained copy and skip components that have lost this owner meanwhile. Removal takes the entry
 * out of the map first and runs the component's callback afterwards.
 */
#include "base/ComponentContainer.h"

#include <vector>

#include "base/Component.h"
#include "base/Node.h"
#include "base/RetainedVector.h"

namespace ax {

namespace {

constexpr float kMaxLoadFactor = 0.5f;

// Components may add or remove components from their callbacks; walk a retained copy.
RetainedVector<Component> snapshot(const hlookup::string_map<Component*>& components)
{
    RetainedVector<Component> copy;
    copy.reserve(components.size());
    for (const auto& entry : components)
        copy.pushBack(entry.second);
    return copy;
}

void detachComponent(Component* component)
{
    // onRemove() still sees the owner; the release comes last because it may delete the component.
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
}

}

ComponentContainer::ComponentContainer(Node* owner) : components(0), owner(owner)
{
    components.max_load_factor(kMaxLoadFactor);
}

ComponentContainer::~ComponentContainer()
{
    // Gives back the references only: onRemove() is not called here and the owner pointers are
    // left as they are.
    for (const auto& entry : components)
        entry.second->release();
}

Component* ComponentContainer::get(std::string_view name) const
{
    const auto found = components.find(name);
    return found == components.end() ? nullptr : found->second;
}

bool ComponentContainer::add(Component* component)
{
    if (!component || components.contains(component->getName()))
        return false;
    // The name is copied as the key at this moment, so a later setName() does not move the entry.
    components.emplace(component->getName(), component);
    component->retain();
    component->setOwner(owner);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(Component* component)
{
    if (!component)
        return false;
    const auto found = components.find(component->getName());
    // The name may now belong to another component, or the component was renamed after it was added.
    if (found == components.end() || found->second != component)
        return false;
    return detach(found);
}

bool ComponentContainer::removeByName(std::string_view name)
{
    return detach(components.find(name));
}

// One removed by an earlier component of the same walk has no owner any more and is skipped.
bool ComponentContainer::isHeld(const Component* component) const
{
    return component->getOwner() == owner;
}

bool ComponentContainer::detach(hlookup::string_map<Component*>::iterator entry)
{
    if (entry == components.end())
        return false;
    Component* component = entry->second;
    // Erased before the callback, so onRemove() can already add another component under the same
    // name.
    components.erase(entry);
    detachComponent(component);
    return true;
}

void ComponentContainer::removeAll()
{
    if (components.empty())
        return;
    std::vector<Component*> removed;
    removed.reserve(components.size());
    for (const auto& entry : components)
        removed.push_back(entry.second);
    // The references pass to the local list, so callbacks meet an empty container and cannot
    // disturb this walk.
    components.clear();
    for (Component* component : removed)
        detachComponent(component);
    owner->unscheduleUpdate();
}

void ComponentContainer::onEnter()
{
    for (Component* component : snapshot(components)) {
        if (isHeld(component))
            component->onEnter();
    }
}

void ComponentContainer::onExit()
{
    for (Component* component : snapshot(components)) {
        if (isHeld(component))
            component->onExit();
    }
}

void ComponentContainer::update(float dt)
{
    if (components.empty())
        return;
    // An update may drop the last outside reference to the node, which would destroy this
    // container in mid-loop.
    owner->retain();
    for (Component* component : snapshot(components)) {
        if (isHeld(component))
            component->update(dt);
    }
    owner->release();
}

}
