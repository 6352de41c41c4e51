/*
 * Implements the scene tree's node: its child list, lookups, colour and opacity inheritance, and
 * its links to the action, scheduler and event managers. The addChild variants meet in
 * addChildCommon, which links the child before its enter callbacks run; the removal paths share
 * exitAndCleanUp, which runs the exit callbacks while the child is still linked. Reordering only
 * marks the list, and sortAllChildren does the sorting later. Effective colour and opacity are
 * computed from the parent and pushed down the subtree. The node holds a reference to each
 * manager, and withdraws its own actions, timers and listeners before letting go of one.
 */
#include "base/Node.h"

#include <regex>
#include <vector>

#include <fmt/format.h>
#include <xxhash.h>

#include "base/actions/ActionManager.h"
#include "base/Component.h"
#include "base/ComponentContainer.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/ExternalEventHook.h"
#include "base/Log.h"
#include "base/Scene.h"
#include "base/scheduling/Scheduler.h"
#include "base/math/Vec4.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/ProgramState.h"

namespace ax {

namespace {

constexpr size_t kFirstChildrenCapacity = 4;

// Sent by address from update(), where it lives on the stack, so a receiver must not keep the
// pointer after the event returns.
struct NodeUpdateData {
    int32_t handler;
    float dt;
};

// Wraps after 2^32 assignments; read as unsigned.
uint32_t nextOrderOfArrival = 0;

// Used for both storing and looking up a name, so the two hashes stay comparable. It only narrows
// the search; getChildByName still compares the strings.
uint64_t hashName(std::string_view name)
{
    return name.empty() ? 0 : XXH3_64bits(name.data(), name.size());
}

// Retains the new value before releasing the old one. If both are the same object with a count of
// 1, it goes to 2 and back instead of being destroyed. Either side may be null.
template <typename T>
void retainAndStore(T*& slot, T* value)
{
    if (value)
        value->retain();
    if (slot)
        slot->release();
    slot = value;
}

void unregisterExternalHandler(int32_t handler)
{
    // With no external handler installed there is nothing to unregister from, and the call does
    // nothing.
    if (ExternalEventHandler* external = ExternalEventHook::getInstance()->getHandler())
        external->unregisterHandler(handler);
}

// One compiled expression per level of an enumerateChildren pattern.
class ChildPattern {
public:
    // Splits the pattern at each slash: "arm/hand" finds the slash at 3, compiles "arm", restarts
    // at 4 and compiles "hand". On failure some levels may already be stored, so the object must
    // not be searched after a false result.
    bool compile(std::string_view pattern)
    {
        try {
            size_t start = 0;
            while (true) {
                const size_t slash = pattern.find('/', start);
                // At the last level the count is npos, which makes substr take everything that is
                // left.
                const std::string_view level = pattern.substr(start, slash == std::string_view::npos ? slash : slash - start);
                levels.emplace_back(level.begin(), level.end(), std::regex::ECMAScript);
                if (slash == std::string_view::npos)
                    return true;
                start = slash + 1;
            }
        } catch (const std::regex_error& error) {
            logError("{}[Node] enumerateChildren: invalid pattern {}: {}\n", clipForLog(pattern), error.what());
            return false;
        }
    }

    // Matches direct children against one level and descends until the last level, where the
    // callback runs. Returns true as soon as a callback asks to stop, which ends the enclosing
    // walks as well.
    bool searchLevel(const Node* node, size_t level, const std::function<bool(Node*)>& callback) const
    {
        const RetainedVector<Node>& children = node->getChildren();
        // Walks by index and rereads the size each time, since a callback may change the list and
        // that could invalidate iterators.
        for (size_t i = 0; i < children.size(); ++i) {
            Node* child = children[i];
            // regex_match needs the whole name to fit: "arm" does not match a child named "arm2",
            // while "arm.*" does.
            if (!std::regex_match(child->getName().begin(), child->getName().end(), levels[level]))
                continue;
            // The callback may take the child out of the tree; keep it alive while its subtree is walked.
            child->retain();
            const bool stop = level + 1 == levels.size() ? callback(child) : searchLevel(child, level + 1, callback);
            child->release();
            if (stop)
                return true;
        }
        return false;
    }

