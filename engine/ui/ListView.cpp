/*
 * Keeps the widgets of a scroll view's inner container as an ordered list and lays them out in a
 * row or column. Adding and removing children keeps items in step with the container and asks for
 * a layout, and refreshView turns that order into z-orders, margins and a container size. The jump
 * methods run refreshView first so that they work on current sizes. Touches inside an item set the
 * selected index and raise item events, while flings and releases can be steered so that the item
 * closest to an anchor point comes to rest there.
 */
#include "ui/ListView.h"

#include "base/KeepAlive.h"
#include "base/ObjectFactory.h"
#include "ui/layouts/LinearLayoutParameter.h"

namespace ax::ui {

namespace {
// The lambda puts off creating a list until the record's function is called.
const ObjectFactory::TypeRecord listViewTypeRecord("ListView", [] { return static_cast<Object*>(ListView::create()); });

}

// The list is returned autoreleased, so a caller that keeps it must retain it. After a failed init
// it is deleted directly, since it has not been handed to the autorelease pool yet.
ListView* ListView::create()
{
    auto* list = new ListView();
    if (!list->init()) {
        delete list;
        return nullptr;
    }
    list->autorelease();
    return list;
}

// Gives back the reference that setItemModel took.
ListView::~ListView()
{
    if (model)
        model->release();
}

bool ListView::init()
{
    if (!ScrollView::init())
        return false;
    // setDirection reaches into the inner container, so the base init has to succeed first.
    setDirection(Direction::VERTICAL);
    return true;
}

// Holds one reference to the model; null clears it. The new model is retained before the old one
// is released, because releasing the old one could otherwise destroy a new model that only it was
// keeping alive.
void ListView::setItemModel(Widget* newModel)
{
    if (newModel == model)
        return;
    if (newModel)
        newModel->retain();
    if (model)
        model->release();
    model = newModel;
}

Widget* ListView::getItem(int64_t index) const
{
    // The sign is tested before the cast, as a negative index would become a huge unsigned one.
    // Anything out of range gives null.
    return index >= 0 && uint64_t(index) < items.size() ? items[size_t(index)] : nullptr;
}

// Linear search by pointer; -1 means the widget is not an item. applyItemLayoutParameter relies on
// that value for clones that have not been added yet.
int64_t ListView::getIndex(const Widget* item) const
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == item)
            return int64_t(i);
    }
    return -1;
}

void ListView::setGravity(Gravity value)
{
    if (value == gravity)
        return;
    gravity = value;
    requestDoLayout();
}

void ListView::setItemsMargin(float margin)
{
    if (margin == itemsMargin)
        return;
    itemsMargin = margin;
    requestDoLayout();
}

// Unlike the gravity and margin setters, this requests a layout even when the values are
// unchanged.
void ListView::setPadding(float left, float top, float right, float bottom)
{
    leftPadding = left;
    topPadding = top;
    rightPadding = right;
    bottomPadding = bottom;
    requestDoLayout();
}

// ---- Items ----

void ListView::addItem(Node* child)
{
    // Runs after the base class has added the child. Only a widget that really ended up in the
    // inner container, and is not listed yet, becomes an item; other nodes stay plain children. A
    // null child fails the cast and is ignored.
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget || widget->getParent() != getInnerContainer() || items.contains(widget))
        return;
    // Items are ordered by insertion, whatever z-order was passed in; refreshView later overwrites
    // the z-order with the index.
    items.pushBack(widget);
    markItemsChanged();
    // A new item changes the container's size and the padding of the item before it.
    requestDoLayout();
}

void ListView::addChild(Node* child)
{
    // Null goes straight to the base class, because reading its z-order and name below would
    // dereference it.
    if (!child)
        return ScrollView::addChild(child);
    addChildWithName(child, child->getLocalZOrder(), child->getName());
}

void ListView::addChildWithZOrder(Node* child, int32_t z)
{
    if (!child)
        return ScrollView::addChild(child);
    addChildWithName(child, z, child->getName());
}

void ListView::addChildWithName(Node* child, int32_t z, std::string_view name)
{
    // The base call comes first because addItem checks the child's parent, which is not set before
    // it.
    ScrollView::addChildWithName(child, z, name);
    addItem(child);
}

void ListView::addChildWithTag(Node* child, int32_t z, int32_t tag)
{
    ScrollView::addChildWithTag(child, z, tag);
    addItem(child);
}

