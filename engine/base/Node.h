/*
 * Holds what one element of a scene tree needs to be placed, entered, drawn and torn down.
 * Placement setters change plain fields and raise dirty flags; the matrices built from those
 * fields are refreshed later, by const getters or during the visit. The visit runs from parent to
 * child: applyParentTransform turns the parent's matrix and flags into this node's model-view,
 * which draw and the children then receive. Enter and exit calls run down the tree as well,
 * starting with a callback stored on the node.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/math/AffineTransform.h"
#include "base/Color.h"
#include "base/math/Mat4.h"
#include "base/Object.h"
#include "base/math/Quaternion.h"
#include "base/math/Rect.h"
#include "base/RetainedVector.h"
#include "base/math/Size.h"
#include "base/scheduling/TimerTargetSelector.h"
#include "base/math/Vec2.h"
#include "base/math/Vec3.h"

namespace ax {

class Action;
class ActionManager;
class Camera;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class Texture2D;

namespace backend {
class ProgramState;
}

// Element of the scene graph. Children are retained and drawn in ascending (local z-order, order of
// arrival); the parent link is a plain pointer that the parent clears. Time registered for a node
// (updates, timers, actions, listeners) is paused while the node is outside the running scene.
class Node : public Object {
public:
    // Visit flags handed from parent to child.
    static constexpr uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    // Tells children placed by a normalized position to work out their points again:
    // applyParentTransform looks for this bit in the flags it gets from the parent.
    static constexpr uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
    // Either bit makes applyParentTransform compose the model-view again. The mask is 1 | 2 = 3,
    // so a flag word of 8 alone gives 8 & 3 = 0 and causes no new composition.
    static constexpr uint32_t FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY;
    // Passed on to render commands: the node draws as 3D, sorted by depth when transparent.
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 8;

    static Node* create();

    Node();

    // Ray through a screen point (points, origin bottom left) against a rectangle in node space.
    static bool hitTestScreenPoint(const Vec2& screenPoint, Camera* camera, const Mat4& worldToNode,
                                   const Rect& rect, Vec3* hitPoint);

    // Defined out of line because the unique_ptr to ComponentContainer needs the complete type
    // when it is destroyed, and this header only declares that class.
    ~Node() override;

    virtual std::string getDescription() const;

    // Tree order
    virtual void setLocalZOrder(int32_t z);
    // Writes the field alone. The parent's childrenOrderDirty is not touched, so a caller that
    // wants a new drawing order must also get the parent to sort.
    virtual void storeLocalZOrder(int32_t z) { localZOrder = z; }
    virtual int32_t getLocalZOrder() const { return localZOrder; }
    virtual void setGlobalZOrder(float z);
    virtual float getGlobalZOrder() const { return globalZOrder; }
    uint32_t getOrderOfArrival() const { return orderOfArrival; }
    void updateOrderOfArrival() { assignOrderOfArrival(); }
    // Packs the sort rule into one number: the z-order above the lower 32 bits, the arrival within
    // them, so arrival only decides between equal z-orders. For z -1 and arrival 5 the key is
    // -4294967296 + 5 = -4294967291, which sorts before the key 1 of z 0 and arrival 1. The z is
    // widened to 64 bits first because a 32-bit value cannot be shifted by 32.
    int64_t getDrawingOrderKey() const { return (int64_t(localZOrder) << 32) + int64_t(orderOfArrival); }

    // Transform properties
    virtual void setScaleX(float scale);
    virtual float getScaleX() const { return scaleX; }
    virtual void setScaleY(float scale);
    virtual float getScaleY() const { return scaleY; }
    virtual void setScaleZ(float scale);
    virtual float getScaleZ() const { return scaleZ; }
    virtual void setScaleXY(float sx, float sy);
    virtual void setScale(float scale);
    // Answers with the x scale, which stands for the whole scale only while the axes are equal, as
    // after setScale.
    virtual float getScale() const { return scaleX; }
    virtual void setPositionXY(float x, float y);
    // Goes through setPositionXY, as the single-axis setters do, so an override of that one method
    // also sees these calls.
    virtual void setPosition(const Vec2& p) { setPositionXY(p.x, p.y); }
    virtual void setPositionNormalized(const Vec2& p);
    virtual void setNormalizedPosition(const Vec2& p) { setPositionNormalized(p); }
    virtual void getPositionXY(float* x, float* y) const;
    // For a node placed by its normalized position these are the points last worked out; a new
    // normalized position shows here only after applyParentTransform has run.
    virtual const Vec2& getPosition() const { return position; }
    virtual const Vec2& getPositionNormalized() const { return normalizedPosition; }
    virtual const Vec2& getNormalizedPosition() const { return normalizedPosition; }
    // True while the node is placed by its normalized position rather than by points.
    bool isUsingNormalizedPosition() const { return usingNormalizedPosition; }
    // Keeps the current y in points. On a node placed by its normalized position this fixes both
    // coordinates, because setPositionXY leaves that mode.
    virtual void setPositionX(float x) { setPositionXY(x, position.y); }
    virtual float getPositionX() const { return position.x; }
    virtual void setPositionY(float y) { setPositionXY(position.x, y); }
    virtual float getPositionY() const { return position.y; }
    virtual void setPosition3D(const Vec3& p);
    virtual Vec3 getPosition3D() const { return {position.x, position.y, positionZ}; }
    virtual void setPositionZ(float z);
    virtual float getPositionZ() const { return positionZ; }
    virtual void setSkewX(float angle);
    virtual float getSkewX() const { return skewX; }
    virtual void setSkewY(float angle);
    virtual float getSkewY() const { return skewY; }
    virtual void setAnchorPoint(const Vec2& anchor);
    virtual const Vec2& getAnchorPoint() const { return anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return anchorPointInPoints; }
    virtual void setContentSize(const Size& size);
    virtual const Size& getContentSize() const { return contentSize; }
    virtual bool hitTest(const Vec2& worldPoint) const;
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return visible; }
    virtual void setRotation(float angle);
    // A plain rotation is stored as two equal skew angles, so the x one can stand for both. While
    // they differ, this is only one half of the rotation.
    virtual float getRotation() const { return rotationSkewX; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return {rotationX, rotationY, rotationSkewX}; }
    virtual void setRotationQuat(const Quaternion& q);
    // Leaves out a skewed z rotation: with angles of 30 and 0, for example, updateRotationQuat
    // puts no z turn into the quaternion.
    virtual Quaternion getRotationQuat() const { return rotationQuat; }
    virtual void setRotationSkewX(float angle);
    virtual float getRotationSkewX() const { return rotationSkewX; }
    virtual void setRotationSkewY(float angle);
    virtual float getRotationSkewY() const { return rotationSkewY; }
    virtual void setCornerPositioning(bool enabled);
    virtual bool isCornerPositioning() const { return cornerPositioning; }

    // Children
    virtual void addChildWithName(Node* child, int32_t z, std::string_view name);
    virtual void addChildWithTag(Node* child, int32_t z, int32_t tag);
    virtual void addChildWithZOrder(Node* child, int32_t z);
    virtual void addChild(Node* child);
    virtual Node* getChildByTag(int32_t tag) const;
    virtual Node* getChildByName(std::string_view name) const;
    // Pattern levels are ECMAScript expressions matched against whole names; "//" searches every depth,
    // a trailing "/.." starts at the parent. The callback returns true to stop.
    virtual void enumerateChildren(std::string_view name, const std::function<bool(Node*)>& callback) const;
    // Hands out the live list. The lifecycle walks skip an entry whose parent is not this node, so
    // a child put in here without its parent link would be neither entered nor exited by them.
    virtual RetainedVector<Node>& getChildren() { return children; }
    virtual const RetainedVector<Node>& getChildren() const { return children; }
    virtual uint64_t getChildrenCount() const { return children.size(); }
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return parent; }
    virtual const Node* getParent() const { return parent; }
    virtual void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup);
    virtual void removeChildByTag(int32_t tag, bool cleanup);
    virtual void removeChildByName(std::string_view name, bool cleanup);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int32_t z);
    virtual void sortAllChildren();
    void insertChild(Node* child, int32_t z);

    // Identity and user data
    virtual int32_t getTag() const { return tag; }
    virtual void setTag(int32_t tag);
    virtual std::string_view getName() const { return name; }
    virtual void setName(std::string_view name);
    uint64_t getNameHash() const { return nameHash; }
    virtual void* getUserData() { return userData; }
    virtual const void* getUserData() const { return userData; }
    // Stores the bare pointer and takes no ownership: the caller keeps the data alive for as long
    // as it is read through the node.
    virtual void setUserData(void* data) { userData = data; }
    virtual Object* getUserObject() { return userObject; }
    virtual const Object* getUserObject() const { return userObject; }
    virtual void setUserObject(Object* object);

    // Lifecycle
    virtual bool isRunning() const { return running; }
    virtual void onEnter();
    virtual void afterEnter();
    virtual void onExit();
    virtual void beforeExit();
    virtual void cleanup();
    // Replaces the callback set before; an empty function switches the call off, since the
    // lifecycle methods test for it. The enter, after-enter and before-exit callbacks may detach
    // or move the node: those methods compare the parent afterwards and stop if it changed.
    void setOnEnterCallback(std::function<void()> callback) { onEnterCallback = std::move(callback); }
    void setOnExitCallback(std::function<void()> callback) { onExitCallback = std::move(callback); }
    void setAfterEnterCallback(std::function<void()> callback) { afterEnterCallback = std::move(callback); }
    void setBeforeExitCallback(std::function<void()> callback) { beforeExitCallback = std::move(callback); }

    // Drawing
    virtual void drawSelf();
    // The place for a subclass to draw. It receives the node's model-view matrix and the dirty
    // bits gathered on the way down the tree. The base version is empty, so a plain node only
    // groups its children.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void visitSelf();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual Scene* getScene() const;
    virtual Rect getBoundingBox() const;
    bool isSeenByVisitingCamera() const;
    const Mat4& getModelViewTransform() const { return modelViewTransform; }
    // Keeps planarModelView in step with the matrix. Children rely on that flag to choose the
    // short product, which would drop the depth terms of a tilted matrix if the flag were out of
    // date.
    void setModelViewTransform(const Mat4& transform)
    {
        modelViewTransform = transform;
        planarModelView = transform.isPlanar();
    }
    // Must run before the model-view is used in a visit. The returned flags, not the parent's, go
    // on to the children, or a change made here would not reach them.
    uint32_t applyParentTransform(const Mat4& parentTransform, uint32_t parentFlags);
    Mat4 computeModelViewTransform(const Mat4& parentTransform);

    // Managers
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return eventDispatcher; }
    virtual void setActionManager(ActionManager* manager);
    virtual ActionManager* getActionManager() { return actionManager; }
    virtual const ActionManager* getActionManager() const { return actionManager; }
    virtual Action* runAction(Action* action);
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return scheduler; }
    virtual const Scheduler* getScheduler() const { return scheduler; }
    virtual void resume();
    virtual void pause();
    virtual void update(float dt);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int32_t tag);
    void stopAllActionsByTag(int32_t tag);
    Action* getActionByTag(int32_t tag);
    uint64_t getNumberOfRunningActions() const;

    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int32_t priority);
    void scheduleSelector(SEL_SCHEDULE selector);
    void scheduleCallback(std::function<void(float)> callback, std::string_view key);
    void scheduleCallbackWithInterval(std::function<void(float)> callback, float interval, std::string_view key);
    void unscheduleSelector(SEL_SCHEDULE selector);
    void unscheduleKey(std::string_view key);
    void unscheduleAllCallbacks();
    void unscheduleUpdate();
    void setExternalUpdateHandler(int32_t handler) { externalUpdateHandler = handler; }
    int32_t getExternalUpdateHandler() const { return externalUpdateHandler; }

    // Transforms
    virtual void updateTransform();
    virtual Mat4 getTransformToAncestor(const Node* ancestor) const;
    virtual const Mat4& getTransformToParent() const;
    virtual AffineTransform get2DTransformToAncestor(const Node* ancestor) const;
    virtual AffineTransform get2DTransformToParent() const;
    virtual void setTransformToParent(const Mat4& transform);
    virtual const Mat4& getTransformFromParent() const;
    virtual AffineTransform get2DTransformFromParent() const;
    virtual Mat4 getTransformToWorld() const;
    virtual AffineTransform get2DTransformToWorld() const;
    virtual Mat4 getTransformFromWorld() const;
    virtual AffineTransform get2DTransformFromWorld() const;
    // Null drops the additional transform and restores the plain one.
    void setAdditionalTransform(const Mat4* transform);
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 getWorldPosition() const;
    bool initAsFullScreen();
    // Stays true from a change until the next visit under a camera that sees the node, since
    // applyParentTransform clears it only then.
    bool isTransformUpdated() const { return transformUpdated; }
    // Moves on whenever any node's transform to its parent or its parent changes: a world transform
    // computed at one generation holds while the generation stays.
    static uint64_t getTransformGeneration() { return transformGeneration; }

    // Components
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(Component* component);
    virtual bool removeComponentByName(std::string_view name);
    virtual void removeAllComponents();
    Component* getComponent(std::string_view name) const;

    // Colour and opacity
    virtual uint8_t getOpacity() const { return opacity; }
    virtual uint8_t getEffectiveOpacity() const { return effectiveOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateEffectiveOpacity(uint8_t parentOpacity);
    virtual bool isOpacityInheritedByChildren() const { return opacityInheritedByChildren; }
    virtual void setOpacityInheritedByChildren(bool inherited);
    virtual const Color3B& getColor() const { return color; }
    virtual const Color3B& getEffectiveColor() const { return effectiveColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateEffectiveColor(const Color3B& parentColor);
    virtual bool isColorInheritedByChildren() const { return colorInheritedByChildren; }
    virtual void setColorInheritedByChildren(bool inherited);
    // Does nothing, and its getter answers false, so callers can use the pair on any node. A
    // subclass that supports premultiplied colour has to override both.
    virtual void setColorPremultiplied(bool) {}
    virtual bool isColorPremultiplied() const { return false; }
    virtual void setCameraVisibilityBits(uint16_t bits, bool applyToChildren);
    uint16_t getCameraVisibilityBits() const { return cameraVisibilityBits; }

    // Program state
    // With handOver the caller's reference becomes the node's.
    virtual bool setProgramState(backend::ProgramState* state, bool handOver);
    virtual bool setProgramType(int32_t type) { return setProgramStateForTexture(type, nullptr); }
    backend::ProgramState* getProgramState() const { return programState; }
    backend::ProgramState* setProgramStateForBuiltinProgram(uint64_t programId);
    bool setProgramStateForTexture(int32_t type, Texture2D* texture);
    void updateProgramStateTexture(Texture2D* texture);

    // Succeeds without doing anything, so a subclass can chain to it and use false to report its
    // own failure.
    virtual bool init() { return true; }

protected:
    virtual void refreshEffectiveOpacity();
    virtual void clearOpacityInheritance();
    virtual void refreshEffectiveColor();
    virtual void clearColorInheritance();
    virtual void updateColor() {}

    void markTransformDirty();
    // Set when the children must be sorted before the next visit.
    bool isReorderChildDirty() const { return childrenOrderDirty; }
    // Raising this is how a change of z-order or arrival takes effect: visitChildren calls
    // sortAllChildren before it walks the list.
    void setReorderChildDirty(bool dirty) { childrenOrderDirty = dirty; }
    Director* getDirector() const { return director; }
    // onEnter clears this and afterEnter sets it, before the children get their own afterEnter. In
    // between, the node may be running but has not finished entering.
    bool hasFinishedEntering() const { return enterFinished; }

    // For subclasses that keep children in a list of their own: the exit calls of a leaving child,
    // during which the child's callbacks asking it to leave are ignored.
    void exitAndCleanUp(Node* child, bool cleanupChild);
    static bool isLeavingParent(const Node* child) { return child->leavingParent; }

private:
    void addChildCommon(Node* child, int32_t z, int32_t tag, std::string_view name, bool useTag);
    void keepOnlyLinkedChildren();
    void assignOrderOfArrival();
    void updateRotationQuat();

    // One counter for all nodes. If a cache was filled at generation 7 and any node then moves,
    // the counter reads 8 and the cache counts as stale, even when its own node stayed put.
    static inline uint64_t transformGeneration = 0;
    void computeTransformToParent() const;
    void composeRotation(float x, float y) const;
    void applyAdditionalTransform() const;
    void visitChildren(Renderer* renderer, uint32_t flags, bool seen);
    // The argument points to a virtual method, so each child runs its own override.
    void forEachChild(void (Node::*operation)());
    void sendNodeEvent(int32_t kind);
    void detachFromManagers();

    // Angles in degrees. The angle setters derive rotationQuat from them, and setRotationQuat
    // derives them from the quaternion; a new setter has to update both sides.
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    // Equal values are a plain turn about z and go through the quaternion. Unequal ones turn the y
    // axis by rotationSkewX and the x axis by rotationSkewY, directly in the matrix.
    float rotationSkewX = 0.0f;
    float rotationSkewY = 0.0f;
    Quaternion rotationQuat;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    Vec2 position;
    float positionZ = 0.0f;
    // Fractions of the parent's content size: (0.5, 0.25) in a parent of 200 by 100 becomes the
    // position (100, 25) at the next visit.
    Vec2 normalizedPosition;
    float skewX = 0.0f;
    float skewY = 0.0f;
    // Product of anchorPoint and contentSize, (50, 25) for an anchor of (0.5, 0.5) and a size of
    // 100 by 50. A change to either factor must refresh it.
    Vec2 anchorPointInPoints;
    Vec2 anchorPoint;
    Size contentSize;
    // Result of the last composition with the parent's matrix. Between visits it can lag behind
    // the properties.
    Mat4 modelViewTransform;
    // The transform caches are refreshed by const getters.
    mutable Mat4 transformToParent;
    mutable Mat4 transformFromParent;
    // plain is the matrix without the extra transform, additional the extra one. Because the
    // product is always formed from plain, asking for it twice does not apply the extra transform
    // twice.
    struct AdditionalTransforms {
        Mat4 additional;
        Mat4 plain;
    };
    std::unique_ptr<AdditionalTransforms> additionalTransforms;
    uint32_t orderOfArrival = 0;
    int32_t localZOrder = 0;
    float globalZOrder = 0.0f;
    RetainedVector<Node> children;
    Node* parent = nullptr;
    Director* director;
    int32_t tag = -1;
    std::string name;
    uint64_t nameHash = 0;
    void* userData = nullptr;
    Object* userObject = nullptr;
    // pause, resume and cleanup use these three managers without a null test, so they must be set
    // before any of those calls.
    Scheduler* scheduler;
    ActionManager* actionManager;
    EventDispatcher* eventDispatcher;
    bool childrenOrderDirty = false;
    bool running = false;
    bool visible = true;
    bool cornerPositioning = false;
    bool enterFinished = false;
    bool colorInheritedByChildren = false;
    bool opacityInheritedByChildren = false;
    // Starts true so that the first visit passes the size bit on and children with normalized
    // positions get their points.
    bool contentSizeDirty = true;
    mutable bool transformDirty = true;
    // Whether the node-to-parent and the model-view transforms are planar (Mat4::isPlanar), which lets
    // the visit compose them with the affine product.
    mutable bool planarToParent = true;
    bool planarModelView = true;
    // Separate from transformDirty so that the inverse is computed only when it is asked for.
    mutable bool inverseDirty = true;
    mutable bool additionalTransformDirty = false;
    // Tells the visit to compose the model-view again. transformDirty cannot serve for this,
    // because a getter may refresh the cached matrix and clear that flag before the visit comes.
    bool transformUpdated = true;
    bool usingNormalizedPosition = false;
    // Forces the points to be worked out at the next visit even if the parent's size has not
    // changed.
    bool normalizedPositionDirty = false;
    bool inheritsCameraBits = false;
    // Set while the parent runs this node's exit and cleanup on its way out.
    bool leavingParent = false;
    // Tested against the flag of the visiting camera. The default 1 is not seen by a camera with
    // flag 2, as 2 & 1 = 0; bits of 3 would be, as 2 & 3 = 2.
    uint16_t cameraVisibilityBits = 1;
    int32_t externalUpdateHandler = 0;
    std::unique_ptr<ComponentContainer> components;
    Color3B effectiveColor = Color3B::WHITE;
    uint8_t effectiveOpacity = 255;
    Color3B color = Color3B::WHITE;
    uint8_t opacity = 255;
    std::function<void()> onEnterCallback;
    std::function<void()> onExitCallback;
    std::function<void()> afterEnterCallback;
    std::function<void()> beforeExitCallback;
    backend::ProgramState* programState = nullptr;
};

}
