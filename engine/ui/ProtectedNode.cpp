/*
 * Keeps the hidden child list in step with the node's own life. Adding a child links its parent,
 * order values and running state, and removing it undoes the link; the lifecycle, colour, opacity
 * and camera overrides call Node first and then pass the change on. Adding and reordering just
 * mark the list dirty, and the sort waits until visitInDrawingOrder weaves both lists around the
 * node's own drawing. Child callbacks may alter the list during a walk, so the walks that run them
 * go over a retained copy.
 */
#include "ui/ProtectedNode.h"

#include "base/Director.h"
#include "base/Log.h"

namespace ax {

namespace {
constexpr size_t kFirstProtectedCapacity = 4;
}

ProtectedNode* ProtectedNode::create()
{
    auto* node = new ProtectedNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    // Hands the reference from new to the autorelease pool: a caller that wants to keep the node
    // must retain it or add it to a parent.
    node->autorelease();
    return node;
}

ProtectedNode::~ProtectedNode()
{
    // Unlinks the children, so that one retained elsewhere is not left with a parent pointer to a
    // destroyed node. In a destructor the call resolves to this class's version, not to a subclass
    // override.
    removeAllProtectedChildrenWithCleanup(true);
}

bool ProtectedNode::refuses(const Node* child) const
{
    if (!child) {
        logError("{}[ProtectedNode] addProtectedChild: the child is null\n");
        return true;
    }
    if (child->getParent()) {
        logError("{}[ProtectedNode] addProtectedChild: the child already has a parent\n");
        return true;
    }
    // The parent check above misses the root of this tree, which has no parent. Adding it here
    // would close a loop and make visits recurse without end. The walk starts at this node, so
    // adding a node to itself is refused too.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == child) {
            logError("{}[ProtectedNode] addProtectedChild: the child is this node or one of its ancestors\n");
            return true;
        }
    }
    return false;
}

void ProtectedNode::addProtectedChildWithTag(Node* child, int32_t z, int32_t tag)
{
    if (refuses(child))
        return;
    if (protectedChildren.empty() && protectedChildren.capacity() < kFirstProtectedCapacity)
        protectedChildren.reserve(kFirstProtectedCapacity);
    reorderDirty = true;
    protectedChildren.pushBack(child);
    child->setLocalZOrder(z);
    child->setTag(tag);
    child->setGlobalZOrder(getGlobalZOrder());
    child->setParent(this);
    // A new arrival number places the child after siblings of the same z order.
    child->updateOrderOfArrival();
    // The child missed the onEnter walk of a running node, so it is entered here. If this node is
    // still entering, its coming afterEnter walk reaches the child, and calling afterEnter now
    // would do it twice.
    if (isRunning()) {
        child->onEnter();
        if (hasFinishedEntering())
            child->afterEnter();
    }
    if (isColorInheritedByChildren())
        refreshEffectiveColor();
    if (isOpacityInheritedByChildren())
        refreshEffectiveOpacity();
}

