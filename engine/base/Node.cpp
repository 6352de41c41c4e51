#include "base/Node.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <regex>
#include <vector>

#include <fmt/format.h>
#include <xxhash.h>

#include "base/actions/ActionManager.h"
#include "base/Camera.h"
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

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr size_t kFirstChildrenCapacity = 4;

enum NodeEventKind : int32_t {
    kEntered = 0,
    kExited = 1,
    kEnterFinished = 2,
    kExitStarted = 3,
    kCleanedUp = 4,
};

struct NodeUpdateData {
    int32_t handler;
    float dt;
};

// Wraps after 2^32 assignments; read as unsigned.
uint32_t nextOrderOfArrival = 0;

uint64_t hashName(std::string_view name)
{
    return name.empty() ? 0 : XXH3_64bits(name.data(), name.size());
}

bool nearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= FLT_EPSILON;
}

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
    if (ExternalEventHandler* external = ExternalEventHook::getInstance()->getHandler())
        external->unregisterHandler(handler);
}

// One compiled expression per level of an enumerateChildren pattern.
class ChildPattern {
public:
    bool compile(std::string_view pattern)
    {
        try {
            size_t start = 0;
            while (true) {
                const size_t slash = pattern.find('/', start);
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

    bool searchLevel(const Node* node, size_t level, const std::function<bool(Node*)>& callback) const
    {
        const RetainedVector<Node>& children = node->getChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            Node* child = children[i];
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
    for (Node* child : children)
        child->parent = nullptr;
    if (!children.empty())
        ++transformGeneration;
    removeAllComponents();
    components.reset();
    detachFromManagers();
    additionalTransforms.reset();
    if (programState)
        programState->release();
}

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
    if (parent)
        parent->reorderChild(this, z);
    eventDispatcher->markNodeDirty(this);
}

void Node::setGlobalZOrder(float z)
{
    if (globalZOrder == z)
        return;
    globalZOrder = z;
    eventDispatcher->markNodeDirty(this);
}

void Node::assignOrderOfArrival()
{
    orderOfArrival = ++nextOrderOfArrival;
}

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

void Node::addChildWithTag(Node* child, int32_t z, int32_t childTag)
{
    addChildCommon(child, z, childTag, {}, true);
}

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
        child->inheritsCameraBits = true;
    }
    if (useTag)
        child->setTag(childTag);
    else
        child->setName(childName);
    child->assignOrderOfArrival();
    if (running) {
        child->onEnter();
        if (enterFinished)
            child->afterEnter();
    }
    if (colorInheritedByChildren)
        refreshEffectiveColor();
    if (opacityInheritedByChildren)
        refreshEffectiveOpacity();
}

void Node::insertChild(Node* child, int32_t z)
{
    transformUpdated = true;
    childrenOrderDirty = true;
    children.pushBack(child);
    child->storeLocalZOrder(z);
}

void Node::setParent(Node* newParent)
{
    parent = newParent;
    normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::removeFromParentAndCleanup(bool cleanupChild)
{
    if (parent)
        parent->removeChild(this, cleanupChild);
}

void Node::removeChild(Node* child, bool cleanupChild)
{
    if (children.empty() || !child || child->leavingParent || !children.contains(child))
        return;
    // Exit callbacks may drop other references; the child lives until it is off the list.
    child->retain();
    exitAndCleanUp(child, cleanupChild);
    child->setParent(nullptr);
    children.eraseObject(child);
    child->release();
}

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
    child->leavingParent = false;
}

void Node::removeChildByTag(int32_t childTag, bool cleanupChild)
{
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
        keepOnlyLinkedChildren();
    }
}

void Node::keepOnlyLinkedChildren()
{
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
    nameHash = hashName(newName);
    name = newName;
}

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
        if (child->nameHash == hash && child->name == childName)
            return child;
    }
    return nullptr;
}

