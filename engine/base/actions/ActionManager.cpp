/*
 * Runs actions on nodes, keeping one Element group per node, reachable through a list for stepping
 * and a table for lookup. update() walks the groups by index and steps their actions, and those
 * steps may add or remove actions, groups or even nodes. Removals therefore correct the group's
 * running index, leave the running group in place until its step is over, and during a pass only
 * mark dropped groups, which freeErasedElements deletes at the end. A group holds a reference to
 * its node and to each of its actions, and these are released late because a release can call back
 * in here.
 */
#include "base/actions/ActionManager.h"

#include <utility>

#include "base/actions/Action.h"
#include "base/Log.h"
#include "base/Node.h"

namespace ax {

namespace {

constexpr size_t kFirstCapacity = 4;

// Takes the tag as uint32_t so that it shares a signature with sharesFlags; -1 survives the round
// trip through 4294967295.
bool hasTag(const Action* action, uint32_t tag)
{
    return action->getTag() == int32_t(tag);
}

bool sharesFlags(const Action* action, uint32_t flags)
{
    return (action->getFlags() & flags) != 0;
}

}

ActionManager::~ActionManager()
{
    removeAllActions();
    freeErasedElements();
}

ActionManager::Element* ActionManager::findElement(const Node* target) const
{
    const auto found = targetTable.find(target);
    return found == targetTable.end() ? nullptr : found->second;
}

ActionManager::Element* ActionManager::createElement(Node* target, bool paused)
{
    auto* element = new Element();
    element->target = target;
    element->paused = paused;
    // The group's own index in elements, which lets dropElement remove it without a search.
    element->slot = elements.size();
    target->retain();
    elements.push_back(element);
    targetTable.emplace(target, element);
    return element;
}

bool ActionManager::runsElsewhere(const Action* action, const Node* target) const
{
    // One action object cannot keep the state of two nodes; callers run a clone instead.
    return action->getTarget() && action->getTarget() != target;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target)
        return;
    if (runsElsewhere(action, target)) {
        logWarn("{}[ActionManager] Refused an action that already runs on another node: {}\n",
                action->getDescription());
        return;
    }
    Element* element = findElement(target);
    // The paused argument counts only for a new group; an existing one keeps its state.
    if (!element)
        element = createElement(target, paused);
    appendAction(element, action);
    action->startWithTarget(target);
}

void ActionManager::appendAction(Element* element, Action* action)
{
    std::vector<Action*>& actions = element->actions;
    // Capacity goes 4, 8, 16 and so on.
    if (actions.size() == actions.capacity())
        actions.reserve(actions.empty() ? kFirstCapacity : actions.capacity() * 2);
    action->retain();
    actions.push_back(action);
}

// Removal does not call stop(); only an action that finishes in stepElement gets that call.
void ActionManager::removeActionAt(Element* element, size_t index)
{
    Action* action = element->actions[index];
    // The step in progress holds its own reference; the flag tells it not to finish the action.
    if (action == element->runningAction)
        element->runningActionRemoved = true;
    element->actions.erase(element->actions.begin() + ptrdiff_t(index));
    // Keeps the stepping loop on course. While index 2 runs, removing index 1 sets runIndex to 1,
    // and the loop's increment brings it to 2, where the former index 3 now sits. Removing a later
    // index changes nothing.
    if (element->runIndex >= int32_t(index))
        --element->runIndex;
    if (element->actions.empty()) {
        // stepElement is still using the running group, so finishElement decides about it
        // afterwards.
        if (element == runningElement)
            runningElementEmptied = true;
        else
            dropElement(element);
    }
    // Last: the release may run destructors that call back into the manager.
    action->release();
}

void ActionManager::removeActionsIf(Element* element, bool (*matches)(const Action*, uint32_t), uint32_t value,
                                    bool onlyFirst)
{
    for (size_t i = 0; i < element->actions.size();) {
        const Action* action = element->actions[i];
        // On a match i stays put, because the next action moves into its place.
        if (action->getStartTarget() != element->target || !matches(action, value)) {
            ++i;
            continue;
        }
        // Read before the removal, as the group may be gone afterwards.
        const bool lastAction = element->actions.size() == 1;
        removeActionAt(element, i);
        // Removing the last action may have freed the group.
        if (lastAction || onlyFirst)
            return;
    }
}

void ActionManager::clearElement(Element* element)
{
    if (element->runningAction)
        element->runningActionRemoved = true;
    // Moved out first, so callbacks from the releases below find the group already empty.
    std::vector<Action*> removed = std::move(element->actions);
    element->actions.clear();
    // The loop's increment turns this into 0, so actions added later in the same step are run from
    // the start of the list.
    element->runIndex = -1;
    if (element == runningElement)
        runningElementEmptied = true;
    else
        dropElement(element);
    for (Action* action : removed)
        action->release();
}

void ActionManager::dropElement(Element* element)
{
    // Unregistered before anything is released, so a callback that adds an action to this node
    // gets a fresh group.
    targetTable.erase(element->target);
    std::vector<Action*> remaining = std::move(element->actions);
    element->actions.clear();
    Node* target = element->target;
    if (inUpdatePass) {
        // The pass may still walk past it; it is freed when the pass ends.
        element->erased = true;
        erasedElements.push_back(element);
    } else {
        // Fills the gap with the last group: dropping A from A, B, C leaves C, B. If the group is
        // itself the last, it is assigned to itself and then popped.
        Element* last = elements.back();
        last->slot = element->slot;
        elements[element->slot] = last;
        elements.pop_back();
        delete element;
    }
    for (Action* action : remaining)
        action->release();
    // May free the node, whose destructor asks to remove its actions: its group is gone by now.
    target->release();
}