void ProtectedNode::addProtectedChildWithZOrder(Node* child, int32_t z)
{
    // Checked before the delegated call because reading the tag needs a non-null child. Returning
    // here also keeps a refusal to one error line.
    if (refuses(child))
        return;
    addProtectedChildWithTag(child, z, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child)
{
    if (refuses(child))
        return;
    addProtectedChildWithTag(child, child->getLocalZOrder(), child->getTag());
}

Node* ProtectedNode::getProtectedChildByTag(int32_t tag) const
{
    // With duplicate tags the first in list order wins. That is insertion order until a sort, and
    // drawing order afterwards.
    for (Node* child : protectedChildren) {
        if (child->getTag() == tag)
            return child;
    }
    return nullptr;
}

Node* ProtectedNode::getProtectedChildByName(std::string_view name) const
{
    for (Node* child : protectedChildren) {
        if (child->getName() == name)
            return child;
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanupChild)
{
    // The isLeavingParent test stops re-entry: an exit callback that removes the same child again
    // returns here instead of running the exit twice.
    if (protectedChildren.empty() || !child || isLeavingParent(child) || !protectedChildren.contains(child))
        return;
    // Exit callbacks may drop other references; the child lives until it is off the list.
    child->retain();
    // The child is still linked and listed while its exit callbacks run, so they can reach this
    // node through getParent.
    exitAndCleanUp(child, cleanupChild);
    child->setParent(nullptr);
    protectedChildren.eraseObject(child);
    child->release();
}

void ProtectedNode::removeProtectedChildByTag(int32_t tag, bool cleanupChild)
{
    if (Node* child = getProtectedChildByTag(tag))
        removeProtectedChild(child, cleanupChild);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanupChildren)
{
    // Exit callbacks may change the list: walk what it held, then again over any child a callback
    // added meanwhile, so no child is dropped still linked to this node.
    while (!protectedChildren.empty()) {
        // The copy holds a reference to each child, so a callback cannot destroy one that the loop
        // has yet to reach.
        const RetainedVector<Node> removed = protectedChildren;
        for (Node* child : removed) {
            if (child->getParent() != this)
                continue;
            exitAndCleanUp(child, cleanupChildren);
            child->setParent(nullptr);
        }
        // Goes backwards so that an erase does not shift the indexes still to come. Example: the
        // list is A, B and A's exit callback adds C. The sweep erases B and A, whose parent is now
        // null, keeps C, and the outer loop takes C in a second round.
        for (size_t index = protectedChildren.size(); index-- > 0;) {
            if (protectedChildren[index]->getParent() != this)
                protectedChildren.erase(index);
        }
    }
}

void ProtectedNode::reorderProtectedChild(Node* child, int32_t z)
{
    if (!child) {
        logError("{}[ProtectedNode] reorderProtectedChild: the child is null\n");
        return;
    }
    reorderDirty = true;
    // The new arrival number moves the child behind its equals even when z is unchanged.
    child->updateOrderOfArrival();
    child->setLocalZOrder(z);
}

void ProtectedNode::sortAllProtectedChildren()
{
    if (!reorderDirty)
        return;
    protectedChildren.sort(
        [](const Node* a, const Node* b) { return a->getDrawingOrderKey() < b->getDrawingOrderKey(); });
    reorderDirty = false;
}

void ProtectedNode::setGlobalZOrder(float z)
{
    Node::setGlobalZOrder(z);
    // Matches addProtectedChildWithTag, which gives a new child this node's global z order.
    for (Node* child : protectedChildren)
        child->setGlobalZOrder(z);
}

// ---- Lifecycle ----

void ProtectedNode::forEachProtectedChild(void (Node::*operation)())
{
    // A child's callbacks may take it or its siblings out of the list: walk what it held, and skip
    // those that left it.
    const RetainedVector<Node> snapshot = protectedChildren;
    for (Node* child : snapshot) {
        // The parent test alone is not enough: a callback may have moved the child to the ordinary
        // list, where its parent is still this node.
        if (child->getParent() == this && protectedChildren.contains(child))
            (child->*operation)();
    }
}

// As with ordinary children: a node that was moved by its own callbacks was already entered or
// exited by that move, so the interrupted walk does not go on over its protected children.
void ProtectedNode::onEnter()
{
    const Node* enteringParent = getParent();
    Node::onEnter();
    if (getParent() == enteringParent)
        forEachProtectedChild(&Node::onEnter);
}

void ProtectedNode::afterEnter()
{
    const Node* enteringParent = getParent();
    Node::afterEnter();
    if (getParent() == enteringParent)
        forEachProtectedChild(&Node::afterEnter);
}

void ProtectedNode::beforeExit()
{
    const Node* exitingParent = getParent();
    Node::beforeExit();
    if (getParent() == exitingParent)
        forEachProtectedChild(&Node::beforeExit);
}

void ProtectedNode::onExit()
{
    Node::onExit();
    forEachProtectedChild(&Node::onExit);
}

void ProtectedNode::cleanup()
{
    Node::cleanup();
    forEachProtectedChild(&Node::cleanup);
}

// ---- Drawing ----

void ProtectedNode::visitRun(size_t& index, bool negativeOnly, const RetainedVector<Node>& list, Renderer* renderer,
                             uint32_t flags)
{
    // Needs a sorted list. The index belongs to the caller, so a second call resumes where the
    // first stopped: with z orders -2, -1, 0, 3 the negative run draws two children and leaves
    // index at 2, and the next run draws 0 and 3.
    for (; index < list.size(); ++index) {
        Node* child = list[index];
        if (negativeOnly && child->getLocalZOrder() >= 0)
            return;
        child->visit(renderer, getModelViewTransform(), flags);
    }
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible())
        return;
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    Director* director = getDirector();
    director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    // The matrix stack serves drawing code that reads the current transform from the director; the
    // push must stay paired with the pop below.
    director->loadMatrix(Director::MatrixStackType::MODELVIEW, getModelViewTransform());
    // Being outside the visiting camera suppresses this node's own draw, while its children are
    // still visited.
    visitInDrawingOrder(renderer, flags, isSeenByVisitingCamera());
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void ProtectedNode::visitInDrawingOrder(Renderer* renderer, uint32_t flags, bool drawSelf)
{
    sortAllChildren();
    sortAllProtectedChildren();
    // The node's own list: a subclass may answer getChildren with another node's children.
    const RetainedVector<Node>& children = Node::getChildren();
    size_t ordinary = 0;
    size_t own = 0;
    visitRun(ordinary, true, children, renderer, flags);
    visitRun(own, true, protectedChildren, renderer, flags);
    if (drawSelf)
        draw(renderer, getModelViewTransform(), flags);
    visitRun(own, false, protectedChildren, renderer, flags);
    visitRun(ordinary, false, children, renderer, flags);
}

// ---- Colour, opacity and cameras ----

void ProtectedNode::updateEffectiveOpacity(uint8_t parentOpacity)
{
    Node::updateEffectiveOpacity(parentOpacity);
    // Node's version has to run first, since it updates the effective value that is passed down
    // here.
    for (Node* child : protectedChildren)
        child->updateEffectiveOpacity(getEffectiveOpacity());
}

void ProtectedNode::updateEffectiveColor(const Color3B& parentColor)
{
    Node::updateEffectiveColor(parentColor);
    for (Node* child : protectedChildren)
        child->updateEffectiveColor(getEffectiveColor());
}

void ProtectedNode::clearOpacityInheritance()
{
    Node::clearOpacityInheritance();
    // 255 is full opacity, so the child is treated as if its parent were opaque. White plays the
    // same part for colour below.
    for (Node* child : protectedChildren)
        child->updateEffectiveOpacity(255);
}

void ProtectedNode::clearColorInheritance()
{
    Node::clearColorInheritance();
    for (Node* child : protectedChildren)
        child->updateEffectiveColor(Color3B::WHITE);
}

void ProtectedNode::setCameraVisibilityBits(uint16_t bits, bool applyToChildren)
{
    Node::setCameraVisibilityBits(bits, applyToChildren);
    if (!applyToChildren)
        return;
    for (Node* child : protectedChildren)
        child->setCameraVisibilityBits(bits, true);
}

}