void ListView::removeChild(Node* child, bool cleanupChild)
{
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        // The lookup and the erase come before the base removal, which may destroy the child.
        const int64_t index = getIndex(widget);
        if (index >= 0) {
            // Keeps the selection on the same item. With item 3 selected, removing item 1 makes it
            // 2, removing item 3 clears it to -1, and removing item 5 changes nothing.
            if (index == curSelectedIndex)
                curSelectedIndex = -1;
            else if (curSelectedIndex >= 0 && index < curSelectedIndex)
                --curSelectedIndex;
            items.erase(size_t(index));
            markItemsChanged();
        }
    }
    ScrollView::removeChild(child, cleanupChild);
    requestDoLayout();
}

void ListView::removeAllChildrenWithCleanup(bool cleanupChildren)
{
    ScrollView::removeAllChildrenWithCleanup(cleanupChildren);
    curSelectedIndex = -1;
    items.clear();
    markItemsChanged();
    requestDoLayout();
}

void ListView::setDirection(Direction value)
{
    // Any other direction leaves the container's layout type as it was; the base class still
    // receives the value.
    if (value == Direction::VERTICAL)
        getInnerContainer()->setLayoutType(Type::VERTICAL);
    else if (value == Direction::HORIZONTAL)
        getInnerContainer()->setLayoutType(Type::HORIZONTAL);
    ScrollView::setDirection(value);
}

void ListView::onSizeChanged()
{
    ScrollView::onSizeChanged();
    // refreshView copies the view's cross size into the container, so a resize makes the old
    // layout stale.
    requestDoLayout();
}

// ---- Refresh ----

void ListView::applyItemLayoutParameter(Widget* item)
{
    // An existing parameter is edited in place; an item without one gets a new linear parameter,
    // attached at the end once it is filled in.
    LayoutParameter* parameter = item->getLayoutParameter();
    LayoutParameter* made = nullptr;
    if (!parameter)
        parameter = made = LinearLayoutParameter::create();
    // A parameter of another kind still gets its margins, but no gravity.
    auto* linear = dynamic_cast<LinearLayoutParameter*>(parameter);
    const int64_t index = getIndex(item);
    // The last item closes the list with the end padding, also when it is the first.
    const bool last = index >= 0 && uint64_t(index) + 1 == items.size();
    const Direction direction = getDirection();
    Margin margin = parameter->getMargin();
    if (direction == Direction::VERTICAL) {
        // A gravity that belongs to the other direction matches no branch and leaves the item's
        // own gravity alone.
        if (linear && gravity == Gravity::LEFT)
            linear->setGravity(LinearLayoutParameter::Gravity::LEFT);
        else if (linear && gravity == Gravity::RIGHT)
            linear->setGravity(LinearLayoutParameter::Gravity::RIGHT);
        else if (linear && gravity == Gravity::CENTER_HORIZONTAL)
            linear->setGravity(LinearLayoutParameter::Gravity::CENTER_HORIZONTAL);
        // The gap is put before each item, so the first takes the padding instead. Three items
        // with top padding 10, margin 4 and bottom padding 6 get tops of 10, 4 and 4 and a last
        // bottom of 6, together 24, which matches what refreshView adds. An item not in the list
        // has index -1 and gets the plain gap without end padding.
        margin = Margin{leftPadding, index == 0 ? topPadding : itemsMargin, rightPadding, last ? bottomPadding : 0.0f};
        parameter->setMargin(margin);
    } else if (direction == Direction::HORIZONTAL) {
        if (linear && gravity == Gravity::TOP)
            linear->setGravity(LinearLayoutParameter::Gravity::TOP);
        else if (linear && gravity == Gravity::BOTTOM)
            linear->setGravity(LinearLayoutParameter::Gravity::BOTTOM);
        else if (linear && gravity == Gravity::CENTER_VERTICAL)
            linear->setGravity(LinearLayoutParameter::Gravity::CENTER_VERTICAL);
        margin = Margin{index == 0 ? leftPadding : itemsMargin, topPadding, last ? rightPadding : 0.0f, bottomPadding};
        parameter->setMargin(margin);
    }
    if (made)
        item->setLayoutParameter(made);
}