    // Tries the full pattern from this node first, then from each child's subtree in turn, so a
    // match can begin at any depth.
    bool searchRecursively(const Node* node, const std::function<bool(Node*)>& callback) const
    {
        if (searchLevel(node, 0, callback))
            return true;
        const RetainedVector<Node>& children = node->getChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            // As in searchLevel: a callback may take this subtree out of the tree while it is searched.
            Node* child = children[i];
            child->retain();
            const bool stop = searchRecursively(child, callback);
            child->release();
            if (stop)
                return true;
        }
        return false;
    }

private:
    std::vector<std::regex> levels;
};

}

// Returns null if init fails. Otherwise the node is autoreleased: a caller that wants to keep it
// must retain it or add it to a parent.
Node* Node::create()
{
    auto* node = new Node();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

Node::Node()
    : director(Director::getInstance()),
      scheduler(director->getScheduler()),
      actionManager(director->getActionManager()),
      eventDispatcher(director->getEventDispatcher())
{
    // These references are given back in detachFromManagers; the manager setters keep the balance
    // when they swap one for another.
    scheduler->retain();
    actionManager->retain();
    eventDispatcher->retain();
}

Node::~Node()
{
    // Cleared, so that removing the components below does not unregister it a second time.
    if (externalUpdateHandler != 0) {
        unregisterExternalHandler(externalUpdateHandler);
        externalUpdateHandler = 0;
    }
    if (userObject)
        userObject->release();
    // Someone else may still hold a reference to a child, which would then be left with a pointer
    // to a destroyed parent.
    for (Node* child : children)
        child->parent = nullptr;
    if (!children.empty())
        ++transformGeneration;
    // Components go first, while the node still holds its scheduler, action manager and
    // dispatcher.
    removeAllComponents();
    components.reset();
    detachFromManagers();
    additionalTransforms.reset();
    if (programState)
        programState->release();
}

// Withdraws the node from each manager before releasing it, since that release may be the last.
// The pointers are not cleared, so nothing may use them afterwards; the destructor is the caller.
void Node::detachFromManagers()
{
    actionManager->removeTargetActions(this);
    scheduler->unscheduleAllForTarget(this);
    actionManager->release();
    scheduler->release();
    eventDispatcher->removeListenersOfNode(this, false);
    eventDispatcher->release();
}

std::string Node::getDescription() const
{
    return fmt::format("<Node | Tag = {}", tag);
}

// ---- Tree order ----

void Node::setLocalZOrder(int32_t z)
{
    if (getLocalZOrder() == z)
        return;
    storeLocalZOrder(z);
    // The parent also gives this node a new arrival number and marks its list for sorting.
    if (parent)
        parent->reorderChild(this, z);
    eventDispatcher->markNodeDirty(this);
}

void Node::setGlobalZOrder(float z)
{
    // The parent's list is not marked here, unlike for a local z change; only the dispatcher is
    // told.
    if (globalZOrder == z)
        return;
    globalZOrder = z;
    eventDispatcher->markNodeDirty(this);
}

void Node::assignOrderOfArrival()
{
    // Incremented before use, so the first number handed out is 1.
    orderOfArrival = ++nextOrderOfArrival;
}

// Only records the new order; the list itself moves at the next sortAllChildren. That the child
// belongs to this node is not checked, so the caller must see to it.
void Node::reorderChild(Node* child, int32_t z)
{
    if (!child) {
        logError("{}[Node] reorderChild: the child is null\n");
        return;
    }
    childrenOrderDirty = true;
    child->assignOrderOfArrival();
    child->storeLocalZOrder(z);
}

// Costs one test when nothing was marked. Sorting moves children to other positions, so an index
// taken earlier may mean another child afterwards.
void Node::sortAllChildren()
{
    if (!childrenOrderDirty)
        return;
    children.sort([](const Node* a, const Node* b) { return a->getDrawingOrderKey() < b->getDrawingOrderKey(); });
    childrenOrderDirty = false;
    eventDispatcher->markNodeDirty(this);
}

// ---- Children ----

void Node::addChild(Node* child)
{
    if (!child) {
        logError("{}[Node] addChild: the child is null\n");
        return;
    }
    addChildWithName(child, child->localZOrder, child->name);
}

void Node::addChildWithZOrder(Node* child, int32_t z)
{
    if (!child) {
        logError("{}[Node] addChild: the child is null\n");
        return;
    }
    addChildWithName(child, z, child->name);
}

void Node::addChildWithName(Node* child, int32_t z, std::string_view childName)
{
    // The name may be the child's own; copy it before the child's fields change.
    addChildCommon(child, z, -1, std::string(childName), false);
}

// Sets the tag and leaves the child's name as it was; the empty name passed on is not used.
void Node::addChildWithTag(Node* child, int32_t z, int32_t childTag)
{
    addChildCommon(child, z, childTag, {}, true);
}

// All the checks come before the first change, so a refused child leaves both nodes as they were.
// On success the child is listed, linked and named before its enter callbacks can look at it.
void Node::addChildCommon(Node* child, int32_t z, int32_t childTag, std::string_view childName, bool useTag)
{
    if (!child) {
        logError("{}[Node] addChild: the child is null\n");
        return;
    }
    if (child->parent) {
        logError("{}[Node] addChild: the child already has a parent\n");
        return;
    }
    // A root has no parent and so passes the check above. If A holds B and B is asked to add A,
    // the walk goes from B to A and refuses. A cycle would make upward walks such as getScene run
    // forever.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->parent) {
        if (ancestor == child) {
            logError("{}[Node] addChild: the child is this node or one of its ancestors\n");
            return;
        }
    }
    if (children.empty() && children.capacity() < kFirstChildrenCapacity)
        children.reserve(kFirstChildrenCapacity);
    insertChild(child, z);
    child->setParent(this);
    if (inheritsCameraBits) {
        child->setCameraVisibilityBits(cameraVisibilityBits, true);
        // With the flag set on the child too, nodes added below it later receive the camera bits
        // in the same way.
        child->inheritsCameraBits = true;
    }
    if (useTag)
        child->setTag(childTag);
    else
        child->setName(childName);
    child->assignOrderOfArrival();
    // A child joining a running tree has to catch up. It gets afterEnter here only if this node
    // has already finished entering.
    if (running) {
        child->onEnter();
        if (enterFinished)
            child->afterEnter();
    }
    // Recomputed from this node down, so the new child and its subtree pick up the inherited
    // colour; the same goes for opacity below.
    if (colorInheritedByChildren)
        refreshEffectiveColor();
    if (opacityInheritedByChildren)
        refreshEffectiveOpacity();
}

