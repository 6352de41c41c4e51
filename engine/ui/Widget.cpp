/*
 * Implements what UI widgets share: input, highlighting, sizing, focus and cloning. A touch passes
 * a hit test that also looks at the ancestors' state and clipping, then drives the highlight, the
 * callbacks and, if asked, the parent widgets. Size and position are kept both as absolute values
 * and as shares of the parent; a size change runs down through the child widgets, which recompute
 * whichever form is not fixed. Focus is one static pointer for all widgets, changed through
 * per-widget hooks that notifyFocusChange calls before it sends an event.
 */
#include "ui/Widget.h"

#include <cmath>

#include "base/Camera.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerMouse.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/EventMouse.h"
#include "base/KeepAlive.h"
#include "base/events/Touch.h"
#include "ui/EventFocus.h"
#include "ui/layouts/Layout.h"
#include "ui/layouts/LayoutComponent.h"

namespace ax::ui {

namespace {
// setContentSize takes a size as unchanged when both axes differ by less than this.
constexpr float kSizeTolerance = 1.1920929e-7f;

// An empty parent gives a share of 0 instead of a division by zero.
float ratio(float value, float whole)
{
    return whole > 0.0f ? value / whole : 0.0f;
}

}

// Not retained, which is why the destructor clears it when the focused widget goes away.
Widget* Widget::focusedWidget = nullptr;

Widget* Widget::create()
{
    auto* widget = new Widget();
    if (!widget->init()) {
        delete widget;
        return nullptr;
    }
    widget->autorelease();
    return widget;
}

Widget::Widget() = default;

Widget::~Widget()
{
    // The listeners' callbacks capture this widget, so both must be out of the dispatcher before
    // it is gone.
    setTouchEnabled(false);
    setMouseEnabled(false);
    if (focusedWidget == this)
        focusedWidget = nullptr;
    for (auto& [kind, parameter] : layoutParameters)
        parameter->release();
}

bool Widget::init()
{
    if (!ProtectedNode::init())
        return false;
    // Comes before the sizing below, which can ask the visual nodes for their size.
    createVisualNodes();
    bright = true;
    setBrightStyle(BrightStyle::NORMAL);
    // The focus flags are written through this hook, so a replacement has to do that bookkeeping
    // itself or call applyFocusChange.
    focusChangedHook = [this](Widget* losing, Widget* gaining) { applyFocusChange(losing, gaining); };
    nextFocusHook = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSizeFromVisualNode(true);
    return true;
}

void Widget::setEnabled(bool value)
{
    enabled = value;
    bright = value;
    if (value) {
        // Set directly because setBrightStyle returns early when the style is already NORMAL,
        // which would leave the disabled look in place.
        brightStyle = BrightStyle::NORMAL;
        showNormalState();
    } else {
        showDisabledState();
    }
}

// The listener exists exactly while the flag is set. The widget holds its own reference, so the
// pointer stays valid for the removal and is released only after it.
void Widget::setTouchEnabled(bool value)
{
    if (value == touchEnabled)
        return;
    touchEnabled = value;
    if (!value) {
        getEventDispatcher()->removeEventListener(touchListener);
        touchListener->release();
        touchListener = nullptr;
        return;
    }
    touchListener = EventListenerTouchOneByOne::create();
    touchListener->retain();
    touchListener->setConsumingTouches(true);
    touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    // Priority follows the scene graph, so a widget drawn in front is offered the touch before
    // those behind it.
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
}

// Follows the same ownership pattern as setTouchEnabled, with a separate listener.
void Widget::setMouseEnabled(bool value)
{
    if (value == mouseEnabled)
        return;
    mouseEnabled = value;
    if (!value) {
        getEventDispatcher()->removeEventListener(mouseListener);
        mouseListener->release();
        mouseListener = nullptr;
        return;
    }
    mouseListener = EventListenerMouse::create();
    mouseListener->retain();
    mouseListener->setConsumingEvents(true);
    mouseListener->onMouseDown = [this](EventMouse* event) { return onMouseDown(event); };
    mouseListener->onMouseUp = [this](EventMouse* event) { return onMouseUp(event); };
    mouseListener->onMouseMove = [this](EventMouse* event) { return onMouseMove(event); };
    mouseListener->onMouseScroll = [this](EventMouse* event) { return onMouseScroll(event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(mouseListener, this);
}

bool Widget::isConsumingTouches() const
{
    return touchListener && touchListener->isConsumingTouches();
}

void Widget::setFlippedX(bool flipped)
{
    // Read before the flag changes, because getScaleX uses the flag to undo the sign. With a scale
    // of 2, flipping stores -2 in the node while getScaleX still returns 2.
    const float scale = getScaleX();
    flippedX = flipped;
    setScaleX(scale);
}

void Widget::setFlippedY(bool flipped)
{
    const float scale = getScaleY();
    flippedY = flipped;
    setScaleY(scale);
}

void Widget::setScaleX(float scale)
{
    ProtectedNode::setScaleX(flippedX ? -scale : scale);
}

float Widget::getScaleX() const
{
    const float scale = ProtectedNode::getScaleX();
    return flippedX ? -scale : scale;
}

void Widget::setScaleY(float scale)
{
    ProtectedNode::setScaleY(flippedY ? -scale : scale);
}

float Widget::getScaleY() const
{
    const float scale = ProtectedNode::getScaleY();
    return flippedY ? -scale : scale;
}

void Widget::setScaleXY(float sx, float sy)
{
    setScaleX(sx);
    setScaleY(sy);
}

// Goes through the widget's own setters, so a flipped widget stays flipped on x and y; z has no
// flip.
void Widget::setScale(float scale)
{
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

Size Widget::parentSize() const
{
    const Node* parent = getParent();
    return parent ? parent->getContentSize() : Size();
}

// Keeps three values in step: the content size, the requested customSize and the share of the
// parent. An unchanged size returns before customSize is touched, so callers that need a certain
// customSize assign it afterwards.
void Widget::setContentSize(const Size& size)
{
    const Size& current = getContentSize();
    if (std::fabs(current.width - size.width) < kSizeTolerance &&
        std::fabs(current.height - size.height) < kSizeTolerance)
        return;
    ProtectedNode::setContentSize(size);
    customSize = size;
    // When the size follows the visual node, the request is remembered in customSize but the
    // node's size is what applies.
    if (sizeFromVisualNode)
        ProtectedNode::setContentSize(getVisualNodeSize());
    // Shares are tracked while running; before that, onEnter works them out. In a 200x100 parent a
    // customSize of 50x50 gives (0.25, 0.5).
    if (!usingLayoutComponent && isRunning()) {
        const Size parent = parentSize();
        sizePercent = Vec2(ratio(customSize.width, parent.width), ratio(customSize.height, parent.height));
    }
    onSizeChanged();
}

void Widget::setSizePercent(const Vec2& percent)
{
    // With a layout component in use, that component owns the percentages and the fields here are
    // left alone.
    if (usingLayoutComponent) {
        LayoutComponent* component = getOrCreateLayoutComponent(this);
        component->setUsingPercentContentSize(true);
        component->setPercentContentSize(percent);
        component->refreshLayout();
        return;
    }
    sizePercent = percent;
    Size size = customSize;
    if (isRunning()) {
        const Size parent = parentSize();
        size = Size(parent.width * percent.x, parent.height * percent.y);
    }
    setContentSize(sizeFromVisualNode ? getVisualNodeSize() : size);
    // Assigned again because setContentSize may have returned early, or have stored the visual
    // node's size instead.
    customSize = size;
}

void Widget::setPosition(const Vec2& p)
{
    // The share is recorded only under a running widget parent: at (100, 50) in a 400x200 parent
    // it is (0.25, 0.25). An empty parent gives (0, 0).
    if (!usingLayoutComponent && isRunning() && dynamic_cast<const Widget*>(getParent())) {
        const Size parent = parentSize();
        if (parent.width <= 0.0f || parent.height <= 0.0f)
            positionPercent = Vec2();
        else
            positionPercent = Vec2(p.x / parent.width, p.y / parent.height);
    }
    ProtectedNode::setPosition(p);
}

void Widget::setPositionNormalized(const Vec2& p)
{
    if (!usingLayoutComponent && isRunning() && dynamic_cast<const Widget*>(getParent())) {
        const Size parent = parentSize();
        // A normalized position is already a share of the parent, so it is stored without
        // dividing.
        positionPercent = (parent.width <= 0.0f || parent.height <= 0.0f) ? Vec2() : p;
    }
    ProtectedNode::setPositionNormalized(p);
}

// Fits the widget to a parent size. An absolute size stays and its share is recomputed; otherwise
// the share decides the size. When the parent grows from 200 to 300 wide, an absolute width of 100
// stays and its share drops from 0.5 to about 0.33, while a share of 0.5 gives a width of 150.
// Position follows the same rule with its own type.
void Widget::updateSizeAndPosition(const Size& parent)
{
    if (sizeType == SizeType::ABSOLUTE) {
        setContentSize(sizeFromVisualNode ? getVisualNodeSize() : customSize);
        sizePercent = Vec2(ratio(customSize.width, parent.width), ratio(customSize.height, parent.height));
    } else {
        const Size size(parent.width * sizePercent.x, parent.height * sizePercent.y);
        setContentSize(sizeFromVisualNode ? getVisualNodeSize() : size);
        customSize = size;
    }
    const bool parentEmpty = parent.width <= 0.0f || parent.height <= 0.0f;
    if (isUsingNormalizedPosition()) {
        Vec2 reference = getPositionNormalized();
        if (positionType == PositionType::ABSOLUTE)
            positionPercent = parentEmpty ? Vec2() : reference;
        else
            reference = positionPercent;
        setPositionNormalized(reference);
        return;
    }
    Vec2 reference = getPosition();
    if (positionType == PositionType::ABSOLUTE)
        positionPercent = parentEmpty ? Vec2() : Vec2(reference.x / parent.width, reference.y / parent.height);
    else
        reference = Vec2(positionPercent.x * parent.width, positionPercent.y * parent.height);
    setPosition(reference);
}

void Widget::onSizeChanged()
{
    if (usingLayoutComponent)
        return;
    // Loops over a retained copy, since updating a child can run code that changes the child list.
    // The recursion goes on through each child's setContentSize and ends where a size does not
    // change.
    for (Node* child : RetainedVector<Node>(getChildren())) {
        if (auto* widget = dynamic_cast<Widget*>(child))
            widget->updateSizeAndPosition(getContentSize());
    }
}

void Widget::onEnter()
{
    // Catches up with parent changes made while the widget was not running, when the setters do
    // not track shares.
    if (!usingLayoutComponent)
        updateSizeAndPosition(parentSize());
    ProtectedNode::onEnter();
}

void Widget::onExit()
{
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible())
        return;
    // Visual nodes are brought up to date just before they are drawn; a hidden widget skips the
    // work.
    layoutVisualNodes();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

void Widget::setSizeFromVisualNode(bool value)
{
    if (value == sizeFromVisualNode)
        return;
    // Set before the call below, because setContentSize reads the flag.
    sizeFromVisualNode = value;
    setContentSize(value ? getVisualNodeSize() : customSize);
}

// Tests the point in the widget's own space, against the rectangle from (0, 0) to its content
// size, so scale and rotation are taken into account.
bool Widget::hitTestWithCamera(const Vec2& point, Camera* camera, Vec3* hitPoint) const
{
    const Size& size = getContentSize();
    return Node::hitTestScreenPoint(point, camera, getTransformFromWorld(), Rect(0.0f, 0.0f, size.width, size.height),
                                    hitPoint);
}

// The search starts at the parent, so the node itself is never the result; ancestors that are not
// widgets are passed over, and a null node gives null.
Widget* Widget::findAncestorWidget(const Node* node)
{
    for (const Node* ancestor = node ? node->getParent() : nullptr; ancestor; ancestor = ancestor->getParent()) {
        if (auto* widget = dynamic_cast<const Widget*>(ancestor))
            return const_cast<Widget*>(widget);
    }
    return nullptr;
}

bool Widget::areAncestorsEnabled(const Widget* widget)
{
    for (const Widget* ancestor = findAncestorWidget(widget); ancestor; ancestor = findAncestorWidget(ancestor)) {
        if (!ancestor->isEnabled())
            return false;
    }
    return true;
}

// Unlike the enabled check, this one includes the node it is given. A null node counts as visible,
// so a widget without a parent passes.
bool Widget::areAncestorsVisible(const Node* node)
{
    for (const Node* ancestor = node; ancestor; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible())
            return false;
    }
    return true;
}

// Decides whether a touch or mouse event belongs to this widget. The state checks come first, and
// the clipping walk runs only for a point inside the widget.
bool Widget::acceptsPoint(const Vec2& point)
{
    if (!isVisible() || !enabled)
        return false;
    if (const Widget* ancestor = findAncestorWidget(this)) {
        // areAncestorsEnabled starts above the widget it receives, so the nearest ancestor is
        // checked on its own.
        if (!ancestor->isEnabled() || !areAncestorsEnabled(ancestor))
            return false;
    }
    if (!areAncestorsVisible(getParent()))
        return false;
    return hitTestWithCamera(point, Camera::getVisitingCamera(), nullptr) && isInsideClippingAncestors(point);
}

bool Widget::isInsideClippingAncestors(const Vec2& point)
{
    // Also records, as a side effect, whether a clipping layout was met on the way up. The walk
    // ends at the first one that excludes the point.
    affectedByClipping = false;
    for (Node* node = getParent(); node; node = node->getParent()) {
        auto* layout = dynamic_cast<Layout*>(node);
        if (!layout || !layout->isClippingEnabled())
            continue;
        affectedByClipping = true;
        // When no camera is visiting, the one remembered from the start of the touch takes its
        // place.
        Camera* camera = Camera::getVisitingCamera() ? Camera::getVisitingCamera() : hitCamera;
        if (!layout->hitTestWithCamera(point, camera, nullptr))
            return false;
    }
    return true;
}

void Widget::setBrightStyle(BrightStyle style)
{
    if (style == brightStyle)
        return;
    brightStyle = style;
    if (style == BrightStyle::NORMAL)
        showNormalState();
    else if (style == BrightStyle::HIGHLIGHT)
        showPressedState();
}

void Widget::setHighlighted(bool value)
{
    // Lets onTouchMoved call this for every move without redrawing an unchanged state.
    if (value == highlighted)
        return;
    highlighted = value;
    showHighlightChange(value);
}

void Widget::showHighlightChange(bool pressed)
{
    // A widget that is not bright keeps its disabled look, whether pressed or not.
    if (!bright) {
        showDisabledState();
        return;
    }
    setBrightStyle(pressed ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
}

void Widget::clearHighlight()
{
    highlighted = false;
    showHighlightChange(false);
}

bool Widget::onTouchBegan(Touch* touch, Event*)
{
    hit = false;
    touchBeganPosition = touch->getLocation();
    if (acceptsPoint(touchBeganPosition)) {
        // Remembered for the moves that follow, which are tested with the camera the touch began
        // under.
        hitCamera = Camera::getVisitingCamera();
        hit = true;
    }
    if (!hit)
        return false;
    highlighted = true;
    showHighlightChange(true);
    if (forwardTouches)
        forwardTouchToParent(TouchEventType::BEGAN, this, touch);
    // The callback may drop the last outside reference to the widget, so it is held until the
    // method is done.
    KeepAlive alive(this);
    if (touchCallback)
        touchCallback(this, TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*)
{
    touchMovePosition = touch->getLocation();
    // The highlight follows the finger, and onTouchEnded reads it to choose between a click and a
    // cancel. Only the widget's own rectangle counts here; clipping is not asked again.
    setHighlighted(hitTestWithCamera(touchMovePosition, hitCamera, nullptr));
    if (forwardTouches)
        forwardTouchToParent(TouchEventType::MOVED, this, touch);
    KeepAlive alive(this);
    if (touchCallback)
        touchCallback(this, TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*)
{
    touchEndPosition = touch->getLocation();
    if (forwardTouches)
        forwardTouchToParent(TouchEventType::ENDED, this, touch);
    // Still highlighted means the last test found the finger inside. The highlight is cleared
    // before the callbacks, so they see the widget at rest.
    if (highlighted) {
        clearHighlight();
        notifyTouchEnded();
    } else {
        notifyTouchCanceled();
    }
}

// Ends the touch without a click or a focus change, even if the finger is inside.
void Widget::onTouchCancelled(Touch* touch, Event*)
{
    if (forwardTouches)
        forwardTouchToParent(TouchEventType::CANCELED, this, touch);
    if (highlighted)
        clearHighlight();
    notifyTouchCanceled();
}

bool Widget::hitTestMouseEvent(EventMouse* event)
{
    mouseHit = acceptsPoint(event->getLocation());
    return mouseHit;
}

// Focus moves first, then the touch callback runs and the click callback last, so both callbacks
// already see the new focus. One guard covers all three steps.
void Widget::notifyTouchEnded()
{
    KeepAlive alive(this);
    if (focusEnabled && focusedWidget != this)
        notifyFocusChange(focusedWidget, this);
    if (touchCallback)
        touchCallback(this, TouchEventType::ENDED);
    if (clickCallback)
        clickCallback(this);
}

void Widget::notifyTouchCanceled()
{
    KeepAlive alive(this);
    if (touchCallback)
        touchCallback(this, TouchEventType::CANCELED);
}

// Passes the touch up through an unbroken chain of widget parents and stops at the first parent
// that is not a widget. The sender stays the widget that was touched, and each parent borrows its
// hit camera just for the length of the call.
void Widget::forwardTouchToParent(TouchEventType phase, Widget* sender, Touch* touch)
{
    auto* parent = dynamic_cast<Widget*>(getParent());
    if (!parent)
        return;
    parent->hitCamera = hitCamera;
    parent->forwardTouchToParent(phase, sender, touch);
    parent->hitCamera = nullptr;
}

void Widget::dispatchEventCallback(Object* sender, int32_t code)
{
    if (eventCallback)
        eventCallback(sender, code);
}

void Widget::notifyFocusChange(Widget* losing, Widget* gaining)
{
    // A widget named as losing the focus without having it is replaced by the real holder, so the
    // right one is told.
    if (losing && !losing->isFocused())
        losing = focusedWidget;
    if (gaining == losing)
        return;
    // Both hooks get the same pair, the gaining widget's first. With the default hooks
    // applyFocusChange therefore runs twice, and the second run changes nothing.
    if (gaining && gaining->focusChangedHook)
        gaining->focusChangedHook(losing, gaining);
    if (losing && losing->focusChangedHook)
        losing->focusChangedHook(losing, gaining);
    // Sent after the hooks, so listeners see the finished change. The event lives on the stack, so
    // they must not keep its address.
    EventFocus event(losing, gaining);
    getEventDispatcher()->dispatchEvent(&event);
}

void Widget::applyFocusChange(Widget* losing, Widget* gaining)
{
    if (losing) {
        losing->focused = false;
        // On the second run for the same change the pointer already names the gaining widget, and
        // this check keeps it from being cleared.
        if (focusedWidget == losing)
            focusedWidget = nullptr;
    }
    if (gaining) {
        gaining->focused = true;
        focusedWidget = gaining;
    }
}

// Looks for the next widget in a fixed order: this widget's hook, then a parent layout, then the
// current widget itself if it is a layout. When none applies, current is returned and the focus
// stays where it is.
Widget* Widget::findFocusTarget(FocusDirection direction, Widget* current)
{
    // The hook is asked once: it may have side effects of its own.
    if (nextFocusHook) {
        if (Widget* next = nextFocusHook(direction)) {
            notifyFocusChange(this, next);
            return next;
        }
    }
    auto* currentLayout = dynamic_cast<Layout*>(current);
    if (!focused && !currentLayout)
        return current;
    if (auto* parentLayout = dynamic_cast<Layout*>(getParent()))
        return parentLayout->findFocusTarget(direction, current);
    if (currentLayout)
        return currentLayout->findFocusTarget(direction, current);
    return current;
}

// The four edges come from the bounding box, so they are in the parent's coordinates and include
// scale and rotation.
float Widget::getLeftEdge() const
{
    return getBoundingBox().getMinX();
}

float Widget::getBottomEdge() const
{
    return getBoundingBox().getMinY();
}

float Widget::getRightEdge() const
{
    return getBoundingBox().getMaxX();
}

float Widget::getTopEdge() const
{
    return getBoundingBox().getMaxY();
}

void Widget::setLayoutParameter(LayoutParameter* parameter)
{
    if (!parameter)
        return;
    // Retained before the old one is released: setting the same object again would otherwise free
    // it in between.
    parameter->retain();
    const auto kind = int32_t(parameter->getKind());
    if (const auto found = layoutParameters.find(kind); found != layoutParameters.end()) {
        found->second->release();
        layoutParameters.erase(found);
    }
    layoutParameters[kind] = parameter;
    // One parameter is kept per kind, and getLayoutParameter returns the kind set last.
    layoutParameterKind = parameter->getKind();
}

LayoutParameter* Widget::getLayoutParameter() const
{
    return getLayoutParameterOfKind(layoutParameterKind);
}

LayoutParameter* Widget::getLayoutParameterOfKind(LayoutParameter::Kind kind) const
{
    const auto found = layoutParameters.find(int32_t(kind));
    return found == layoutParameters.end() ? nullptr : found->second;
}

void Widget::refreshColorAndOpacity()
{
    setColor(getColor());
    setOpacity(getOpacity());
}

LayoutComponent* Widget::getOrCreateLayoutComponent(Node* node)
{
    if (auto* existing = dynamic_cast<LayoutComponent*>(node->getComponent(LayoutComponent::COMPONENT_NAME)))
        return existing;
    LayoutComponent* component = LayoutComponent::create();
    node->addComponent(component);
    return component;
}

Widget* Widget::clone()
{
    // A null instance ends the clone with null, and cloneChildWidgets then leaves that child out.
    Widget* copy = newInstanceForClone();
    if (!copy)
        return nullptr;
    copy->copyWidgetProperties(this);
    copy->cloneChildWidgets(this);
    return copy;
}

void Widget::cloneChildWidgets(Widget* model)
{
    for (Node* child : RetainedVector<Node>(model->getChildren())) {
        // Only widget children are cloned; plain nodes among them are not carried over.
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget)
            continue;
        if (Widget* copy = widget->clone())
            addChild(copy);
    }
}

void Widget::copyWidgetProperties(Widget* model)
{
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    // Copied after setEnabled, which overwrites bright with the enabled flag; the two can differ
    // in the model.
    bright = model->bright;
    if (bright) {
        brightStyle = BrightStyle::NORMAL;
        showNormalState();
    } else {
        showDisabledState();
    }
    setTouchEnabled(model->isTouchEnabled());
    setMouseEnabled(model->isMouseEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    // Written directly rather than through its setter, so the copy is not resized before its size
    // is set below.
    sizeFromVisualNode = model->sizeFromVisualNode;
    setContentSize(model->getContentSize());
    // Has to follow setContentSize, which stores its own argument in customSize.
    customSize = model->customSize;
    sizeType = model->sizeType;
    sizePercent = model->sizePercent;
    positionType = model->positionType;
    positionPercent = model->positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    // getScaleX returns the scale without the flip, so the mirroring is applied once, by
    // setFlippedX below: a flipped model with scale 2 gives 2 here and -2 in the node afterwards.
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    setColorInheritedByChildren(model->isColorInheritedByChildren());
    setOpacityInheritedByChildren(model->isOpacityInheritedByChildren());
    touchCallback = model->touchCallback;
    clickCallback = model->clickCallback;
    focused = model->focused;
    focusEnabled = model->focusEnabled;
    forwardTouches = model->forwardTouches;
    copySubclassProperties(model);
    // Parameters are cloned, not shared, so changing one on the copy leaves the model's alone.
    for (const auto& [kind, parameter] : model->layoutParameters)
        setLayoutParameter(parameter->clone());
}

}
