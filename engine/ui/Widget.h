/*
 * Gives user-interface controls one common set of state, input handlers and overridable hooks. The
 * setters written inline here only store a value, so changing a size mode, a percent, the bright
 * flag or the focus flag through them resizes, redraws and notifies nothing by itself. Mouse
 * handlers, size reports, appearance hooks and cloning hooks come with neutral defaults, which a
 * subclass replaces where its looks or shape differ from a plain rectangle. One static focus
 * pointer is shared by the widgets, while each widget keeps its own focus flag, hooks, callbacks
 * and layout parameters.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "base/math/Size.h"
#include "base/math/Vec2.h"
#include "ui/layouts/LayoutParameter.h"
#include "ui/ProtectedNode.h"

namespace ax {
class Camera;
class Event;
class EventListenerMouse;
class EventListenerTouchOneByOne;
class EventMouse;
class Touch;
}

namespace ax::ui {

class LayoutComponent;

// What a layout manager asks of the widgets it places.
class LayoutParameterProtocol {
public:
    // Virtual so that deleting an object through this interface also runs the destructor of the
    // widget behind it.
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

// Base of the user-interface widgets: touched, clicked, hovered, highlighted, enabled, flipped,
// focused and navigated by direction, sized and placed in points or in percent of the parent, and
// cloned with its child widgets. Subclasses add their looks as protected children through the hooks.
class Widget : public ProtectedNode, public LayoutParameterProtocol {
public:
    enum class FocusDirection : int32_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
    enum class PositionType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class SizeType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class TouchEventType : int32_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    enum class TextureResType : int32_t { LOCAL_FILE = 0, SPRITE_FRAME = 1 };
    // NONE is -1, outside the two visible styles, and is the initial value: a new widget counts as
    // neither NORMAL nor HIGHLIGHT until a style is set.
    enum class BrightStyle : int32_t { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };

    using TouchCallback = std::function<void(Object*, TouchEventType)>;
    using ClickCallback = std::function<void(Object*)>;
    using EventCallback = std::function<void(Object*, int32_t)>;
    using FocusChangedHook = std::function<void(Widget*, Widget*)>;
    using NextFocusHook = std::function<Widget*(FocusDirection)>;

    static Widget* create();
    // Hands out the shared pointer as it is, without taking a reference; a caller that keeps it
    // beyond the current call must retain it.
    static Widget* getFocusedWidget() { return focusedWidget; }

    ~Widget() override;

    std::string getDescription() const override { return "Widget"; }
    bool init() override;

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    // Only the flag changes here. None of the show...State hooks runs, so this differs from
    // setBrightStyle, which works on the separate brightStyle field.
    void setBright(bool value) { bright = value; }
    bool isBright() const { return bright; }
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled; }
    virtual void setMouseEnabled(bool enabled);
    bool isMouseEnabled() const { return mouseEnabled; }
    // One slot per widget: a new callback replaces the earlier one, and an empty function clears
    // it. The code is a plain int32_t, not a TouchEventType, so the receiver must know which set
    // of codes the sender uses.
    virtual void setEventCallback(EventCallback callback) { eventCallback = std::move(callback); }
    const EventCallback& getEventCallback() const { return eventCallback; }
    void setTouchCallback(TouchCallback callback) { touchCallback = std::move(callback); }
    void setClickCallback(ClickCallback callback) { clickCallback = std::move(callback); }

    // Flipping shares the sign of the stored scale with the scale methods below: at a scale of 2 a
    // flipped axis stores -2, yet getScaleX still reports 2. Code that reads the stored scale
    // directly has to allow for that sign.
    virtual void setFlippedX(bool flipped);
    virtual bool isFlippedX() const { return flippedX; }
    virtual void setFlippedY(bool flipped);
    virtual bool isFlippedY() const { return flippedY; }

    virtual void setSizePercent(const Vec2& percent);
    const Vec2& getSizePercent() const { return sizePercent; }
    // Records the mode without touching the content size, customSize or sizePercent, so the widget
    // keeps its present size at this call.
    void setSizeType(SizeType type) { sizeType = type; }
    SizeType getSizeType() const { return sizeType; }
    // Stores the percent only. It leaves positionType alone, so a widget still in ABSOLUTE mode
    // does not become percent-placed by this call.
    void setPositionPercent(const Vec2& percent) { positionPercent = percent; }
    const Vec2& getPositionPercent() const { return positionPercent; }
    void setPositionType(PositionType type) { positionType = type; }
    PositionType getPositionType() const { return positionType; }
    const Size& getCustomSize() const { return customSize; }
    // The size reported for layout is the content size unless a subclass overrides this, for
    // instance to report a different extent from the one it draws.
    virtual Size getLayoutSize() const { return getContentSize(); }

    virtual bool hitTestWithCamera(const Vec2& point, Camera* camera, Vec3* hitPoint) const;
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // The four mouse handlers share one default: the return value is just the result of
    // hitTestMouseEvent. A subclass that overrides one of them and still wants the hit test must
    // call it itself.
    virtual bool onMouseUp(EventMouse* event) { return hitTestMouseEvent(event); }
    virtual bool onMouseDown(EventMouse* event) { return hitTestMouseEvent(event); }
    virtual bool onMouseMove(EventMouse* event) { return hitTestMouseEvent(event); }
    virtual bool onMouseScroll(EventMouse* event) { return hitTestMouseEvent(event); }

    virtual void setSizeFromVisualNode(bool value);
    bool isSizeFromVisualNode() const { return sizeFromVisualNode; }
    // By default the widget is its own visual node. A subclass that draws through a protected
    // child should override this together with getVisualNodeSize, so that the node and the size
    // describe the same thing.
    virtual Node* getVisualNode() { return this; }
    virtual Size getVisualNodeSize() const { return getContentSize(); }

    virtual Widget* findFocusTarget(FocusDirection direction, Widget* current);
    virtual void forwardTouchToParent(TouchEventType phase, Widget* sender, Touch* touch);
    // Forwarding starts switched on, so a widget whose touches should stay with it has to turn
    // this off.
    void setForwardTouchesToParent(bool value) { forwardTouches = value; }
    bool isForwardingTouchesToParent() const { return forwardTouches; }

    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return brightStyle; }
    void setHighlighted(bool value);
    bool isHighlighted() const { return highlighted; }
    // Sets this widget's own flag and nothing else: focusedWidget stays as it was and no
    // focus-changed hook runs. Used alone, it can leave the flag and getFocusedWidget in
    // disagreement.
    void setFocused(bool value) { focused = value; }
    bool isFocused() const { return focused; }
    void setFocusEnabled(bool value) { focusEnabled = value; }
    bool isFocusEnabled() const { return focusEnabled; }
    bool isConsumingTouches() const;
    // Returns the stored flag and does no clipping test of its own; isInsideClippingAncestors is
    // the call that takes a point.
    bool isAffectedByClipping() const { return affectedByClipping; }
    const Vec2& getTouchBeganPosition() const { return touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return touchEndPosition; }
    Camera* getHitCamera() const { return hitCamera; }
    // Holds a single hook, so setting another one drops the previous hook, and an empty function
    // removes it.
    void setFocusChangedHook(FocusChangedHook hook) { focusChangedHook = std::move(hook); }
    void setNextFocusHook(NextFocusHook hook) { nextFocusHook = std::move(hook); }

    float getLeftEdge() const;
    float getBottomEdge() const;
    float getRightEdge() const;
    float getTopEdge() const;

    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const override;
    LayoutParameter* getLayoutParameterOfKind(LayoutParameter::Kind kind) const;

    void refreshColorAndOpacity();
    void updateSizeAndPosition(const Size& parentSize);
    static LayoutComponent* getOrCreateLayoutComponent(Node* node);
    void setUsingLayoutComponent(bool value) { usingLayoutComponent = value; }

    // Runs the focus-changed hooks of both widgets and tells the listeners of focus events.
    void notifyFocusChange(Widget* losing, Widget* gaining);
    void applyFocusChange(Widget* losing, Widget* gaining);

    Widget* clone();
    static Widget* findAncestorWidget(const Node* node);

    // Flip-aware: the stored scale is negated on a flipped axis, callers keep reading their own value.
    void setScaleX(float scale) override;
    float getScaleX() const override;
    void setScaleY(float scale) override;
    float getScaleY() const override;
    void setScaleXY(float sx, float sy) override;
    void setScale(float scale) override;
    // Reports the x axis alone. After setScaleXY(2, 3) it gives 2, so code that needs both axes
    // must ask for each one.
    float getScale() const override { return getScaleX(); }
    void setPosition(const Vec2& p) override;
    void setPositionNormalized(const Vec2& p) override;
    void setContentSize(const Size& size) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    // Protected, so outside code obtains widgets from create() while subclasses can still derive
    // from this class.
    Widget();

    virtual void onSizeChanged();
    // This hook and the state hooks after it do nothing here, because a plain Widget has no looks
    // of its own. An override need not call the base version.
    virtual void createVisualNodes() {}
    virtual void showNormalState() {}
    virtual void showPressedState() {}
    virtual void showDisabledState() {}
    virtual bool hitTestMouseEvent(EventMouse* event);
    virtual void notifyTouchEnded();
    virtual void notifyTouchCanceled();
    virtual void layoutVisualNodes() {}
    // A subclass must override this to return its own type; otherwise its clone would start out as
    // a plain Widget, and copySubclassProperties would run on that plain object instead of on the
    // subclass.
    virtual Widget* newInstanceForClone() { return Widget::create(); }
    // Receives the model as a Widget pointer, so an override has to cast it to its own type before
    // reading subclass fields, and should cope with a model of another type.
    virtual void copySubclassProperties(Widget* /*model*/) {}
    virtual void cloneChildWidgets(Widget* model);
    void copyWidgetProperties(Widget* model);

    void dispatchEventCallback(Object* sender, int32_t code);
    bool isUsingLayoutComponent() const { return usingLayoutComponent; }
    bool isInsideClippingAncestors(const Vec2& point);
    Size parentSize() const;

    Vec2 touchBeganPosition;
    Vec2 touchMovePosition;
    Vec2 touchEndPosition;
    // A raw pointer that holds no reference to the camera. It is null at first, so users of
    // getHitCamera must check it.
    Camera* hitCamera = nullptr;
    bool hit = false;