// Does the pending layout work at once and returns early when none is pending. Parameters are
// written and the container is sized before the forced layout, which places the items using both.
void ListView::refreshView()
{
    if (!refreshPending)
        return;
    for (size_t i = 0; i < items.size(); ++i) {
        // Makes the z-order follow the list order, replacing values given to the add methods.
        items[i]->setLocalZOrder(int32_t(i));
        applyItemLayoutParameter(items[i]);
    }
    const Size& view = getContentSize();
    // The empty case is split off because size() - 1 would wrap around to a huge count. Three
    // items with a margin of 4 have gaps of 8.
    const auto gaps = items.empty() ? 0.0f : float(items.size() - 1) * itemsMargin;
    if (getDirection() == Direction::VERTICAL) {
        float height = 0.0f;
        // Scaled sizes are summed, so a scaled item takes its visible length. Three items of
        // height 30 with gaps of 8 and paddings of 10 and 6 make a container 114 high.
        for (Widget* item : items)
            height += item->getContentSize().height * item->getScaleY();
        if (!items.empty())
            height += gaps + topPadding + bottomPadding;
        setInnerContainerSize(Size(view.width, height));
    } else if (getDirection() == Direction::HORIZONTAL) {
        float width = 0.0f;
        for (Widget* item : items)
            width += item->getContentSize().width * item->getScaleX();
        if (!items.empty())
            width += gaps + leftPadding + rightPadding;
        setInnerContainerSize(Size(width, view.height));
    }
    getInnerContainer()->forceDoLayout();
    // Cleared last, so that a flag raised during the steps above does not cause another pass.
    refreshPending = false;
}

// As in the other jump methods, the refresh comes first; the base class would otherwise jump by
// the container size from before the latest item changes.
void ListView::jumpToBottom()
{
    refreshView();
    ScrollView::jumpToBottom();
}

void ListView::jumpToTop()
{
    refreshView();
    ScrollView::jumpToTop();
}

void ListView::jumpToLeft()
{
    refreshView();
    ScrollView::jumpToLeft();
}

void ListView::jumpToRight()
{
    refreshView();
    ScrollView::jumpToRight();
}

void ListView::jumpToTopLeft()
{
    refreshView();
    ScrollView::jumpToTopLeft();
}

void ListView::jumpToTopRight()
{
    refreshView();
    ScrollView::jumpToTopRight();
}

void ListView::jumpToBottomLeft()
{
    refreshView();
    ScrollView::jumpToBottomLeft();
}

void ListView::jumpToBottomRight()
{
    refreshView();
    ScrollView::jumpToBottomRight();
}

void ListView::jumpToPercentVertical(float percent)
{
    refreshView();
    ScrollView::jumpToPercentVertical(percent);
}

void ListView::jumpToPercentHorizontal(float percent)
{
    refreshView();
    ScrollView::jumpToPercentHorizontal(percent);
}

void ListView::jumpToPercentBoth(const Vec2& percent)
{
    refreshView();
    ScrollView::jumpToPercentBoth(percent);
}

// ---- Selection ----

void ListView::forwardTouchToParent(TouchEventType phase, Widget* sender, Touch* touch)
{
    ScrollView::forwardTouchToParent(phase, sender, touch);
    // Moves neither change the selection nor raise an item event.
    if (!isTouchEnabled() || phase == TouchEventType::MOVED)
        return;
    // The sender may be nested deep inside an item, such as a button in a row, so the loop climbs
    // until it meets a direct child of the inner container. If it finds none, the selection stays
    // as it was.
    for (Widget* widget = sender; widget; widget = findAncestorWidget(widget)) {
        if (widget->getParent() == getInnerContainer()) {
            curSelectedIndex = getIndex(widget);
            break;
        }
    }
    // The selection is stored before the event goes out, so a callback can read the new index. The
    // sender must not be null here, although the loop above would accept it.
    if (sender->isHighlighted())
        dispatchItemEvent(phase);
}

void ListView::dispatchItemEvent(TouchEventType phase)
{
    // A callback may drop the last reference to the list; this holds it until the second dispatch
    // has finished.
    KeepAlive alive(this);
    // Every phase but BEGAN is reported as the end of a selection; MOVED is already filtered out
    // by forwardTouchToParent.
    const EventType code = phase == TouchEventType::BEGAN ? EventType::ON_SELECTED_ITEM_START
                                                          : EventType::ON_SELECTED_ITEM_END;
    if (itemCallback)
        itemCallback(this, code);
    dispatchEventCallback(this, int32_t(code));
}

// ---- Magnetic scrolling ----