// Does not link the child back to this node; the caller must follow with setParent.
void Node::insertChild(Node* child, int32_t z)
{
    transformUpdated = true;
    childrenOrderDirty = true;
    children.pushBack(child);
    child->storeLocalZOrder(z);
}

// Position and transform may depend on the parent, so both are marked stale even when the new
// parent is null.
void Node::setParent(Node* newParent)
{
    parent = newParent;
    normalizedPositionDirty = true;
    markTransformDirty();
}

// Does nothing for a node without a parent. The removal may drop the last reference, so a caller
// without one of its own must not touch the node afterwards.
void Node::removeFromParentAndCleanup(bool cleanupChild)
{
    if (parent)
        parent->removeChild(this, cleanupChild);
}

void Node::removeChild(Node* child, bool cleanupChild)
{
    // Ignores a child that is null, belongs elsewhere or is already leaving. The last case stops
    // an exit callback from starting the same removal again.
    if (children.empty() || !child || child->leavingParent || !children.contains(child))
        return;
    // Exit callbacks may drop other references; the child lives until it is off the list.
    child->retain();
    exitAndCleanUp(child, cleanupChild);
    // Unlinked only now, so the exit callbacks and cleanup could still reach the parent.
    child->setParent(nullptr);
    children.eraseObject(child);
    child->release();
}

// Runs the exit steps without unlinking; both callers clear the parent afterwards. The exit
// callbacks depend on this node running, cleanup only on the argument.
void Node::exitAndCleanUp(Node* child, bool cleanupChild)
{
    // Its exit callbacks may ask it to leave this parent; the removal under way already does that.
    child->leavingParent = true;
    if (running) {
        child->beforeExit();
        child->onExit();
    }
    if (cleanupChild)
        child->cleanup();
    // Cleared again so that the child can later be removed from another parent.
    child->leavingParent = false;
}

void Node::removeChildByTag(int32_t childTag, bool cleanupChild)
{
    // Removes the first match only, and a tag nobody has is silently ignored.
    if (Node* child = getChildByTag(childTag))
        removeChild(child, cleanupChild);
}

void Node::removeChildByName(std::string_view childName, bool cleanupChild)
{
    if (Node* child = getChildByName(childName))
        removeChild(child, cleanupChild);
}

