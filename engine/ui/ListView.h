/*
 * Declares a list that keeps its items in a vector of its own beside the child list inherited from
 * ScrollView, so the child, direction and jump operations are overridden together. Layout is lazy:
 * requestDoLayout raises refreshPending, and doLayout hands over to refreshView, which acts on
 * that flag. Touches enter through forwardTouchToParent and handleRelease, and item events leave
 * through a single ItemCallback.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "ui/ScrollView.h"

namespace ax::ui {

// A scroll view whose children are a list of item widgets laid out one after another by the inner
// container's linear layout, with a margin between items and padding around them, aligned across
// by a gravity. It reports the item the user touched and can snap an item to the centre or an edge
// of the view after a drag or a flick.
class ListView : public ScrollView {
public:
    // The first three values align items horizontally and so suit a vertical list; the other three
    // align them vertically and suit a horizontal one.
    enum class Gravity : int32_t {
        LEFT = 0,
        RIGHT = 1,
        CENTER_HORIZONTAL = 2,
        TOP = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
    };
    enum class MagneticType : int32_t { NONE = 0, CENTER = 1, BOTH_END = 2, LEFT = 3, RIGHT = 4, TOP = 5, BOTTOM = 6 };
    enum class EventType : int32_t { ON_SELECTED_ITEM_START = 0, ON_SELECTED_ITEM_END = 1 };
    using ItemCallback = std::function<void(Object*, EventType)>;

    static ListView* create();

    ~ListView() override;

    std::string getDescription() const override { return "ListView"; }
    bool init() override;

    void setItemModel(Widget* model);
    Widget* getItemModel() const { return model; }
    // Returns the live vector, not a copy: take a copy before a loop that adds or removes items.
    const RetainedVector<Widget>& getItems() const { return items; }
    Widget* getItem(int64_t index) const;
    int64_t getIndex(const Widget* item) const;
    int64_t getCurSelectedIndex() const { return curSelectedIndex; }
    // Stores the index as given, without comparing it with the number of items and without raising
    // an item event.
    void setCurSelectedIndex(int64_t index) { curSelectedIndex = index; }

    void setGravity(Gravity value);
    Gravity getGravity() const { return gravity; }
    // Stores the type without moving the view or raising refreshPending.
    void setMagneticType(MagneticType value) { magneticType = value; }
    MagneticType getMagneticType() const { return magneticType; }
    void setMagneticAllowedOutOfBoundary(bool allowed) { magneticAllowedOutOfBoundary = allowed; }
    void setItemsMargin(float margin);
    float getItemsMargin() const { return itemsMargin; }
    void setPadding(float left, float top, float right, float bottom);
    void setItemCallback(ItemCallback callback) { itemCallback = std::move(callback); }

    Widget* getClosestItem(const Vec2& point, const Vec2& anchor) const;
    Vec2 itemPositionAtAnchor(const Widget* item, const Vec2& anchor) const;
    void scrollToItem(const Widget* item, const Vec2& ratio, const Vec2& itemAnchor, float seconds);
    // Recomputes the item layout and the container size when a refresh is pending.
    void refreshView();

    void addChildWithName(Node* child, int32_t z, std::string_view name) override;
    void addChildWithTag(Node* child, int32_t z, int32_t tag) override;
    void addChildWithZOrder(Node* child, int32_t z) override;
    void addChild(Node* child) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setDirection(Direction value) override;
    // Does no layout work, so repeated requests are cheap: ten calls before the next doLayout
    // leave one recomputation to do.
    void requestDoLayout() override { refreshPending = true; }
    void doLayout() override { refreshView(); }
    void forwardTouchToParent(TouchEventType phase, Widget* sender, Touch* touch) override;

    void jumpToBottom() override;
    void jumpToTop() override;
    void jumpToLeft() override;
    void jumpToRight() override;
    void jumpToTopLeft() override;
    void jumpToTopRight() override;
    void jumpToBottomLeft() override;
    void jumpToBottomRight() override;
    void jumpToPercentVertical(float percent) override;
    void jumpToPercentHorizontal(float percent) override;
    void jumpToPercentBoth(const Vec2& percent) override;

protected:
    ListView() = default;

    // Hook for subclasses that react to a change of the items. An override should call this
    // version too, or the out-of-boundary amount is not marked as stale.
    virtual void markItemsChanged() { markOutOfBoundaryDirty(); }
    virtual void applyItemLayoutParameter(Widget* item);

    void onSizeChanged() override;
    // A subclass has to override this, otherwise its clone would be a plain ListView.
    Widget* newInstanceForClone() override { return ListView::create(); }
    void copySubclassProperties(Widget* model) override;
    void cloneChildWidgets(Widget* model) override;
    Vec2 getOutOfBoundaryAmount(const Vec2& addition) override;
    void startFlingScroll(const Vec2& delta, const Vec2& velocity) override;
    void handleRelease(Touch* touch) override;

private:
    void addItem(Node* child);
    void dispatchItemEvent(TouchEventType phase);
    void magneticSnap();
    static Vec2 anchorOf(MagneticType type);

    Widget* model = nullptr;
    RetainedVector<Widget> items;
    Gravity gravity = Gravity::CENTER_VERTICAL;
    MagneticType magneticType = MagneticType::NONE;
    bool magneticAllowedOutOfBoundary = true;
    float itemsMargin = 0.0f;
    float leftPadding = 0.0f;
    float topPadding = 0.0f;
    float rightPadding = 0.0f;
    float bottomPadding = 0.0f;
    // Starts at -1, which is no valid position since items count from 0.
    int64_t curSelectedIndex = -1;
    // Starts true so that the first refreshView does its work even if no layout was requested.
    bool refreshPending = true;
    ItemCallback itemCallback;
};

}