void Node::enumerateChildren(std::string_view pattern, const std::function<bool(Node*)>& callback) const
{
    const size_t fullSize = pattern.size();
    const bool recursive = fullSize >= 3 && pattern.starts_with("//");
    if (recursive)
        pattern.remove_prefix(2);
    const Node* start = this;
    if (fullSize >= 4 && pattern.ends_with("/..")) {
        start = parent;
        pattern.remove_suffix(3);
    }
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
    retainAndStore(userObject, object);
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

// ---- Managers ----

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher == eventDispatcher)
        return;
    eventDispatcher->removeListenersOfNode(this, false);
    retainAndStore(eventDispatcher, dispatcher);
}

void Node::setActionManager(ActionManager* manager)
{
    if (manager == actionManager)
        return;
    actionManager->removeTargetActions(this);
    retainAndStore(actionManager, manager);
}

void Node::setScheduler(Scheduler* newScheduler)
{
    if (newScheduler == scheduler)
        return;
    scheduler->unscheduleAllForTarget(this);
    retainAndStore(scheduler, newScheduler);
}

Action* Node::runAction(Action* action)
{
    actionManager->addAction(action, this, !running);
    return action;
}

void Node::stopAllActions()
{
    actionManager->removeTargetActions(this);
}

void Node::stopAction(Action* action)
{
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
    scheduler->unscheduleAllForTarget(this);
}

void Node::unscheduleUpdate()
{
    scheduler->unscheduleFrameUpdate(this);
    if (externalUpdateHandler == 0)
        return;
    unregisterExternalHandler(externalUpdateHandler);
    externalUpdateHandler = 0;
}

// ---- Transform properties ----

void Node::markTransformDirty()
{
    transformDirty = true;
    inverseDirty = true;
    transformUpdated = true;
    ++transformGeneration;
}

void Node::setScaleX(float scale)
{
    if (scaleX == scale)
        return;
    scaleX = scale;
    markTransformDirty();
}

void Node::setScaleY(float scale)
{
    if (scaleY == scale)
        return;
    scaleY = scale;
    markTransformDirty();
}

void Node::setScaleZ(float scale)
{
    if (scaleZ == scale)
        return;
    scaleZ = scale;
    markTransformDirty();
}

void Node::setScaleXY(float sx, float sy)
{
    if (scaleX == sx && scaleY == sy)
        return;
    scaleX = sx;
    scaleY = sy;
    markTransformDirty();
}

void Node::setScale(float scale)
{
    if (scaleX == scale && scaleY == scale && scaleZ == scale)
        return;
    scaleX = scaleY = scaleZ = scale;
    markTransformDirty();
}

void Node::setPositionXY(float x, float y)
{
    if (position.x == x && position.y == y && !usingNormalizedPosition)
        return;
    position = Vec2(x, y);
    markTransformDirty();
    usingNormalizedPosition = false;
}

void Node::getPositionXY(float* x, float* y) const
{
    if (x)
        *x = position.x;
    if (y)
        *y = position.y;
}

void Node::setPositionZ(float z)
{
    if (positionZ == z)
        return;
    positionZ = z;
    markTransformDirty();
}

void Node::setPosition3D(const Vec3& p)
{
    setPositionZ(p.z);
    setPositionXY(p.x, p.y);
}