void Node::removeAllChildrenWithCleanup(bool cleanupChildren)
{
    // Exit callbacks may change the list: walk what it held, then again over any child a callback
    // added meanwhile, so no child is dropped still linked to this node.
    while (!children.empty()) {
        const RetainedVector<Node> removed = children;
        for (Node* child : removed) {
            // A sibling's callback may already have taken it out, exit and all.
            if (child->parent != this)
                continue;
            exitAndCleanUp(child, cleanupChildren);
            child->setParent(nullptr);
        }
        // Children added by a callback still point here and survive for the next round. If A's
        // exit adds C to the list A, B, the first round leaves C and the second removes it.
        keepOnlyLinkedChildren();
    }
}

void Node::keepOnlyLinkedChildren()
{
    // Goes from the back so that an erase does not shift entries still to be visited. The test
    // comes before the decrement takes effect, so three entries give 2, 1, 0 and an empty list
    // gives none.
    for (size_t index = children.size(); index-- > 0;) {
        if (children[index]->parent != this)
            children.erase(index);
    }
}

// ---- Tags, names and lookups ----

void Node::setTag(int32_t newTag)
{
    tag = newTag;
}

void Node::setName(std::string_view newName)
{
    // Must change together with the name, or getChildByName would miss this node.
    nameHash = hashName(newName);
    name = newName;
}

// Looks at direct children only and returns the first in list order, so with duplicate tags the
// result can change after a sort.
Node* Node::getChildByTag(int32_t childTag) const
{
    for (Node* child : children) {
        if (child->tag == childTag)
            return child;
    }
    return nullptr;
}

Node* Node::getChildByName(std::string_view childName) const
{
    const uint64_t hash = hashName(childName);
    for (Node* child : children) {
        // The hash rejects most other names cheaply; the string comparison settles a collision.
        if (child->nameHash == hash && child->name == childName)
            return child;
    }
    return nullptr;
}

// A leading "//" searches all depths, and a trailing "/.." starts from the parent. "//arm/.."
// becomes "arm", searched at any depth below the parent. Without either, each level of the pattern
// matches one level of children. The callback returns true to stop.
void Node::enumerateChildren(std::string_view pattern, const std::function<bool(Node*)>& callback) const
{
    // Measured before any stripping, so both length tests refer to the pattern as given. A bare
    // "//" is too short to count as recursive.
    const size_t fullSize = pattern.size();
    const bool recursive = fullSize >= 3 && pattern.starts_with("//");
    if (recursive)
        pattern.remove_prefix(2);
    const Node* start = this;
    if (fullSize >= 4 && pattern.ends_with("/..")) {
        start = parent;
        pattern.remove_suffix(3);
    }
    // A root node asked to start from its parent has nowhere to search.
    if (!start)
        return;
    ChildPattern compiled;
    if (!compiled.compile(pattern))
        return;
    if (recursive)
        compiled.searchRecursively(start, callback);
    else
        compiled.searchLevel(start, 0, callback);
}

// Climbs to the topmost node. The result is null for a node without a parent, and also when the
// root is not a Scene.
Scene* Node::getScene() const
{
    if (!parent)
        return nullptr;
    const Node* root = parent;
    while (root->parent)
        root = root->parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::setUserObject(Object* object)
{
    // The node keeps its own reference until another object, or null, replaces it or the node is
    // destroyed.
    retainAndStore(userObject, object);
}

// ---- Managers ----

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    // Without this test, setting the same dispatcher again would drop the node's listeners.
    if (dispatcher == eventDispatcher)
        return;
    eventDispatcher->removeListenersOfNode(this, false);
    retainAndStore(eventDispatcher, dispatcher);
}

void Node::setActionManager(ActionManager* manager)
{
    if (manager == actionManager)
        return;
    // Running actions are dropped, not carried over to the new manager.
    actionManager->removeTargetActions(this);
    retainAndStore(actionManager, manager);
}

void Node::setScheduler(Scheduler* newScheduler)
{
    if (newScheduler == scheduler)
        return;
    // Must happen while the old scheduler is still held. Timers have to be scheduled again on the
    // new one.
    scheduler->unscheduleAllForTarget(this);
    retainAndStore(scheduler, newScheduler);
}