Vec2 ListView::anchorOf(MagneticType type)
{
    // Anchors are fractions of a size, measured from the bottom left. BOTH_END maps to the top
    // left corner, which serves as the start of both a row and a column.
    switch (type) {
    case MagneticType::CENTER: return {0.5f, 0.5f};
    case MagneticType::BOTH_END: return {0.0f, 1.0f};
    case MagneticType::LEFT: return {0.0f, 0.5f};
    case MagneticType::RIGHT: return {1.0f, 0.5f};
    case MagneticType::TOP: return {0.5f, 1.0f};
    case MagneticType::BOTTOM: return {0.5f, 0.0f};
    case MagneticType::NONE: break;
    }
    return {0.0f, 0.0f};
}

Vec2 ListView::itemPositionAtAnchor(const Widget* item, const Vec2& anchor) const
{
    const Size& size = item->getContentSize();
    // The result is in inner container coordinates. An item with its box origin at (0, 200) and
    // size 100 by 50 has its centre at (50, 225).
    return item->getBoundingBox().origin + Vec2(size.width * anchor.x, size.height * anchor.y);
}

// Halves the index range by dropping the end that lies farther from the point, so items must
// already be laid out in order along the scroll axis. With centres at 25, 75, 125, 175 and 225 and
// a point at 160, the range shrinks from 0..4 to 2..4 to 2..3 and item 3 wins, at distance 15
// against 35. On a tie the earlier item is returned.
Widget* ListView::getClosestItem(const Vec2& point, const Vec2& anchor) const
{
    if (items.empty())
        return nullptr;
    const auto distance = [&](size_t index) { return (itemPositionAtAnchor(items[index], anchor) - point).length(); };
    size_t first = 0;
    size_t last = items.size() - 1;
    float firstDistance = distance(first);
    float lastDistance = distance(last);
    while (last - first > 1) {
        const size_t middle = (first + last) / 2;
        const float middleDistance = distance(middle);
        if (firstDistance > lastDistance) {
            first = middle;
            firstDistance = middleDistance;
        } else {
            last = middle;
            lastDistance = middleDistance;
        }
    }
    return firstDistance > lastDistance ? items[last] : items[first];
}

void ListView::scrollToItem(const Widget* item, const Vec2& ratio, const Vec2& itemAnchor, float seconds)
{
    if (!item)
        return;
    const Size& view = getContentSize();
    // The distance the container must move to bring the item's anchor to the given fraction of the
    // view. With view height 300, ratio 0.5, the anchor at 400 and the container at -100, the item
    // shows at 300 and the delta is -150.
    const Vec2 delta = Vec2() - (itemPositionAtAnchor(item, itemAnchor) - Vec2(view.width * ratio.x, view.height * ratio.y)) -
                       getInnerContainerPosition();
    startAutoScroll(delta, seconds, true);
}

Vec2 ListView::getOutOfBoundaryAmount(const Vec2& addition)
{
    // BOTH_END needs no widened limits, as the two ends of the content can already meet the edges
    // of the view.
    if (!magneticAllowedOutOfBoundary || items.empty() || magneticType == MagneticType::NONE ||
        magneticType == MagneticType::BOTH_END)
        return ScrollView::getOutOfBoundaryAmount(addition);
    // Only the amount for the current position is cached; a trial move is computed afresh and must
    // not overwrite it.
    const bool zero = addition.x == 0.0f && addition.y == 0.0f;
    if (zero && isOutOfBoundaryCacheClean())
        return getOutOfBoundaryCache();
    const Size& view = getContentSize();
    const Size& firstSize = items.front()->getContentSize();
    const Size& lastSize = items.back()->getContentSize();
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    switch (magneticType) {
    case MagneticType::CENTER:
        // Moves the limits inwards so that the end items can reach the anchor. In a view 300 wide
        // with a first item 100 wide, the left limit becomes 100, which puts that item's centre at
        // 150.
        left = (view.width - firstSize.width) / 2.0f;
        right = (view.width - lastSize.width) / 2.0f;
        top = (view.height - firstSize.height) / 2.0f;
        bottom = (view.height - lastSize.height) / 2.0f;
        break;
    case MagneticType::LEFT:
    case MagneticType::TOP:
        right = view.width - lastSize.width;
        bottom = view.height - lastSize.height;
        break;
    case MagneticType::RIGHT:
    case MagneticType::BOTTOM:
        left = view.width - firstSize.width;
        top = view.height - firstSize.height;
        break;
    case MagneticType::NONE:
    case MagneticType::BOTH_END: break;
    }
    // Right and top are insets from the far edges, so they are turned into coordinates here; left
    // and bottom are measured from 0 already.
    const Vec2 amount = computeOutOfBoundaryAmount(addition, left, view.width - right, view.height - top, bottom);
    if (zero)
        fillOutOfBoundaryCache(amount);
    return amount;
}

