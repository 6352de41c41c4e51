#pragma once

#include <cstdint>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Object.h"
#include "base/RetainedVector.h"

namespace ax {

class Action;
class Node;

// Owns the running actions of all nodes, grouped by node, and steps them once per frame (the director
// registers the update ahead of every other per-frame update). A group holds a reference on its node
// and on each of its actions. Removals made while a group is being stepped never touch the action or
// the group in use: the action stays alive until its step returns, and an emptied group is dropped
// when its step is over.
class ActionManager : public Object {
public:
    ActionManager() = default;
    ~ActionManager() override;

    // Starts the action on the target at once. An action still running on another node is refused.
    virtual void addAction(Action* action, Node* target, bool paused);
    virtual void removeAllActions();
    virtual void removeTargetActions(Node* target);
    virtual void removeAction(Action* action);
    virtual void removeActionWithTag(int32_t tag, Node* target);
    virtual void removeActionsWithTag(int32_t tag, Node* target);
    virtual void removeActionsWithFlags(uint32_t flags, Node* target);
    virtual Action* findActionWithTag(int32_t tag, const Node* target) const;
    virtual size_t countTargetActions(const Node* target) const;
    virtual size_t countAllActions() const;
    virtual int32_t countTargetActionsWithTag(const Node* target, int32_t tag) const;
    virtual void pauseTarget(Node* target);
    virtual void resumeTarget(Node* target);
    // Pauses every group and returns all their nodes, whether or not they were paused before.
    virtual RetainedVector<Node> pauseAll();
    virtual void resumeTargets(const RetainedVector<Node>& targets);
    virtual void update(float dt);

private:
    struct Element {
        Node* target = nullptr;
        std::vector<Action*> actions;
        int32_t runIndex = 0;
        Action* runningAction = nullptr;
        bool runningActionRemoved = false;
        bool paused = false;
        // Dropped during a pass: off the table already, freed when the pass ends.
        bool erased = false;
        // Position in `elements`, so a drop outside a pass is a swap with the last one.
        size_t slot = 0;
    };

    // Pointers are aligned, so the low bits carry nothing; mix before the power-of-two table takes them.
    struct PointerHash {
        size_t operator()(const Node* pointer) const
        {
            const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(pointer)) * 0x9E3779B97F4A7C15ull;
            return size_t(bits ^ (bits >> 32));
        }
    };

    Element* findElement(const Node* target) const;
    Element* createElement(Node* target, bool paused);
    bool runsElsewhere(const Action* action, const Node* target) const;
    void appendAction(Element* element, Action* action);
    void removeActionAt(Element* element, size_t index);
    void removeFromElement(Element* element, Action* action);
    void removeActionsIf(Element* element, bool (*matches)(const Action*, uint32_t), uint32_t value,
                         bool onlyFirst);
    void clearElement(Element* element);
    void dropElement(Element* element);
    void stepElement(Element* element, float dt);
    void finishElement(Element* element);
    void freeErasedElements();

    // Groups are walked through the vector by index; the table only finds them.
    std::vector<Element*> elements;
    tsl::robin_map<const Node*, Element*, PointerHash> targetTable;
    std::vector<Element*> erasedElements;
    Element* runningElement = nullptr;
    bool runningElementEmptied = false;
    bool inUpdatePass = false;
};

}
