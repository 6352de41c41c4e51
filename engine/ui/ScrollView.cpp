/*
 * Turns touches, wheel steps and scroll or jump calls into moves of one inner container, and
 * reports progress through dispatchScrollEvent. Touch input runs through handlePress, handleMove
 * and handleRelease to scrollByDelta, while timed scrolls are set up by startAutoScroll and
 * advanced by update; both routes end in moveContainer, which places the container and tells the
 * bars. How far the container has left the view's edges comes from getOutOfBoundaryAmount, whose
 * cached result has to be marked dirty when the container or the edges move. A new press cancels a
 * timed scroll, and a release starts either a bounce back or a fling, not both.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/Director.h"
#include "base/actions/Easing.h"
#include "base/events/EventMouse.h"
#include "base/KeepAlive.h"
#include "base/ObjectFactory.h"
#include "base/events/Touch.h"
#include "base/Utils.h"
#include "platform/RenderView.h"
#include "ui/ScrollViewBar.h"
#include "ui/fonts/SystemFont.h"

namespace ax::ui {

namespace {
const ObjectFactory::TypeRecord scrollViewTypeRecord("ScrollView",
                                                     [] { return static_cast<Object*>(ScrollView::create()); });

// Float arithmetic may not land exactly on an edge, so a remainder up to this size counts as
// inside. Without it a bounce that stops 0.00005 short would start another full second of
// bouncing.
constexpr float kOutOfBoundaryTolerance = 0.0001f;
constexpr float kBounceBackSeconds = 1.0f;
constexpr float kWheelStep = 20.0f;
constexpr float kFlingDistanceFactor = 0.7f;
constexpr size_t kRecordedMoves = 5;
constexpr int32_t kContainerZOrder = 1;
constexpr int32_t kContainerTag = 1;
constexpr int32_t kScrollBarZOrder = 2;

bool outOfBoundary(const Vec2& amount)
{
    return std::fabs(amount.x) > kOutOfBoundaryTolerance || std::fabs(amount.y) > kOutOfBoundaryTolerance;
}

}

ScrollView* ScrollView::create()
{
    auto* view = new ScrollView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

ScrollView::~ScrollView() = default;

bool ScrollView::init()
{
    // Layout::init() has to come first: the lines below use innerContainer, which is null until
    // createVisualNodes has run.
    if (!Layout::init())
        return false;
    setTouchEnabled(true);
    setMouseEnabled(true);
    setForwardTouchesToParent(false);
    setClippingEnabled(true);
    innerContainer->setTouchEnabled(false);
    if (scrollBarEnabled)
        createScrollBars();
    return true;
}

void ScrollView::createVisualNodes()
{
    Layout::createVisualNodes();
    innerContainer = Layout::create();
    innerContainer->setColor(Color3B::WHITE);
    innerContainer->setOpacity(255);
    innerContainer->setColorInheritedByChildren(true);
    innerContainer->setOpacityInheritedByChildren(true);
    // Added as a protected child because the public add methods are overridden here to forward
    // into innerContainer, which would mean adding the container to itself.
    addProtectedChildWithTag(innerContainer, kContainerZOrder, kContainerTag);
}

// ---- Children live in the container ----

void ScrollView::addChildWithName(Node* child, int32_t z, std::string_view name)
{
    if (child)
        child->setGlobalZOrder(getGlobalZOrder());
    innerContainer->addChildWithName(child, z, name);
}

void ScrollView::addChildWithTag(Node* child, int32_t z, int32_t tag)
{
    if (child)
        child->setGlobalZOrder(getGlobalZOrder());
    innerContainer->addChildWithTag(child, z, tag);
}

void ScrollView::addChildWithZOrder(Node* child, int32_t z)
{
    if (child)
        child->setGlobalZOrder(getGlobalZOrder());
    innerContainer->addChildWithZOrder(child, z);
}

void ScrollView::addChild(Node* child)
{
    if (child)
        child->setGlobalZOrder(getGlobalZOrder());
    innerContainer->addChild(child);
}

Node* ScrollView::getChildByTag(int32_t tag) const
{
    return innerContainer->getChildByTag(tag);
}

Node* ScrollView::getChildByName(std::string_view name) const
{
    return innerContainer->getChildByName(name);
}

RetainedVector<Node>& ScrollView::getChildren()
{
    return innerContainer->getChildren();
}

const RetainedVector<Node>& ScrollView::getChildren() const
{
    // The cast picks the const overload; innerContainer points to a non-const Layout even inside a
    // const method, so a plain call would choose the mutable one.
    return static_cast<const Layout*>(innerContainer)->getChildren();
}

uint64_t ScrollView::getChildrenCount() const
{
    return innerContainer->getChildrenCount();
}

void ScrollView::removeChild(Node* child, bool cleanupChild)
{
    innerContainer->removeChild(child, cleanupChild);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanupChildren)
{
    innerContainer->removeAllChildrenWithCleanup(cleanupChildren);
}

void ScrollView::setLayoutType(Type type)
{
    innerContainer->setLayoutType(type);
}

Layout::Type ScrollView::getLayoutType() const
{
    return innerContainer->getLayoutType();
}

// ---- Lifecycle and size ----

void ScrollView::onEnter()
{
    Layout::onEnter();
    scheduleUpdate();
}

void ScrollView::onExit()
{
    Layout::onExit();
    stopAllScrolling();
}

void ScrollView::update(float dt)
{
    if (autoScrolling)
        updateAutoScroll(dt);
}

void ScrollView::onSizeChanged()
{
    Layout::onSizeChanged();
    const Size& size = getContentSize();
    topBoundary = size.height;
    rightBoundary = size.width;
    const Size& inner = innerContainer->getContentSize();
    // The container is kept at least as large as the view on both axes: a 100 by 100 view over a
    // 60 by 300 container makes it 100 by 300.
    innerContainer->setContentSize(Size(std::max(size.width, inner.width), std::max(size.height, inner.height)));
    // Goes back to the top of the content, for example y = 100 - 300 = -200, dropping the earlier
    // scroll offset. The position is set directly, so no scroll events go out and the boundary
    // cache must be marked dirty by hand.
    innerContainer->setPosition(Vec2(0.0f, size.height - innerContainer->getContentSize().height));
    markOutOfBoundaryDirty();
    const Vec2 amount = getOutOfBoundaryAmount(Vec2());
    forEachScrollBar([&](ScrollViewBar* bar) { bar->onScrolled(amount); });
}

void ScrollView::setInnerContainerSize(const Size& size)
{
    const Size& view = getContentSize();
    const float previousHeight = innerContainer->getContentSize().height;
    innerContainer->setContentSize(Size(std::max(size.width, view.width), std::max(size.height, view.height)));
    const Size& inner = innerContainer->getContentSize();
    const Vec2& anchor = innerContainer->getAnchorPoint();
    Vec2 position = innerContainer->getPosition();
    const Rect box = innerContainer->getBoundingBox();
    // A container that shrank may no longer reach the view's right edge, so it is moved to touch
    // it: with a view 100 wide, a container 300 wide and anchor 0, x becomes 100 - 300 = -200. If
    // the widths are equal, its left edge goes to 0.
    if (box.getMaxX() < view.width) {
        position.x = inner.width > view.width ? view.width - (1.0f - anchor.x) * inner.width : anchor.x * inner.width;
    }
    // The same for a gap below the container: taller content gets its bottom at 0, and content of
    // the view's own height gets its top lined up with the view's.
    if (box.getMinY() > 0.0f) {
        position.y =
            inner.height > view.height ? anchor.y * inner.height : view.height - (1.0f - anchor.y) * inner.height;
    }
    // Content that exactly filled a vertical view and then grows keeps showing its top: growing
    // from 100 to 300 in a view 100 high gives y = -200.
    if (direction == Direction::VERTICAL && previousHeight == view.height)
        position.y = view.height - inner.height;
    setContainerPosition(position);
    forEachScrollBar([](ScrollViewBar* bar) { bar->onScrolled(Vec2()); });
}

const Size& ScrollView::getInnerContainerSize() const
{
    return innerContainer->getContentSize();
}

const Vec2& ScrollView::getInnerContainerPosition() const
{
    return innerContainer->getPosition();
}

// ---- Scroll bars ----

void ScrollView::setDirection(Direction value)
{
    direction = value;
    if (!scrollBarEnabled)
        return;
    // Which bars exist depends on the direction, so the old ones are removed and new ones built.
    // Width, colour and auto-hide settings made on the old bars are lost with them.
    removeScrollBars();
    createScrollBars();
}

void ScrollView::setScrollBarEnabled(bool enabled)
{
    if (enabled == scrollBarEnabled)
        return;
    scrollBarEnabled = enabled;
    if (enabled)
        createScrollBars();
    else
        removeScrollBars();
}

void ScrollView::createScrollBars()
{
    // A bar is made only while its pointer is null, so calling this again adds no second one. If
    // create() returns null the pointer stays null and forEachScrollBar skips it.
    if (direction != Direction::HORIZONTAL && !verticalScrollBar) {
        verticalScrollBar = ScrollViewBar::create(this, ScrollViewBar::Direction::VERTICAL);
        if (verticalScrollBar)
            addProtectedChildWithZOrder(verticalScrollBar, kScrollBarZOrder);
    }
    if (direction != Direction::VERTICAL && !horizontalScrollBar) {
        horizontalScrollBar = ScrollViewBar::create(this, ScrollViewBar::Direction::HORIZONTAL);
        if (horizontalScrollBar)
            addProtectedChildWithZOrder(horizontalScrollBar, kScrollBarZOrder);
    }
}

void ScrollView::removeScrollBars()
{
    if (verticalScrollBar) {
        removeProtectedChild(verticalScrollBar, true);
        // Removal may destroy the bar, so the raw pointer is cleared at once; otherwise
        // forEachScrollBar could call into a dead object.
        verticalScrollBar = nullptr;
    }
    if (horizontalScrollBar) {
        removeProtectedChild(horizontalScrollBar, true);
        horizontalScrollBar = nullptr;
    }
}

void ScrollView::forEachScrollBar(const std::function<void(ScrollViewBar*)>& action) const
{
    if (verticalScrollBar)
        action(verticalScrollBar);
    if (horizontalScrollBar)
        action(horizontalScrollBar);
}

// ---- Boundaries and moving ----

Vec2 ScrollView::computeOutOfBoundaryAmount(const Vec2& addition, float left, float right, float top, float bottom)
{
    // The result is the correction that brings the container back, not the distance it has
    // strayed: with the view's top at 100 and the container's at 80, y is 100 - 80 = 20. The
    // addition lets callers test a move before making it. With gaps on both sides of an axis, the
    // left or top one wins.
    Vec2 amount;
    const float containerLeft = innerContainer->getLeftEdge() + addition.x;
    const float containerRight = innerContainer->getRightEdge() + addition.x;
    const float containerTop = innerContainer->getTopEdge() + addition.y;
    const float containerBottom = innerContainer->getBottomEdge() + addition.y;
    if (left < containerLeft)
        amount.x = left - containerLeft;
    else if (right > containerRight)
        amount.x = right - containerRight;
    if (top > containerTop)
        amount.y = top - containerTop;
    else if (bottom < containerBottom)
        amount.y = bottom - containerBottom;
    return amount;
}

void ScrollView::fillOutOfBoundaryCache(const Vec2& amount)
{
    outOfBoundaryAmount = amount;
    outOfBoundaryAmountDirty = false;
}

Vec2 ScrollView::getOutOfBoundaryAmount(const Vec2& addition)
{
    // Only the answer for a zero addition is cached, because it describes where the container is
    // now. A trial move is worked out afresh and must not overwrite it.
    const bool zero = addition.x == 0.0f && addition.y == 0.0f;
    if (zero && !outOfBoundaryAmountDirty)
        return outOfBoundaryAmount;
    const Vec2 amount = computeOutOfBoundaryAmount(addition, leftBoundary, rightBoundary, topBoundary, bottomBoundary);
    if (zero)
        fillOutOfBoundaryCache(amount);
    return amount;
}

void ScrollView::setContainerPosition(const Vec2& position)
{
    if (position == innerContainer->getPosition())
        return;
    innerContainer->setPosition(position);
    // Must be set before the query below, which would otherwise return the amount for the old
    // position.
    outOfBoundaryAmountDirty = true;
    if (bounceEnabled) {
        const Vec2 amount = getOutOfBoundaryAmount(Vec2());
        // The signs are those of the correction: a positive y means the container's top has sunk
        // below the view's top, hence BOUNCE_TOP.
        if (amount.y > 0.0f)
            dispatchScrollEvent(EventType::BOUNCE_TOP);
        else if (amount.y < 0.0f)
            dispatchScrollEvent(EventType::BOUNCE_BOTTOM);
        if (amount.x < 0.0f)
            dispatchScrollEvent(EventType::BOUNCE_LEFT);
        else if (amount.x > 0.0f)
            dispatchScrollEvent(EventType::BOUNCE_RIGHT);
    }
    dispatchScrollEvent(EventType::CONTAINER_MOVED);
}

Vec2 ScrollView::axisFiltered(const Vec2& delta) const
{
    // Movement across the scroll direction is zeroed, so a slanted drag of (4, 30) in a vertical
    // view becomes (0, 30).
    if (direction == Direction::VERTICAL)
        return Vec2(0.0f, delta.y);
    if (direction == Direction::HORIZONTAL)
        return Vec2(delta.x, 0.0f);
    return delta;
}

void ScrollView::moveContainer(const Vec2& delta, bool mayBounceBack)
{
    setContainerPosition(innerContainer->getPosition() + axisFiltered(delta));
    const Vec2 amount = getOutOfBoundaryAmount(Vec2());
    forEachScrollBar([&](ScrollViewBar* bar) { bar->onScrolled(amount); });
    // Drags pass false so that the content is not pulled away while the finger still holds it;
    // jumps and finished auto-scrolls pass true.
    if (bounceEnabled && mayBounceBack)
        bounceBackIfNeeded();
}

void ScrollView::scrollByDelta(const Vec2& deltaIn)
{
    Vec2 delta = deltaIn;
    if (bounceEnabled) {
        // Past an edge the content follows the finger at half speed.
        const Vec2 amount = getOutOfBoundaryAmount(Vec2());
        if (amount.x != 0.0f)
            delta.x *= 0.5f;
        if (amount.y != 0.0f)
            delta.y *= 0.5f;
    } else {
        // With bouncing off the step is cut to stop at the edge: with the view's top at 100, a
        // container top at 110 and a step of -30 would end at 80, so the correction is +20 and the
        // step becomes -10.
        delta += getOutOfBoundaryAmount(delta);
    }
    // These four look ahead by delta, so they must be taken before moveContainer; afterwards the
    // edges would include the move and delta would count twice. Moving the container up brings its
    // bottom into view, which is why the bottom test wants a positive y.
    const bool reachedBottom =
        delta.y > 0.0f && bottomBoundary <= innerContainer->getBottomEdge() + delta.y;
    const bool reachedTop = delta.y < 0.0f && topBoundary >= innerContainer->getTopEdge() + delta.y;
    const bool reachedRight = delta.x < 0.0f && rightBoundary >= innerContainer->getRightEdge() + delta.x;
    const bool reachedLeft = delta.x > 0.0f && leftBoundary <= innerContainer->getLeftEdge() + delta.x;
    moveContainer(delta, false);
    if (delta.x != 0.0f || delta.y != 0.0f) {
        // The flag makes SCROLLING_BEGAN go out once per gesture; it stays set until a release,
        // stopScroll or the end of a wheel step clears it.
        if (!scrolling) {
            scrolling = true;
            dispatchScrollEvent(EventType::SCROLLING_BEGAN);
        }
        dispatchScrollEvent(EventType::SCROLLING);
    }
    if (reachedBottom)
        dispatchScrollEvent(EventType::SCROLL_TO_BOTTOM);
    if (reachedTop)
        dispatchScrollEvent(EventType::SCROLL_TO_TOP);
    if (reachedLeft)
        dispatchScrollEvent(EventType::SCROLL_TO_LEFT);
    if (reachedRight)
        dispatchScrollEvent(EventType::SCROLL_TO_RIGHT);
}

// ---- Auto-scrolling ----

void ScrollView::startAutoScroll(const Vec2& delta, float seconds, bool eased)
{
    const Vec2 adjusted = axisFiltered(delta);
    autoScrolling = true;
    autoScrollTargetDelta = adjusted;
    autoScrollAttenuate = eased;
    // Positions are worked out from this fixed start plus a fraction of the delta, not by adding
    // to the last position, so rounding errors do not build up.
    autoScrollStartPosition = innerContainer->getPosition();
    autoScrollTotalTime = seconds;
    autoScrollAccumulatedTime = 0.0f;
    autoScrollBraking = false;
    autoScrollBrakingStartPosition = Vec2();
    const Vec2 current = getOutOfBoundaryAmount(Vec2());
    // Recording that the scroll starts outside keeps updateAutoScroll from taking a bounce back
    // for a fresh crossing and braking it.
    autoScrollCurrentlyOutOfBoundary = outOfBoundary(current);
    if (autoScrollCurrentlyOutOfBoundary) {
        const Vec2 after = getOutOfBoundaryAmount(adjusted);
        // A positive product means the scroll would still end beyond the same edge. A bounce back
        // ends on the edge, so current.y = 20 and after.y = 0 give 0 and it runs without braking.
        if (current.x * after.x > 0.0f || current.y * after.y > 0.0f)
            autoScrollBraking = true;
    }
}

void ScrollView::autoScrollTo(const Vec2& destination, float seconds, bool eased)
{
    startAutoScroll(destination - innerContainer->getPosition(), seconds, eased);
}

void ScrollView::jumpTo(const Vec2& destination)
{
    // Cleared first, because the next update would otherwise carry on with the old scroll and
    // overwrite the jump. moveContainer may set it again for a bounce back.
    autoScrolling = false;
    moveContainer(destination - innerContainer->getPosition(), true);
}

bool ScrollView::bounceBackIfNeeded()
{
    if (!bounceEnabled)
        return false;
    const Vec2 amount = getOutOfBoundaryAmount(Vec2());
    if (!outOfBoundary(amount))
        return false;
    startAutoScroll(amount, kBounceBackSeconds, true);
    return true;
}

void ScrollView::startFlingScroll(const Vec2& delta, const Vec2& velocity)
{
    // The fourth root makes time grow much more slowly than speed: 80 units a second gives 16 ^
    // 0.25 = 2 seconds, and 1280, sixteen times as fast, gives only 4.
    const float seconds = std::pow(velocity.length() / 5.0f, 0.25f);
    startAutoScroll(delta, seconds, true);
}

void ScrollView::updateAutoScroll(float dt)
{
    float brakingFactor = 1.0f;
    if (autoScrollBraking) {
        brakingFactor = 0.05f;
    } else if (!outOfBoundary(getOutOfBoundaryAmount(Vec2()))) {
        autoScrollCurrentlyOutOfBoundary = false;
    } else if (!autoScrollCurrentlyOutOfBoundary) {
        // The scroll has just crossed an edge, so braking starts from this position and stays on
        // until the scroll ends.
        autoScrollCurrentlyOutOfBoundary = true;
        autoScrollBraking = true;
        autoScrollBrakingStartPosition = innerContainer->getPosition();
        brakingFactor = 0.05f;
    }
    // Braking divides the time step by 0.05, so a frame of 0.016 s counts as 0.32 s and the scroll
    // ends soon after the crossing.
    autoScrollAccumulatedTime += dt / brakingFactor;
    // A scroll of no duration ends at once instead of dividing by zero.
    float fraction = autoScrollTotalTime > 0.0f ? std::min(1.0f, autoScrollAccumulatedTime / autoScrollTotalTime) : 1.0f;
    // The ease-out covers most of the distance early: at half the time, 1 - 0.5 ^ 5 is about 0.97
    // of the way.
    if (autoScrollAttenuate)
        fraction = easing::quintEaseOut(fraction);
    Vec2 position = autoScrollStartPosition + autoScrollTargetDelta * fraction;
    bool reachedEnd = std::fabs(fraction - 1.0f) <= getAutoScrollEndTolerance();
    if (reachedEnd)
        position = autoScrollStartPosition + autoScrollTargetDelta;
    if (bounceEnabled) {
        // While braking, the part beyond the braking start shrinks to 5 per cent, so 200 past it
        // shows as 10. With a factor of 1 the position comes out unchanged.
        position = autoScrollBrakingStartPosition + (position - autoScrollBrakingStartPosition) * brakingFactor;
    } else {
        // The trial move is corrected to land on the edge, and reaching it ends the scroll
        // whatever time is left.
        const Vec2 amount = getOutOfBoundaryAmount(position - innerContainer->getPosition());
        if (outOfBoundary(amount)) {
            position += amount;
            reachedEnd = true;
        }
    }
    if (reachedEnd) {
        // Cleared before the last move because moveContainer may start a bounce back, which sets
        // autoScrolling again; clearing it afterwards would cancel that bounce. Listeners
        // therefore get AUTOSCROLL_ENDED before the last step is applied.
        autoScrolling = false;
        dispatchScrollEvent(EventType::AUTOSCROLL_ENDED);
    }
    moveContainer(position - innerContainer->getPosition(), reachedEnd);
}

void ScrollView::stopScroll()
{
    if (!scrolling)
        return;
    forEachScrollBar([](ScrollViewBar* bar) { bar->onTouchEnded(); });
    scrolling = false;
    // With pressed cleared, handleMove and handleRelease ignore the rest of a drag in progress
    // until a new press.
    pressed = false;
    bounceBackIfNeeded();
    dispatchScrollEvent(EventType::SCROLLING_ENDED);
}

void ScrollView::stopAutoScroll()
{
    if (!autoScrolling)
        return;
    forEachScrollBar([](ScrollViewBar* bar) { bar->onTouchEnded(); });
    autoScrolling = false;
    autoScrollAttenuate = true;
    autoScrollTotalTime = 0.0f;
    autoScrollAccumulatedTime = 0.0f;
    dispatchScrollEvent(EventType::AUTOSCROLL_ENDED);
}

void ScrollView::stopAllScrolling()
{
    // stopScroll may start a bounce back, so stopAutoScroll has to follow it; the other way round
    // would leave that bounce running.
    stopScroll();
    stopAutoScroll();
}

// ---- Destinations ----

bool ScrollView::destinationOf(Target target, Vec2& destination) const
{
    const Size& view = getContentSize();
    const Size& inner = innerContainer->getContentSize();
    const Vec2& position = innerContainer->getPosition();
    // Both offsets are zero or negative while the container is at least as large as the view: a
    // view 100 high over content 300 high gives top = -200, and y = 0 shows the bottom.
    const float top = view.height - inner.height;
    const float right = view.width - inner.width;
    const bool both = direction == Direction::BOTH;
    switch (target) {
    case Target::BOTTOM: destination = Vec2(position.x, 0.0f); return true;
    case Target::TOP: destination = Vec2(position.x, top); return true;
    case Target::LEFT: destination = Vec2(0.0f, position.y); return true;
    case Target::RIGHT: destination = Vec2(right, position.y); return true;
    // A corner needs both axes, so these cases report false for other directions. The destination
    // is written even then, so callers must go by the return value.
    case Target::TOP_LEFT: destination = Vec2(0.0f, top); return both;
    case Target::TOP_RIGHT: destination = Vec2(right, top); return both;
    case Target::BOTTOM_LEFT: destination = Vec2(0.0f, 0.0f); return both;
    case Target::BOTTOM_RIGHT: destination = Vec2(right, 0.0f); return both;
    }
    return false;
}

Vec2 ScrollView::percentDestination(float horizontal, float vertical) const
{
    const Size& view = getContentSize();
    const Size& inner = innerContainer->getContentSize();
    const float top = view.height - inner.height;
    // Vertical percent runs from the top down: with top = -200, 0 gives -200, 25 gives -200 + 50 =
    // -150 and 100 gives 0. Horizontal percent runs from the left, so 50 with an overhang of 200
    // gives x = -100.
    return Vec2(-(inner.width - view.width) * horizontal / 100.0f, top - top * vertical / 100.0f);
}

void ScrollView::scrollToTarget(Target target, float seconds, bool eased)
{
    Vec2 destination;
    if (destinationOf(target, destination))
        autoScrollTo(destination, seconds, eased);
}

void ScrollView::jumpToTarget(Target target)
{
    Vec2 destination;
    if (destinationOf(target, destination))
        jumpTo(destination);
}

void ScrollView::scrollToBottom(float seconds, bool eased) { scrollToTarget(Target::BOTTOM, seconds, eased); }
void ScrollView::scrollToTop(float seconds, bool eased) { scrollToTarget(Target::TOP, seconds, eased); }
void ScrollView::scrollToLeft(float seconds, bool eased) { scrollToTarget(Target::LEFT, seconds, eased); }
void ScrollView::scrollToRight(float seconds, bool eased) { scrollToTarget(Target::RIGHT, seconds, eased); }
void ScrollView::scrollToTopLeft(float seconds, bool eased) { scrollToTarget(Target::TOP_LEFT, seconds, eased); }
void ScrollView::scrollToTopRight(float seconds, bool eased) { scrollToTarget(Target::TOP_RIGHT, seconds, eased); }
void ScrollView::scrollToBottomLeft(float seconds, bool eased)
{
    scrollToTarget(Target::BOTTOM_LEFT, seconds, eased);
}
void ScrollView::scrollToBottomRight(float seconds, bool eased)
{
    scrollToTarget(Target::BOTTOM_RIGHT, seconds, eased);
}

void ScrollView::scrollToPercentVertical(float percent, float seconds, bool eased)
{
    // Only y is taken from the result; the container's present x is kept so that a view scrolling
    // both ways does not slip sideways.
    const Vec2 destination = percentDestination(0.0f, percent);
    autoScrollTo(Vec2(innerContainer->getPositionX(), destination.y), seconds, eased);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool eased)
{
    const Vec2 destination = percentDestination(percent, 0.0f);
    autoScrollTo(Vec2(destination.x, innerContainer->getPositionY()), seconds, eased);
}

void ScrollView::scrollToPercentBoth(const Vec2& percent, float seconds, bool eased)
{
    if (direction == Direction::BOTH)
        autoScrollTo(percentDestination(percent.x, percent.y), seconds, eased);
}

void ScrollView::jumpToBottom() { jumpToTarget(Target::BOTTOM); }
void ScrollView::jumpToTop() { jumpToTarget(Target::TOP); }
void ScrollView::jumpToLeft() { jumpToTarget(Target::LEFT); }
void ScrollView::jumpToRight() { jumpToTarget(Target::RIGHT); }
void ScrollView::jumpToTopLeft() { jumpToTarget(Target::TOP_LEFT); }
void ScrollView::jumpToTopRight() { jumpToTarget(Target::TOP_RIGHT); }
void ScrollView::jumpToBottomLeft() { jumpToTarget(Target::BOTTOM_LEFT); }
void ScrollView::jumpToBottomRight() { jumpToTarget(Target::BOTTOM_RIGHT); }

void ScrollView::jumpToPercentVertical(float percent)
{
    jumpTo(Vec2(innerContainer->getPositionX(), percentDestination(0.0f, percent).y));
}

void ScrollView::jumpToPercentHorizontal(float percent)
{
    jumpTo(Vec2(percentDestination(percent, 0.0f).x, innerContainer->getPositionY()));
}

void ScrollView::jumpToPercentBoth(const Vec2& percent)
{
    if (direction == Direction::BOTH)
        jumpTo(percentDestination(percent.x, percent.y));
}

// ---- Touches ----

int64_t ScrollView::currentMilliseconds() const
{
    return utils::getTimeInMilliseconds();
}

bool ScrollView::touchPointsInView(Touch* touch, Vec2& current, Vec2& previous) const
{
    Vec3 currentHit;
    Vec3 previousHit;
    // The callers need the difference of the two points, so both must hit. With no camera or a
    // miss on either, the outputs stay untouched and the callers skip the move.
    if (!hitCamera || !hitTestWithCamera(touch->getLocation(), hitCamera, &currentHit) ||
        !hitTestWithCamera(touch->getPreviousLocation(), hitCamera, &previousHit))
        return false;
    current = Vec2(currentHit.x, currentHit.y);
    previous = Vec2(previousHit.x, previousHit.y);
    return true;
}

void ScrollView::recordMove(const Vec2& delta)
{
    while (touchMoveDisplacements.size() >= kRecordedMoves) {
        touchMoveDisplacements.erase(touchMoveDisplacements.begin());
        touchMoveTimeDeltas.erase(touchMoveTimeDeltas.begin());
    }
    const int64_t now = currentMilliseconds();
    touchMoveDisplacements.push_back(delta);
    touchMoveTimeDeltas.push_back(float(now - touchMovePreviousTimestamp) / 1000.0f);
    touchMovePreviousTimestamp = now;
}

void ScrollView::handlePress(Touch*)
{
    pressed = true;
    // A touch catches a moving view: the auto-scroll stops where it is, without the
    // AUTOSCROLL_ENDED event that stopAutoScroll sends.
    autoScrolling = false;
    touchMovePreviousTimestamp = currentMilliseconds();
    touchMoveDisplacements.clear();
    touchMoveTimeDeltas.clear();
    forEachScrollBar([](ScrollViewBar* bar) { bar->onTouchBegan(); });
}

void ScrollView::handleMove(Touch* touch)
{
    if (!pressed)
        return;
    Vec2 current;
    Vec2 previous;
    if (!touchPointsInView(touch, current, previous))
        return;
    const Vec2 delta = current - previous;
    // scrollByDelta may halve or cut the step it applies, but the full finger delta is recorded,
    // so the fling speed follows the finger.
    scrollByDelta(delta);
    recordMove(delta);
}

void ScrollView::handleRelease(Touch* touch)
{
    if (!pressed)
        return;
    Vec2 current;
    Vec2 previous;
    // This last record takes in the time since the final move, so a finger that rests for half a
    // second before lifting brings the sum up to flickTimeLimit and no fling starts.
    if (touchPointsInView(touch, current, previous))
        recordMove(current - previous);
    pressed = false;
    // A bounce back goes first, because a fling would overwrite its auto-scroll state.
    if (!bounceBackIfNeeded() && inertiaScrollEnabled) {
        const float seconds = std::accumulate(touchMoveTimeDeltas.begin(), touchMoveTimeDeltas.end(), 0.0f);
        if (seconds > 0.0f && seconds < flickTimeLimit) {
            const Vec2 moved = std::accumulate(touchMoveDisplacements.begin(), touchMoveDisplacements.end(), Vec2());
            // Five moves of 10 over 0.1 s in all give 500 units a second, and the fling then
            // covers 500 * 0.7 = 350. The time test above also prevents a division by zero here.
            const Vec2 velocity = moved / seconds;
            if (velocity.x != 0.0f || velocity.y != 0.0f)
                startFlingScroll(velocity * kFlingDistanceFactor, velocity);
        }
    }
    forEachScrollBar([](ScrollViewBar* bar) { bar->onTouchEnded(); });
    if (scrolling) {
        scrolling = false;
        dispatchScrollEvent(EventType::SCROLLING_ENDED);
    }
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event)
{
    // The base call comes first because hit is read after it. While a child has the touch,
    // forwardTouchToParent drives the press, and handling it here as well would do it twice.
    const bool claimed = Layout::onTouchBegan(touch, event);
    if (!isChildTouchInterception() && hit)
        handlePress(touch);
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event)
{
    Layout::onTouchMoved(touch, event);
    if (!isChildTouchInterception())
        handleMove(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event)
{
    Layout::onTouchEnded(touch, event);
    if (!isChildTouchInterception())
        handleRelease(touch);
    setChildTouchInterception(false);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event)
{
    Layout::onTouchCancelled(touch, event);
    if (!isChildTouchInterception())
        handleRelease(touch);
    setChildTouchInterception(false);
}

void ScrollView::forwardTouchToParent(TouchEventType phase, Widget* sender, Touch* touch)
{
    if (!isTouchEnabled()) {
        Layout::forwardTouchToParent(phase, sender, touch);
        return;
    }
    if (direction == Direction::NONE)
        return;
    const Vec2 location = touch->getLocation();
    switch (phase) {
    case TouchEventType::BEGAN:
        setChildTouchInterception(true);
        touchBeganPosition = location;
        handlePress(touch);
        break;
    case TouchEventType::MOVED: {
        touchMovePosition = location;
        // Measured from where the child was first touched, so slow drags add up; movement across
        // the scroll direction does not count.
        Vec2 travel = location - sender->getTouchBeganPosition();
        if (direction == Direction::VERTICAL)
            travel.x = 0.0f;
        else if (direction == Direction::HORIZONTAL)
            travel.y = 0.0f;
        const RenderView* view = getDirector()->getRenderView();
        const float scaleX = view ? view->getScaleX() : 1.0f;
        const float scaleY = view ? view->getScaleY() : 1.0f;
        const auto dpi = float(getScreenDPI());
        // Distance on the glass decides, not points: at 160 dpi and scale 1 the default limit of
        // 0.04375 inch is 7 points, and at scale 2 it is 3.5.
        const Vec2 inches(travel.x * scaleX / dpi, travel.y * scaleY / dpi);
        // A small wobble keeps the child pressed; a real drag hands the touch to the view.
        if (inches.length() > childFocusCancelOffsetInInch) {
            sender->setHighlighted(false);
            handleMove(touch);
        }
        break;
    }
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        touchEndPosition = location;
        handleRelease(touch);
        // If the child does not consume touches, the flag is left on for onTouchEnded or
        // onTouchCancelled to clear.
        if (sender->isConsumingTouches())
            setChildTouchInterception(false);
        break;
    }
}

bool ScrollView::onMouseScroll(EventMouse* event)
{
    if (!hitTestMouseEvent(event))
        return false;
    const float amount = event->getScrollY() * kWheelStep;
    const Vec2 delta = direction == Direction::HORIZONTAL ? Vec2(amount, 0.0f) : Vec2(0.0f, amount);
    // Bouncing is switched off for this one step so that scrollByDelta stops at the edge; a wheel
    // has no release that would start the bounce back.
    const bool bounce = bounceEnabled;
    bounceEnabled = false;
    scrollByDelta(delta);
    bounceEnabled = bounce;
    // A wheel event counts as a complete gesture, so it is closed here and the next one can send
    // SCROLLING_BEGAN again.
    scrolling = false;
    dispatchScrollEvent(EventType::SCROLLING_ENDED);
    return true;
}

Widget* ScrollView::findFocusTarget(FocusDirection focusDirection, Widget* current)
{
    // Only the two linear layout types hand the search to the container, which holds the children;
    // for the rest Widget's version is called directly, passing over Layout's.
    const Type type = innerContainer->getLayoutType();
    if (type == Type::VERTICAL || type == Type::HORIZONTAL)
        return innerContainer->findFocusTarget(focusDirection, current);
    return Widget::findFocusTarget(focusDirection, current);
}

// ---- Events and cloning ----

void ScrollView::dispatchScrollEvent(EventType type)
{
    // Must span both calls: the first callback may release the view, and dispatchEventCallback
    // still needs it afterwards.
    KeepAlive alive(this);
    if (scrollCallback)
        scrollCallback(this, type);
    dispatchEventCallback(this, int32_t(type));
}

void ScrollView::copySubclassProperties(Widget* model)
{
    Layout::copySubclassProperties(model);
    auto* view = dynamic_cast<ScrollView*>(model);
    if (!view)
        return;
    setDirection(view->direction);
    setInnerContainerPosition(view->getInnerContainerPosition());
    setInnerContainerSize(view->getInnerContainerSize());
    topBoundary = view->topBoundary;
    bottomBoundary = view->bottomBoundary;
    leftBoundary = view->leftBoundary;
    rightBoundary = view->rightBoundary;
    pressed = view->pressed;
    childFocusCancelOffsetInInch = view->childFocusCancelOffsetInInch;
    touchMoveDisplacements = view->touchMoveDisplacements;
    touchMoveTimeDeltas = view->touchMoveTimeDeltas;
    touchMovePreviousTimestamp = view->touchMovePreviousTimestamp;
    autoScrolling = view->autoScrolling;
    autoScrollAttenuate = view->autoScrollAttenuate;
    autoScrollStartPosition = view->autoScrollStartPosition;
    autoScrollTargetDelta = view->autoScrollTargetDelta;
    autoScrollTotalTime = view->autoScrollTotalTime;
    autoScrollAccumulatedTime = view->autoScrollAccumulatedTime;
    autoScrollCurrentlyOutOfBoundary = view->autoScrollCurrentlyOutOfBoundary;
    autoScrollBraking = view->autoScrollBraking;
    autoScrollBrakingStartPosition = view->autoScrollBrakingStartPosition;
    inertiaScrollEnabled = view->inertiaScrollEnabled;
    bounceEnabled = view->bounceEnabled;
    scrollCallback = view->scrollCallback;
    setEventCallback(view->getEventCallback());
    // Comes before copyBar because this call, like setDirection above, can create or remove bars.
    // copyBar then skips a side that either view lacks.
    setScrollBarEnabled(view->scrollBarEnabled);
    const auto copyBar = [](ScrollViewBar* to, const ScrollViewBar* from) {
        if (!to || !from)
            return;
        to->setPositionFromCorner(from->getPositionFromCorner());
        to->setWidth(from->getWidth());
        to->setColor(from->getColor());
        to->setAutoHideEnabled(from->isAutoHideEnabled());
        to->setAutoHideTime(from->getAutoHideTime());
    };
    copyBar(verticalScrollBar, view->verticalScrollBar);
    copyBar(horizontalScrollBar, view->horizontalScrollBar);
}

}