void ActionManager::removeAllActions()
{
    // Collected beforehand, since each removal may reorder elements.
    std::vector<Node*> targets;
    targets.reserve(elements.size());
    for (const Element* element : elements) {
        if (!element->erased)
            targets.push_back(element->target);
    }
    // Targets are only looked up, never touched: an earlier removal may have freed one.
    for (Node* target : targets)
        removeTargetActions(target);
}

void ActionManager::removeTargetActions(Node* target)
{
    if (Element* element = findElement(target))
        clearElement(element);
}

void ActionManager::removeAction(Action* action)
{
    if (!action)
        return;
    // The start target survives stop(). For an action that was never started it is null, and no
    // group exists for null.
    if (Element* element = findElement(action->getStartTarget()))
        removeFromElement(element, action);
}

void ActionManager::removeFromElement(Element* element, Action* action)
{
    for (size_t i = 0; i < element->actions.size(); ++i) {
        if (element->actions[i] == action) {
            removeActionAt(element, i);
            return;
        }
    }
}

void ActionManager::removeActionWithTag(int32_t tag, Node* target)
{
    if (Element* element = findElement(target))
        removeActionsIf(element, hasTag, uint32_t(tag), true);
}

void ActionManager::removeActionsWithTag(int32_t tag, Node* target)
{
    if (Element* element = findElement(target))
        removeActionsIf(element, hasTag, uint32_t(tag), false);
}

void ActionManager::removeActionsWithFlags(uint32_t flags, Node* target)
{
    if (flags == 0)
        return;
    if (Element* element = findElement(target))
        removeActionsIf(element, sharesFlags, flags, false);
}

Action* ActionManager::findActionWithTag(int32_t tag, const Node* target) const
{
    const Element* element = findElement(target);
    if (!element)
        return nullptr;
    for (Action* action : element->actions) {
        if (action->getTag() == tag)
            return action;
    }
    return nullptr;
}

size_t ActionManager::countTargetActions(const Node* target) const
{
    const Element* element = findElement(target);
    return element ? element->actions.size() : 0;
}

size_t ActionManager::countAllActions() const
{
    // Erased groups still in the list add 0, because their actions were moved out.
    size_t count = 0;
    for (const Element* element : elements)
        count += element->actions.size();
    return count;
}

int32_t ActionManager::countTargetActionsWithTag(const Node* target, int32_t tag) const
{
    const Element* element = findElement(target);
    if (!element)
        return 0;
    int32_t count = 0;
    for (const Action* action : element->actions) {
        if (action->getTag() == tag)
            ++count;
    }
    return count;
}

void ActionManager::pauseTarget(Node* target)
{
    if (Element* element = findElement(target))
        element->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* element = findElement(target))
        element->paused = false;
}

// Also returns nodes that were paused before the call, so passing the result to resumeTargets
// resumes those as well.
RetainedVector<Node> ActionManager::pauseAll()
{
    RetainedVector<Node> paused;
    for (Element* element : elements) {
        if (element->erased)
            continue;
        element->paused = true;
        paused.pushBack(element->target);
    }
    return paused;
}

void ActionManager::resumeTargets(const RetainedVector<Node>& targets)
{
    for (Node* target : targets)
        resumeTarget(target);
}

void ActionManager::update(float dt)
{
    // While set, dropElement only marks groups, so the indexes of this walk stay valid.
    inUpdatePass = true;
    // Groups made during the pass are appended and stepped in it too; dropped ones stay until its end.
    for (size_t i = 0; i < elements.size(); ++i) {
        Element* element = elements[i];
        if (element->erased)
            continue;
        runningElement = element;
        runningElementEmptied = false;
        if (!element->paused)
            stepElement(element, dt);
        runningElement = nullptr;
        finishElement(element);
    }
    inUpdatePass = false;
    freeErasedElements();
}

void ActionManager::stepElement(Element* element, float dt)
{
    // The index lives in the element so that removeActionAt and clearElement can correct it during
    // a step.
    for (element->runIndex = 0; element->runIndex < int32_t(element->actions.size()); ++element->runIndex) {
        Action* action = element->actions[size_t(element->runIndex)];
        element->runningAction = action;
        element->runningActionRemoved = false;
        // Kept alive through its own step, even when the step removes it or all of its node's actions.
        action->retain();
        action->step(dt);
        // An action removed during its own step is neither asked whether it is done nor stopped.
        if (!element->runningActionRemoved && action->isDone()) {
            action->stop();
            // Cleared so that the removal below counts as an ordinary one. If stop() already
            // removed the action, removeFromElement finds nothing.
            element->runningAction = nullptr;
            removeFromElement(element, action);
        }
        element->runningAction = nullptr;
        action->release();
    }
}

// Runs for paused groups too. A group whose action removed itself and added another stays, because
// its list is no longer empty.
void ActionManager::finishElement(Element* element)
{
    // A count of 1 means only this group holds the node: nothing else will ever stop its actions.
    const bool emptied = runningElementEmptied && element->actions.empty();
    if (emptied || element->target->getReferenceCount() == 1)
        dropElement(element);
}

void ActionManager::freeErasedElements()
{
    if (erasedElements.empty())
        return;
    // Closes the gaps while keeping the order: with the second of three groups erased, the third
    // moves from slot 2 to slot 1.
    size_t kept = 0;
    for (Element* element : elements) {
        if (element->erased)
            continue;
        element->slot = kept;
        elements[kept++] = element;
    }
    elements.resize(kept);
    // Deleted only now that elements no longer points to them.
    for (Element* element : erasedElements)
        delete element;
    erasedElements.clear();
}

}
