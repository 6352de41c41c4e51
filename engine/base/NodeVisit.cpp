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
    pause();
    running = false;
    forEachChild(&Node::onExit);
    sendNodeEvent(kExited);
}

void Node::cleanup()
{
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
    const Mat4 top = director->getMatrix(Director::MatrixStackType::MODELVIEW);
    visit(director->getRenderer(), top, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!visible)
        return;
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    director->loadMatrix(Director::MatrixStackType::MODELVIEW, modelViewTransform);
    visitChildren(renderer, flags, isSeenByVisitingCamera());
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Node::visitChildren(Renderer* renderer, uint32_t flags, bool seen)
{
    if (children.empty()) {
        if (seen)
            draw(renderer, modelViewTransform, flags);
        return;
    }
    sortAllChildren();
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
    if (usingNormalizedPosition && parent && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || normalizedPositionDirty)) {
        const Size& parentSize = parent->contentSize;
        position = Vec2(normalizedPosition.x * parentSize.width, normalizedPosition.y * parentSize.height);
        markTransformDirty();
        normalizedPositionDirty = false;
    }
    if (!isSeenByVisitingCamera())
        return parentFlags;
    uint32_t flags = parentFlags;
    if (transformUpdated)
        flags |= FLAGS_TRANSFORM_DIRTY;
    if (contentSizeDirty)
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    if (flags & FLAGS_DIRTY_MASK)
        modelViewTransform = computeModelViewTransform(parentTransform);
    transformUpdated = false;
    contentSizeDirty = false;
    return flags;
}

Mat4 Node::computeModelViewTransform(const Mat4& parentTransform)
{
    return parentTransform * getTransformToParent();
}

Rect Node::getBoundingBox() const
{
    return Rect::applyAffineTransform(Rect(0.0f, 0.0f, contentSize.width, contentSize.height), get2DTransformToParent());
}

}