Action* Node::runAction(Action* action)
{
    // The manager is told whether the node is running, as in the scheduling calls below.
    actionManager->addAction(action, this, !running);
    return action;
}

void Node::stopAllActions()
{
    actionManager->removeTargetActions(this);
}

void Node::stopAction(Action* action)
{
    // Passes the action alone, without this node as target, unlike the tag variants below.
    actionManager->removeAction(action);
}

void Node::stopActionByTag(int32_t actionTag)
{
    actionManager->removeActionWithTag(actionTag, this);
}

void Node::stopAllActionsByTag(int32_t actionTag)
{
    actionManager->removeActionsWithTag(actionTag, this);
}

Action* Node::getActionByTag(int32_t actionTag)
{
    return actionManager->findActionWithTag(actionTag, this);
}

uint64_t Node::getNumberOfRunningActions() const
{
    return actionManager->countTargetActions(this);
}

// Sends the frame to the external handler first and then to the components. This is the path by
// which components are ticked, so it depends on the frame update being scheduled.
void Node::update(float dt)
{
    if (externalUpdateHandler != 0) {
        NodeUpdateData data{externalUpdateHandler, dt};
        ExternalEventHook::sendEvent({ExternalEventHook::kNodeUpdateKind, &data});
    }
    if (components && !components->isEmpty())
        components->update(dt);
}

void Node::scheduleUpdateWithPriority(int32_t priority)
{
    scheduler->scheduleUpdate<Node>(this, priority, !running);
}

void Node::scheduleSelector(SEL_SCHEDULE selector)
{
    scheduler->scheduleSelector(selector, this, 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, !running);
}

void Node::scheduleCallback(std::function<void(float)> callback, std::string_view key)
{
    // The key and this node together identify the timer; unscheduleKey needs the same key to
    // remove it.
    scheduler->scheduleCallbackForever(std::move(callback), this, 0.0f, !running, key);
}

void Node::scheduleCallbackWithInterval(std::function<void(float)> callback, float interval, std::string_view key)
{
    scheduler->scheduleCallbackForever(std::move(callback), this, interval, !running, key);
}

void Node::unscheduleSelector(SEL_SCHEDULE selector)
{
    if (!selector)
        return;
    scheduler->unscheduleSelector(selector, this);
}

void Node::unscheduleKey(std::string_view key)
{
    scheduler->unscheduleKey(key, this);
}

void Node::unscheduleAllCallbacks()
{
    // Leaves externalUpdateHandler registered; unscheduleUpdate and the destructor are what drop
    // it here.
    scheduler->unscheduleAllForTarget(this);
}

// Components are ticked from the same frame update, so this stops them as well.
void Node::unscheduleUpdate()
{
    scheduler->unscheduleFrameUpdate(this);
    if (externalUpdateHandler == 0)
        return;
    unregisterExternalHandler(externalUpdateHandler);
    externalUpdateHandler = 0;
}

// ---- Components ----

bool Node::addComponent(Component* component)
{
    if (!component) {
        logError("{}[Node] addComponent: the component is null\n");
        return false;
    }
    // Created with the first component, so a node without any carries only an empty pointer.
    if (!components)
        components = std::make_unique<ComponentContainer>(this);
    // Components get their time through update(), which therefore has to be scheduled.
    scheduler->scheduleUpdate<Node>(this, 0, !running);
    const bool added = components->add(component);
    // A component added to a running node has missed the node's own enter, so it is told here, but
    // only if the container accepted it.
    if (added && running)
        component->onEnter();
    return added;
}

bool Node::removeComponent(Component* component)
{
    return components && components->remove(component);
}

bool Node::removeComponentByName(std::string_view componentName)
{
    return components && components->removeByName(componentName);
}

void Node::removeAllComponents()
{
    // Empties the container but keeps it for later use.
    if (components)
        components->removeAll();
}

Component* Node::getComponent(std::string_view componentName) const
{
    return components ? components->get(componentName) : nullptr;
}

// ---- Colour and opacity ----

void Node::setOpacity(uint8_t newOpacity)
{
    opacity = effectiveOpacity = newOpacity;
    refreshEffectiveOpacity();
}

void Node::refreshEffectiveOpacity()
{
    // 255 is the neutral factor, used when there is no parent or the parent does not pass its
    // opacity on.
    const uint8_t parentOpacity = parent && parent->isOpacityInheritedByChildren() ? parent->getEffectiveOpacity() : 255;
    updateEffectiveOpacity(parentOpacity);
}

