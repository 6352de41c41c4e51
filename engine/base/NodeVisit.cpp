/*
 * Runs nodes through entering and exiting the scene and through the per-frame visit. Lifecycle
 * methods call the node's callback, then its components where they take part, then the children,
 * and report an event to the external hook. A visit refreshes the model-view, loads it on the
 * director's matrix stack, and draws children with negative z-order, the node itself and the
 * remaining children. The dirty flags raised by setters are used up here, by applyParentTransform.
 */
#include "base/Node.h"

#include "base/actions/ActionManager.h"
#include "base/Camera.h"
#include "base/ComponentContainer.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/ExternalEventHook.h"
#include "base/scheduling/Scheduler.h"

namespace ax {

namespace {

// parent × local for two planar transforms (Mat4::isPlanar): the terms the full product would add
// as zeros are left out, which changes no result beyond the sign of a zero.
void multiplyPlanar(const Mat4& parentMatrix, const Mat4& localMatrix, Mat4* result)
{
    // The result must not be one of the inputs, as entries are written while others are still
    // read. With a parent of scale 2 moved by (10, 20) and a child at (5, 6), r[12] is 2 * 5 + 10
    // = 20 and r[13] is 2 * 6 + 20 = 32.
    const float* p = parentMatrix.m;
    const float* c = localMatrix.m;
    float* r = result->m;
    r[0] = p[0] * c[0] + p[4] * c[1];
    r[1] = p[1] * c[0] + p[5] * c[1];
    r[4] = p[0] * c[4] + p[4] * c[5];
    r[5] = p[1] * c[4] + p[5] * c[5];
    r[10] = p[10] * c[10];
    r[12] = p[0] * c[12] + p[4] * c[13] + p[12];
    r[13] = p[1] * c[12] + p[5] * c[13] + p[13];
    r[14] = p[10] * c[14] + p[14];
    r[2] = r[3] = r[6] = r[7] = r[8] = r[9] = r[11] = 0.0f;
    r[15] = 1.0f;
}

// Passed to the external hook as plain integers, so changing a value changes what the receiver
// gets.
enum NodeEventKind : int32_t {
    kEntered = 0,
    kExited = 1,
    kEnterFinished = 2,
    kExitStarted = 3,
    kCleanedUp = 4,
};

}

// ---- Lifecycle ----

void Node::forEachChild(void (Node::*operation)())
{
    // A child's callbacks may take it or its siblings out of the list: walk what it held, and skip
    // those that left it.
    const RetainedVector<Node> snapshot = children;
    for (Node* child : snapshot) {
        if (child->parent == this)
            (child->*operation)();
    }
}

void Node::sendNodeEvent(int32_t kind)
{
    ExternalEventHook::sendNodeEvent(this, kind);
}

// A node that left its parent from its own callbacks (or was moved) was already entered or exited
// by that move; the interrupted walk must not finish over it.
void Node::onEnter()
{
    const Node* enteringParent = parent;
    if (onEnterCallback)
        onEnterCallback();
    if (parent != enteringParent)
        return;
    if (components && !components->isEmpty())
        components->onEnter();
    if (parent != enteringParent)
        return;
    enterFinished = false;
    forEachChild(&Node::onEnter);
    if (parent != enteringParent)
        return;
    // Comes after the children have entered, so timers, actions and listeners of this node wake up
    // only once its subtree is in place.
    resume();
    running = true;
    sendNodeEvent(kEntered);
}

void Node::afterEnter()
{
    const Node* enteringParent = parent;
    if (afterEnterCallback)
        afterEnterCallback();
    if (parent != enteringParent)
        return;
    enterFinished = true;
    forEachChild(&Node::afterEnter);
    sendNodeEvent(kEnterFinished);
}

void Node::beforeExit()
{
    const Node* exitingParent = parent;
    if (beforeExitCallback)
        beforeExitCallback();
    if (parent != exitingParent)
        return;
    forEachChild(&Node::beforeExit);
    sendNodeEvent(kExitStarted);
}

void Node::onExit()
{
    if (onExitCallback)
        onExitCallback();
    if (components && !components->isEmpty())
        components->onExit();
    // The reverse of onEnter: this node stops before its children exit.
    pause();
    running = false;
    forEachChild(&Node::onExit);
    sendNodeEvent(kExited);
}

void Node::cleanup()
{
    // Sent before actions and timers are dropped, so the receiver still finds them in place.
    sendNodeEvent(kCleanedUp);
    actionManager->removeTargetActions(this);
    scheduler->unscheduleAllForTarget(this);
    forEachChild(&Node::cleanup);
}

void Node::pause()
{
    scheduler->pauseTarget(this);
    actionManager->pauseTarget(this);
    eventDispatcher->pauseListenersOfNode(this, false);
}

void Node::resume()
{
    scheduler->resumeTarget(this);
    actionManager->resumeTarget(this);
    eventDispatcher->resumeListenersOfNode(this, false);
}

// ---- Visiting and drawing ----

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

void Node::drawSelf()
{
    draw(director->getRenderer(), modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visitSelf()
{
    // Copied, because visit pushes onto and loads the same stack. The dirty flag forces a
    // composition against this matrix.
    const Mat4 top = director->getMatrix(Director::MatrixStackType::MODELVIEW);
    visit(director->getRenderer(), top, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!visible)
        return;
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    // Lets code that reads the stack top while drawing see this node's matrix; the pop below
    // restores the parent's.
    director->loadMatrix(Director::MatrixStackType::MODELVIEW, modelViewTransform);
    visitChildren(renderer, flags, isSeenByVisitingCamera());
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Node::visitChildren(Renderer* renderer, uint32_t flags, bool seen)
{
    // A node the camera does not see still visits its children, which carry visibility bits of
    // their own.
    if (children.empty()) {
        if (seen)
            draw(renderer, modelViewTransform, flags);
        return;
    }
    sortAllChildren();
    // The index carries over between the loops. For z-orders -1, 0 and 2, the first child is
    // visited, then the node draws, then the other two follow on top.
    size_t i = 0;
    for (; i < children.size() && children[i]->localZOrder < 0; ++i)
        children[i]->visit(renderer, modelViewTransform, flags);
    if (seen)
        draw(renderer, modelViewTransform, flags);
    for (; i < children.size(); ++i)
        children[i]->visit(renderer, modelViewTransform, flags);
}

bool Node::isSeenByVisitingCamera() const
{
    const Camera* camera = Camera::getVisitingCamera();
    // Outside a camera's visit each node counts as seen.
    return !camera || (camera->getCameraFlag() & cameraVisibilityBits) != 0;
}

void Node::setCameraVisibilityBits(uint16_t bits, bool applyToChildren)
{
    cameraVisibilityBits = bits;
    if (!applyToChildren)
        return;
    for (Node* child : children)
        child->setCameraVisibilityBits(bits, true);
}

uint32_t Node::applyParentTransform(const Mat4& parentTransform, uint32_t parentFlags)
{
    // Comes before the camera test so that the position follows the parent even for a camera that
    // does not see the node.
    if (usingNormalizedPosition && parent && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || normalizedPositionDirty)) {
        const Size& parentSize = parent->contentSize;
        position = Vec2(normalizedPosition.x * parentSize.width, normalizedPosition.y * parentSize.height);
        markTransformDirty();
        normalizedPositionDirty = false;
    }
    // Leaves transformUpdated and contentSizeDirty set, so a later camera that sees the node still
    // finds the change.
    if (!isSeenByVisitingCamera())
        return parentFlags;
    uint32_t flags = parentFlags;
    if (transformUpdated)
        flags |= FLAGS_TRANSFORM_DIRTY;
    if (contentSizeDirty)
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    if (flags & FLAGS_DIRTY_MASK) {
        // Children are handed their parent's own model-view, whose kind the parent knows.
        const bool parentPlanar =
            parent && &parentTransform == &parent->modelViewTransform ? parent->planarModelView : parentTransform.isPlanar();
        // Must run before planarToParent is read, since the getter refreshes that flag.
        const Mat4& local = getTransformToParent();
        planarModelView = parentPlanar && planarToParent;
        if (planarModelView)
            multiplyPlanar(parentTransform, local, &modelViewTransform);
        else
            Mat4::multiply(parentTransform, local, &modelViewTransform);
    }
    transformUpdated = false;
    contentSizeDirty = false;
    return flags;
}

Mat4 Node::computeModelViewTransform(const Mat4& parentTransform)
{
    // Leaves the stored model-view and the visit's dirty flags alone, so it can be asked between
    // visits.
    const Mat4& local = getTransformToParent();
    Mat4 result;
    if (planarToParent && parentTransform.isPlanar())
        multiplyPlanar(parentTransform, local, &result);
    else
        Mat4::multiply(parentTransform, local, &result);
    return result;
}

Rect Node::getBoundingBox() const
{
    // The result is in the parent's space; for a turned node it is the upright box around its
    // corners.
    return Rect::applyAffineTransform(Rect(0.0f, 0.0f, contentSize.width, contentSize.height), get2DTransformToParent());
}

}