// Changes the length of a fling so that it ends with an item on the anchor, then leaves the
// movement to the base class.
void ListView::startFlingScroll(const Vec2& deltaIn, const Vec2& velocity)
{
    if (items.empty() || magneticType == MagneticType::NONE) {
        ScrollView::startFlingScroll(deltaIn, velocity);
        return;
    }
    Vec2 delta = deltaIn;
    const Direction direction = getDirection();
    if (direction == Direction::VERTICAL)
        delta.x = 0.0f;
    else if (direction == Direction::HORIZONTAL)
        delta.y = 0.0f;
    const Vec2 out = getOutOfBoundaryAmount(delta);
    // A fling that would leave the boundary is left to the bounce-back.
    if (out.x == 0.0f && out.y == 0.0f) {
        MagneticType type = magneticType;
        // Picks the end by the direction of travel: content moving right aligns at the left edge,
        // content moving up at the bottom edge, and the opposite moves at the other edge.
        if (type == MagneticType::BOTH_END) {
            if (direction == Direction::HORIZONTAL)
                type = delta.x > 0.0f ? MagneticType::LEFT : MagneticType::RIGHT;
            else if (direction == Direction::VERTICAL)
                type = delta.y > 0.0f ? MagneticType::BOTTOM : MagneticType::TOP;
        }
        const Vec2 anchor = anchorOf(type);
        const Size& view = getContentSize();
        // The view's anchor point in container coordinates; subtracting delta gives the point that
        // would lie there after the fling. With the container at -100 and a centred anchor in a
        // view of 300, snap is 250. A delta of -120 leads to 370, and if the closest centre is 350
        // the delta becomes -100.
        const Vec2 snap = Vec2() - getInnerContainerPosition() + Vec2(view.width * anchor.x, view.height * anchor.y);
        if (const Widget* item = getClosestItem(snap - delta, anchor))
            delta = snap - itemPositionAtAnchor(item, anchor);
    }
    ScrollView::startFlingScroll(delta, velocity);
}

void ListView::handleRelease(Touch* touch)
{
    // The base class may start a scroll of its own on release; the snap runs only if none is under
    // way, so the two do not compete.
    ScrollView::handleRelease(touch);
    if (!isAutoScrolling())
        magneticSnap();
}

void ListView::magneticSnap()
{
    if (items.empty() || magneticType == MagneticType::NONE)
        return;
    const Vec2 anchor = anchorOf(magneticType);
    const Size& view = getContentSize();
    const Vec2 point = Vec2() - getInnerContainerPosition() + Vec2(view.width * anchor.x, view.height * anchor.y);
    // The same anchor is used for view and item, so a centred item meets the view's centre and a
    // left one its left edge.
    if (const Widget* item = getClosestItem(point, anchor))
        scrollToItem(item, anchor, anchor, getMagneticScrollDuration());
}

// ---- Cloning ----

void ListView::copySubclassProperties(Widget* modelWidget)
{
    ScrollView::copySubclassProperties(modelWidget);
    auto* list = dynamic_cast<ListView*>(modelWidget);
    if (!list)
        return;
    // The model is shared with the source list, not cloned; the setter takes a reference of its
    // own.
    setItemModel(list->model);
    setItemsMargin(list->itemsMargin);
    setGravity(list->gravity);
    itemCallback = list->itemCallback;
}

void ListView::cloneChildWidgets(Widget* modelWidget)
{
    auto* list = dynamic_cast<ListView*>(modelWidget);
    if (!list) {
        ScrollView::cloneChildWidgets(modelWidget);
        return;
    }
    // Iterates over a copy of the source's items, so the loop stays valid if that list changes
    // while widgets are cloned.
    for (Widget* item : RetainedVector<Widget>(list->items)) {
        Widget* copy = item->clone();
        if (!copy)
            continue;
        // The copy is not an item yet, so it gets the margin of an inner item for now; refreshView
        // sets the paddings of the first and last once the order is known.
        applyItemLayoutParameter(copy);
        addChild(copy);
        requestDoLayout();
    }
}

}