// Scales the node's own opacity by the parent's and truncates: 128 under 128 gives 64.25, stored
// as 64. The walk ends at a node that does not pass opacity on, since nothing below it depends on
// the change.
void Node::updateEffectiveOpacity(uint8_t parentOpacity)
{
    effectiveOpacity = uint8_t(double(opacity) * double(parentOpacity) / 255.0);
    updateColor();
    if (!opacityInheritedByChildren)
        return;
    for (Node* child : children)
        child->updateEffectiveOpacity(effectiveOpacity);
}

void Node::setOpacityInheritedByChildren(bool inherited)
{
    if (opacityInheritedByChildren == inherited)
        return;
    opacityInheritedByChildren = inherited;
    if (inherited)
        refreshEffectiveOpacity();
    else
        clearOpacityInheritance();
}

// Gives children the neutral factor, so each returns to its own value. A child of 200 under a
// parent of 128 showed 100 and now shows 200 again.
void Node::clearOpacityInheritance()
{
    effectiveOpacity = opacity;
    for (Node* child : children)
        child->updateEffectiveOpacity(255);
}

void Node::setColor(const Color3B& newColor)
{
    color = effectiveColor = newColor;
    refreshEffectiveColor();
}

void Node::refreshEffectiveColor()
{
    // White plays the part 255 has for opacity: it leaves the node's own colour unchanged.
    const Color3B parentColor =
        parent && parent->isColorInheritedByChildren() ? parent->getEffectiveColor() : Color3B::WHITE;
    updateEffectiveColor(parentColor);
}

void Node::updateEffectiveColor(const Color3B& parentColor)
{
    // Applied to each channel and truncated: 200 under a parent's 100 gives 78.4, stored as 78.
    const auto scaled = [](uint8_t own, uint8_t inherited) { return uint8_t(double(own) * double(inherited) / 255.0); };
    effectiveColor = Color3B(scaled(color.r, parentColor.r), scaled(color.g, parentColor.g), scaled(color.b, parentColor.b));
    updateColor();
    if (!colorInheritedByChildren)
        return;
    for (Node* child : children)
        child->updateEffectiveColor(effectiveColor);
}

void Node::setColorInheritedByChildren(bool inherited)
{
    if (colorInheritedByChildren == inherited)
        return;
    colorInheritedByChildren = inherited;
    if (inherited)
        refreshEffectiveColor();
    else
        clearColorInheritance();
}

void Node::clearColorInheritance()
{
    // Scaling by white makes each child's effective colour its own again, and the change goes on
    // down where children pass colour on.
    for (Node* child : children)
        child->updateEffectiveColor(Color3B::WHITE);
}

// ---- Program state ----

bool Node::setProgramState(backend::ProgramState* state, bool handOver)
{
    if (state == programState) {
        // The node already holds its own reference; a second one handed over would never be released.
        if (handOver && state)
            state->release();
        return false;
    }
    if (programState)
        programState->release();
    // With handOver the caller's reference becomes the node's; otherwise the node takes one of its
    // own below. A null state clears the slot and returns false, as does setting the current state
    // again.
    programState = state;
    if (!handOver && state)
        state->retain();
    return programState != nullptr;
}

backend::ProgramState* Node::setProgramStateForBuiltinProgram(uint64_t programId)
{
    backend::Program* program = ProgramManager::getInstance()->loadProgram(programId);
    // The current program state stays in place when the program cannot be loaded.
    if (!program)
        return nullptr;
    // The reference that comes with new is handed over, so the node owns the state and the pointer
    // returned is only borrowed.
    setProgramState(new backend::ProgramState(program), true);
    return programState;
}

bool Node::setProgramStateForTexture(int32_t type, Texture2D* texture)
{
    // A null texture is allowed and counts as having no sampler flags.
    const uint32_t samplerFlags = texture ? texture->getSamplerFlags() : 0;
    return setProgramState(ProgramStateRegistry::getInstance()->newProgramState(type, samplerFlags), true);
}

// Swaps the texture within the current program state; it does not choose another program, as
// setProgramStateForTexture does.
void Node::updateProgramStateTexture(Texture2D* texture)
{
    if (!texture || !programState)
        return;
    if (backend::TextureBackend* backendTexture = texture->getBackendTexture())
        programState->setTexture(backendTexture);
}

}