private:
    bool acceptsPoint(const Vec2& point);
    static bool areAncestorsEnabled(const Widget* widget);
    static bool areAncestorsVisible(const Node* node);
    void showHighlightChange(bool pressed);
    void clearHighlight();

    // Static, hence one value for the whole process rather than one per scene or window.
    static Widget* focusedWidget;

    FocusChangedHook focusChangedHook;
    NextFocusHook nextFocusHook;
    bool usingLayoutComponent = false;
    bool enabled = true;
    bool bright = true;
    // Touch and mouse input both start switched off although enabled starts true, so a new widget
    // needs setTouchEnabled or setMouseEnabled before it asks for input.
    bool touchEnabled = false;
    bool mouseEnabled = false;
    bool highlighted = false;
    bool affectedByClipping = false;
    bool sizeFromVisualNode = false;
    bool forwardTouches = true;
    BrightStyle brightStyle = BrightStyle::NONE;
    SizeType sizeType = SizeType::ABSOLUTE;
    PositionType positionType = PositionType::ABSOLUTE;
    Size customSize;
    Vec2 sizePercent;
    Vec2 positionPercent;
    EventListenerTouchOneByOne* touchListener = nullptr;
    bool mouseHit = false;
    EventListenerMouse* mouseListener = nullptr;
    bool flippedX = false;
    bool flippedY = false;
    // The map stores raw pointers, so erasing or overwriting an entry releases nothing by itself;
    // code that changes it must balance the reference counts explicitly.
    std::map<int32_t, LayoutParameter*> layoutParameters;
    LayoutParameter::Kind layoutParameterKind = LayoutParameter::Kind::NONE;
    bool focused = false;
    bool focusEnabled = true;
    TouchCallback touchCallback;
    ClickCallback clickCallback;
    EventCallback eventCallback;
};

}
