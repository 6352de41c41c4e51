/*
 * Declares a view that shows part of a larger container, together with the state of the drag or
 * timed scroll that moves it. Public calls choose a destination, touch and wheel overrides supply
 * steps, and the protected virtual methods are the points where a subclass can change how steps,
 * presses and edges are treated. The pressed, scrolling and autoScrolling flags are shared by
 * these paths, and the autoScroll fields have meaning only after startAutoScroll has filled them.
 * An instance has to come from create(), since the constructor alone makes no container.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/layouts/Layout.h"

namespace ax::ui {

class ScrollViewBar;

// A window onto a larger inner container that moves when the user drags, flicks or turns the wheel,
// or when code jumps or scrolls it. The container stays inside the view's edges, or overshoots and
// springs back with bouncing on; a flick carries on with a quintic ease-out; thin bars show where the
// view is. Children added to the view go into the container.
class ScrollView : public Layout {
public:
    // BOTH is the sum of VERTICAL and HORIZONTAL, but the code compares whole values and tests no
    // bits, so a check for one axis must allow for BOTH as well.
    enum class Direction : int32_t { NONE = 0, VERTICAL = 1, HORIZONTAL = 2, BOTH = 3 };
    // The values also go out as plain integers through dispatchEventCallback, so renumbering an
    // entry changes what those listeners receive.
    enum class EventType : int32_t {
        SCROLL_TO_TOP = 0,
        SCROLL_TO_BOTTOM = 1,
        SCROLL_TO_LEFT = 2,
        SCROLL_TO_RIGHT = 3,
        SCROLLING = 4,
        BOUNCE_TOP = 5,
        BOUNCE_BOTTOM = 6,
        BOUNCE_LEFT = 7,
        BOUNCE_RIGHT = 8,
        CONTAINER_MOVED = 9,
        SCROLLING_BEGAN = 10,
        SCROLLING_ENDED = 11,
        AUTOSCROLL_ENDED = 12,
    };
    using ScrollCallback = std::function<void(Object*, EventType)>;

    static ScrollView* create();

    ~ScrollView() override;

    std::string getDescription() const override { return "ScrollView"; }
    bool init() override;

    virtual void setDirection(Direction value);
    Direction getDirection() const { return direction; }
    virtual void stopScroll();
    virtual void stopAutoScroll();
    virtual void stopAllScrolling();

    virtual void scrollToBottom(float seconds, bool eased);
    virtual void scrollToTop(float seconds, bool eased);
    virtual void scrollToLeft(float seconds, bool eased);
    virtual void scrollToRight(float seconds, bool eased);
    virtual void scrollToTopLeft(float seconds, bool eased);
    virtual void scrollToTopRight(float seconds, bool eased);
    virtual void scrollToBottomLeft(float seconds, bool eased);
    virtual void scrollToBottomRight(float seconds, bool eased);
    virtual void scrollToPercentVertical(float percent, float seconds, bool eased);
    virtual void scrollToPercentHorizontal(float percent, float seconds, bool eased);
    virtual void scrollToPercentBoth(const Vec2& percent, float seconds, bool eased);
    virtual void jumpToBottom();
    virtual void jumpToTop();
    virtual void jumpToLeft();
    virtual void jumpToRight();
    virtual void jumpToTopLeft();
    virtual void jumpToTopRight();
    virtual void jumpToBottomLeft();
    virtual void jumpToBottomRight();
    virtual void jumpToPercentVertical(float percent);
    virtual void jumpToPercentHorizontal(float percent);
    virtual void jumpToPercentBoth(const Vec2& percent);

    virtual void setScrollCallback(ScrollCallback callback) { scrollCallback = std::move(callback); }

    Layout* getInnerContainer() const { return innerContainer; }
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    const Vec2& getInnerContainerPosition() const;
    // Goes straight to setContainerPosition, so the value is neither limited to the view's edges
    // nor filtered by direction.
    void setInnerContainerPosition(const Vec2& position) { setContainerPosition(position); }

    void setBounceEnabled(bool enabled) { bounceEnabled = enabled; }
    bool isBounceEnabled() const { return bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return inertiaScrollEnabled; }
    void setScrollBarEnabled(bool enabled);
    bool isScrollBarEnabled() const { return scrollBarEnabled; }
    ScrollViewBar* getVerticalScrollBar() const { return verticalScrollBar; }
    ScrollViewBar* getHorizontalScrollBar() const { return horizontalScrollBar; }
    bool isScrolling() const { return scrolling; }
    bool isAutoScrolling() const { return autoScrolling; }
    float getMagneticScrollDuration() const { return magneticScrollDuration; }

    // Children go into the inner container.
    void addChildWithName(Node* child, int32_t z, std::string_view name) override;
    void addChildWithTag(Node* child, int32_t z, int32_t tag) override;
    void addChildWithZOrder(Node* child, int32_t z) override;
    void addChild(Node* child) override;
    Node* getChildByTag(int32_t tag) const override;
    Node* getChildByName(std::string_view name) const override;
    RetainedVector<Node>& getChildren() override;
    const RetainedVector<Node>& getChildren() const override;
    uint64_t getChildrenCount() const override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    // The view has nothing to arrange itself: added children and the layout type both go to the
    // container, so only the dirty flag is cleared.
    void doLayout() override { clearLayoutDirty(); }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    bool onMouseScroll(EventMouse* event) override;
    Widget* findFocusTarget(FocusDirection direction, Widget* current) override;
    void forwardTouchToParent(TouchEventType phase, Widget* sender, Touch* touch) override;

protected:
    ScrollView() = default;

    void onSizeChanged() override;
    void createVisualNodes() override;
    Widget* newInstanceForClone() override { return ScrollView::create(); }
    void copySubclassProperties(Widget* model) override;

    virtual void createScrollBars();
    virtual void removeScrollBars();
    // Gives the move that would bring the container back inside once the addition is applied, or
    // (0, 0) when it fits. Drags, bounces and auto-scrolls ask here, so an override changes where
    // the content may rest.
    virtual Vec2 getOutOfBoundaryAmount(const Vec2& addition);
    virtual void moveContainer(const Vec2& delta, bool mayBounceBack);
    virtual void startFlingScroll(const Vec2& delta, const Vec2& velocity);
    virtual void scrollByDelta(const Vec2& delta);
    virtual void handlePress(Touch* touch);
    virtual void handleMove(Touch* touch);
    virtual void handleRelease(Touch* touch);
    // How close to 1 the fraction must come for an auto-scroll to finish and snap to its target. A
    // larger value ends it sooner: 0.01 with easing stops at about 60 per cent of the time, since
    // 0.4 ^ 5 is about 0.01.
    virtual float getAutoScrollEndTolerance() const { return 1.1920929e-7f; }
    // Milliseconds of a monotonic clock; tests stand in their own.
    virtual int64_t currentMilliseconds() const;

    void startAutoScroll(const Vec2& delta, float seconds, bool eased);
    void autoScrollTo(const Vec2& destination, float seconds, bool eased);
    void jumpTo(const Vec2& destination);
    bool bounceBackIfNeeded();
    void setContainerPosition(const Vec2& position);
    void dispatchScrollEvent(EventType type);
    // Needed after a change to the container or the edges that bypasses setContainerPosition;
    // otherwise getOutOfBoundaryAmount keeps returning the old amount.
    void markOutOfBoundaryDirty() { outOfBoundaryAmountDirty = true; }
    Vec2 computeOutOfBoundaryAmount(const Vec2& addition, float left, float right, float top, float bottom);
    Vec2 getOutOfBoundaryCache() const { return outOfBoundaryAmount; }
    bool isOutOfBoundaryCacheClean() const { return !outOfBoundaryAmountDirty; }
    void fillOutOfBoundaryCache(const Vec2& amount);

private:
    enum class Target { BOTTOM, TOP, LEFT, RIGHT, TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT };

    // False for a corner on a view that does not scroll both ways.
    bool destinationOf(Target target, Vec2& destination) const;
    Vec2 percentDestination(float horizontal, float vertical) const;
    void scrollToTarget(Target target, float seconds, bool eased);
    void jumpToTarget(Target target);
    Vec2 axisFiltered(const Vec2& delta) const;
    bool touchPointsInView(Touch* touch, Vec2& current, Vec2& previous) const;
    void recordMove(const Vec2& delta);
    void updateAutoScroll(float dt);
    void forEachScrollBar(const std::function<void(ScrollViewBar*)>& action) const;

    // Set in createVisualNodes and used without null checks, so the forwarding methods must not be
    // called before then.
    Layout* innerContainer = nullptr;
    Direction direction = Direction::VERTICAL;
    // The view's edges in its own coordinates, with y pointing up. onSizeChanged moves the top and
    // right ones and leaves the other two alone.
    float topBoundary = 0.0f;
    float bottomBoundary = 0.0f;
    float leftBoundary = 0.0f;
    float rightBoundary = 0.0f;
    // True from handlePress until a release or stopScroll. A press alone does not set scrolling,
    // which waits for the first nonzero step.
    bool pressed = false;
    float childFocusCancelOffsetInInch = 0.04375f;
    // Kept in step with touchMoveTimeDeltas: entry i there is the seconds spent on entry i here,
    // and recordMove keeps at most the last five.
    std::vector<Vec2> touchMoveDisplacements;
    std::vector<float> touchMoveTimeDeltas;
    int64_t touchMovePreviousTimestamp = 0;
    // Seconds; a fling starts only if the recorded moves took less time than this in total.
    float flickTimeLimit = 0.5f;
    bool scrolling = false;
    bool autoScrolling = false;
    bool autoScrollAttenuate = true;
    Vec2 autoScrollStartPosition;
    Vec2 autoScrollTargetDelta;
    float autoScrollTotalTime = 0.0f;
    float autoScrollAccumulatedTime = 0.0f;
    // Remembers whether the scroll was already outside, so that updateAutoScroll can tell a fresh
    // crossing, which starts braking, from a bounce that began outside.
    bool autoScrollCurrentlyOutOfBoundary = false;
    bool autoScrollBraking = false;
    Vec2 autoScrollBrakingStartPosition;
    bool inertiaScrollEnabled = true;
    bool bounceEnabled = false;
    Vec2 outOfBoundaryAmount;
    bool outOfBoundaryAmountDirty = true;
    bool scrollBarEnabled = true;
    // Null while bars are disabled or the direction does not call for this one, so code using
    // either pointer has to check it first.
    ScrollViewBar* verticalScrollBar = nullptr;
    ScrollViewBar* horizontalScrollBar = nullptr;
    ScrollCallback scrollCallback;
    float magneticScrollDuration = 1.0f;
};

}