void Node::setPositionNormalized(const Vec2& p)
{
    if (nearlyEqual(normalizedPosition.x, p.x) && nearlyEqual(normalizedPosition.y, p.y) && usingNormalizedPosition)
        return;
    normalizedPosition = p;
    usingNormalizedPosition = true;
    normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::setSkewX(float angle)
{
    if (skewX == angle)
        return;
    skewX = angle;
    markTransformDirty();
}

void Node::setSkewY(float angle)
{
    if (skewY == angle)
        return;
    skewY = angle;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    if (nearlyEqual(anchorPoint.x, anchor.x) && nearlyEqual(anchorPoint.y, anchor.y))
        return;
    anchorPoint = anchor;
    anchorPointInPoints = Vec2(anchor.x * contentSize.width, anchor.y * contentSize.height);
    markTransformDirty();
}

void Node::setContentSize(const Size& size)
{
    if (nearlyEqual(contentSize.width, size.width) && nearlyEqual(contentSize.height, size.height))
        return;
    contentSize = size;
    anchorPointInPoints = Vec2(anchorPoint.x * size.width, anchorPoint.y * size.height);
    contentSizeDirty = true;
    markTransformDirty();
}

void Node::setCornerPositioning(bool enabled)
{
    if (cornerPositioning == enabled)
        return;
    cornerPositioning = enabled;
    markTransformDirty();
}

void Node::setVisible(bool newVisible)
{
    if (visible == newVisible)
        return;
    visible = newVisible;
    if (visible)
        markTransformDirty();
}

void Node::setRotation(float angle)
{
    // Both angles: after a skewed rotation, a plain one to the same x angle must still take effect.
    if (rotationSkewX == angle && rotationSkewY == angle)
        return;
    rotationSkewX = rotationSkewY = angle;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewX(float angle)
{
    if (rotationSkewX == angle)
        return;
    rotationSkewX = angle;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewY(float angle)
{
    if (rotationSkewY == angle)
        return;
    rotationSkewY = angle;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation)
{
    if (rotationX == rotation.x && rotationY == rotation.y && rotationSkewX == rotation.z && rotationSkewY == rotation.z)
        return;
    rotationX = rotation.x;
    rotationY = rotation.y;
    rotationSkewX = rotationSkewY = rotation.z;
    markTransformDirty();
    updateRotationQuat();
}

void Node::updateRotationQuat()
{
    const float hx = rotationX * 0.5f * kRadiansPerDegree;
    const float hy = rotationY * 0.5f * kRadiansPerDegree;
    // A skewed z rotation is applied to the matrix directly, not through the quaternion.
    const float hz = rotationSkewX == rotationSkewY ? -rotationSkewX * 0.5f * kRadiansPerDegree : 0.0f;
    const float cx = std::cos(hx), sx = std::sin(hx);
    const float cy = std::cos(hy), sy = std::sin(hy);
    const float cz = std::cos(hz), sz = std::sin(hz);
    rotationQuat.x = sx * cy * cz - cx * sy * sz;
    rotationQuat.y = cx * sy * cz + sx * cy * sz;
    rotationQuat.z = cx * cy * sz - sx * sy * cz;
    rotationQuat.w = cx * cy * cz + sx * sy * sz;
}

void Node::setRotationQuat(const Quaternion& q)
{
    rotationQuat = q;
    rotationX = std::atan2(2.0f * (q.y * q.z + q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kDegreesPerRadian;
    rotationY = std::asin(std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f)) * kDegreesPerRadian;
    rotationSkewX = rotationSkewY =
        -std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kDegreesPerRadian;
    markTransformDirty();
}

// ---- Transforms ----

void Node::updateTransform()
{
    for (Node* child : children)
        child->updateTransform();
}

void Node::composeRotation(float x, float y) const
{
    Mat4 translation;
    Mat4::createTranslation(x, y, positionZ, &translation);
    Mat4::createRotation(rotationQuat, &transformToParent);
    float* m = transformToParent.m;
    if (rotationSkewX != rotationSkewY) {
        const float ax = -rotationSkewX * kRadiansPerDegree;
        const float ay = -rotationSkewY * kRadiansPerDegree;
        const float cx = std::cos(ax), sx = std::sin(ax);
        const float cy = std::cos(ay), sy = std::sin(ay);
        const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
        m[0] = cy * m0 - sx * m1;
        m[4] = cy * m4 - sx * m5;
        m[8] = cy * m8 - sx * m9;
        m[1] = sy * m0 + cx * m1;
        m[5] = sy * m4 + cx * m5;
        m[9] = sy * m8 + cx * m9;
    }
    transformToParent = translation * transformToParent;
}

void Node::computeTransformToParent() const
{
    float x = position.x;
    float y = position.y;
    if (cornerPositioning) {
        x += anchorPointInPoints.x;
        y += anchorPointInPoints.y;
    }
    float* m = transformToParent.m;
    const bool unrotated = rotationQuat.x == 0.0f && rotationQuat.y == 0.0f && rotationQuat.z == 0.0f &&
                           rotationSkewX == rotationSkewY;
    if (unrotated) {
        // The product with an identity rotation, without building it; adding zero turns -0 into +0 as the
        // product does, so both paths give the same bits.
        Mat4::createTranslation(x + 0.0f, y + 0.0f, positionZ + 0.0f, &transformToParent);
    } else {
        composeRotation(x, y);
    }
    const float scales[3] = {scaleX, scaleY, scaleZ};
    for (int column = 0; column < 3; ++column) {
        if (scales[column] == 1.0f)
            continue;
        for (int row = 0; row < 3; ++row)
            m[column * 4 + row] *= scales[column];
    }
    if (skewX != 0.0f || skewY != 0.0f) {
        Mat4 skew;
        skew.m[1] = std::tan(skewY * kRadiansPerDegree);
        skew.m[4] = std::tan(skewX * kRadiansPerDegree);
        transformToParent = transformToParent * skew;
    }
    if (anchorPointInPoints.x != 0.0f || anchorPointInPoints.y != 0.0f) {
        const float px = anchorPointInPoints.x;
        const float py = anchorPointInPoints.y;
        m[12] += -px * m[0] - py * m[4];
        m[13] += -px * m[1] - py * m[5];
        m[14] += -px * m[2] - py * m[6];
    }
}

const Mat4& Node::getTransformToParent() const
{
    if (transformDirty)
        computeTransformToParent();
    if (additionalTransforms) {
        if (transformDirty)
            additionalTransforms->plain = transformToParent;
        if (transformUpdated)
            transformToParent = additionalTransforms->plain * additionalTransforms->additional;
    }
    additionalTransformDirty = false;
    transformDirty = false;
    return transformToParent;
}

void Node::setTransformToParent(const Mat4& transform)
{
    transformToParent = transform;
    transformDirty = false;
    transformUpdated = true;
    ++transformGeneration;
    if (additionalTransforms)
        additionalTransforms->plain = transform;
}

void Node::setAdditionalTransform(const Mat4* transform)
{
    if (transform) {
        if (!additionalTransforms) {
            additionalTransforms = std::make_unique<AdditionalTransforms>();
            additionalTransforms->plain = transformToParent;
        }
        additionalTransforms->additional = *transform;
    } else if (additionalTransforms) {
        transformToParent = additionalTransforms->plain;
        additionalTransforms.reset();
    }
    inverseDirty = true;
    additionalTransformDirty = true;
    transformUpdated = true;
    ++transformGeneration;
}

const Mat4& Node::getTransformFromParent() const
{
    if (inverseDirty) {
        transformFromParent = getTransformToParent().getInversed();
        inverseDirty = false;
    }
    return transformFromParent;
}

AffineTransform Node::get2DTransformToParent() const
{
    return AffineTransform::fromMat4(getTransformToParent());
}

AffineTransform Node::get2DTransformFromParent() const
{
    return AffineTransform::fromMat4(getTransformFromParent());
}

Mat4 Node::getTransformToAncestor(const Node* ancestor) const
{
    Mat4 transform = getTransformToParent();
    for (const Node* p = parent; p && p != ancestor; p = p->parent)
        transform = p->getTransformToParent() * transform;
    return transform;
}

AffineTransform Node::get2DTransformToAncestor(const Node* ancestor) const
{
    AffineTransform transform = get2DTransformToParent();
    for (const Node* p = parent; p && p != ancestor; p = p->parent)
        transform = AffineTransform::concat(transform, p->get2DTransformToParent());
    return transform;
}

Mat4 Node::getTransformToWorld() const
{
    return getTransformToAncestor(nullptr);
}

AffineTransform Node::get2DTransformToWorld() const
{
    return get2DTransformToAncestor(nullptr);
}

Mat4 Node::getTransformFromWorld() const
{
    return getTransformToWorld().getInversed();
}

AffineTransform Node::get2DTransformFromWorld() const
{
    return AffineTransform::invert(get2DTransformToWorld());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    Vec3 result;
    getTransformFromWorld().transformVector(worldPoint.x, worldPoint.y, 0.0f, 1.0f, &result);
    return Vec2(result.x, result.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    Vec3 result;
    getTransformToWorld().transformVector(nodePoint.x, nodePoint.y, 0.0f, 1.0f, &result);
    return Vec2(result.x, result.y);
}

Vec2 Node::getWorldPosition() const
{
    return convertToWorldSpace(Vec2(anchorPoint.x * contentSize.width, anchorPoint.y * contentSize.height));
}

bool Node::hitTest(const Vec2& worldPoint) const
{
    const Vec2 local = convertToNodeSpace(worldPoint);
    return local.x >= 0.0f && local.x <= contentSize.width && local.y >= 0.0f && local.y <= contentSize.height;
}

bool Node::hitTestScreenPoint(const Vec2& screenPoint, Camera* camera, const Mat4& worldToNode, const Rect& rect,
                              Vec3* hitPoint)
{
    if (!camera || rect.size.width <= 0.0f || rect.size.height <= 0.0f)
        return false;
    const Vec3 nearWorld = camera->unproject(Vec3(screenPoint.x, screenPoint.y, -1.0f));
    const Vec3 farWorld = camera->unproject(Vec3(screenPoint.x, screenPoint.y, 1.0f));
    Vec3 nearPoint;
    Vec3 farPoint;
    worldToNode.transformVector(nearWorld.x, nearWorld.y, nearWorld.z, 1.0f, &nearPoint);
    worldToNode.transformVector(farWorld.x, farWorld.y, farWorld.z, 1.0f, &farPoint);

    const Vec3 corner(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 right = Vec3(rect.getMaxX(), rect.origin.y, 0.0f) - corner;
    const Vec3 up = Vec3(rect.origin.x, rect.getMaxY(), 0.0f) - corner;
    Vec3 normal;
    Vec3::cross(right, up, &normal);
    const Vec3 direction = farPoint - nearPoint;
    const float along = normal.dot(direction);
    if (along == 0.0f)
        return false;
    const float t = (normal.dot(corner) - normal.dot(nearPoint)) / along;
    const Vec3 hit = nearPoint + direction * t;
    if (hitPoint)
        *hitPoint = hit;
    return rect.containsPoint(Vec2(hit.x, hit.y));
}

bool Node::initAsFullScreen()
{
    setCornerPositioning(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(director->getWindowSize());
    return true;
}

// ---- Components ----

bool Node::addComponent(Component* component)
{
    if (!component) {
        logError("{}[Node] addComponent: the component is null\n");
        return false;
    }
    if (!components)
        components = std::make_unique<ComponentContainer>(this);
    scheduler->scheduleUpdate<Node>(this, 0, !running);
    const bool added = components->add(component);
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
    const uint8_t parentOpacity = parent && parent->isOpacityInheritedByChildren() ? parent->getEffectiveOpacity() : 255;
    updateEffectiveOpacity(parentOpacity);
}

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
    const Color3B parentColor =
        parent && parent->isColorInheritedByChildren() ? parent->getEffectiveColor() : Color3B::WHITE;
    updateEffectiveColor(parentColor);
}

void Node::updateEffectiveColor(const Color3B& parentColor)
{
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
    programState = state;
    if (!handOver && state)
        state->retain();
    return programState != nullptr;
}

backend::ProgramState* Node::setProgramStateForBuiltinProgram(uint64_t programId)
{
    backend::Program* program = ProgramManager::getInstance()->loadProgram(programId);
    if (!program)
        return nullptr;
    setProgramState(new backend::ProgramState(program), true);
    return programState;
}

bool Node::setProgramStateForTexture(int32_t type, Texture2D* texture)
{
    const uint32_t samplerFlags = texture ? texture->getSamplerFlags() : 0;
    return setProgramState(ProgramStateRegistry::getInstance()->newProgramState(type, samplerFlags), true);
}

void Node::updateProgramStateTexture(Texture2D* texture)
{
    if (!texture || !programState)
        return;
    if (backend::TextureBackend* backendTexture = texture->getBackendTexture())
        programState->setTexture(backendTexture);
}

}
