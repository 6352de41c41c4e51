/*
 * Checks how a list view stacks its items, tracks the selected one, reports touches and snaps to
 * items after a drag. The fixture puts lists at a fixed place in the scene, fills them with plain
 * widgets, and feeds them touches in screen coordinates. Time has two sources that tests drive
 * separately: the clock the list reads, advanced by hand between touch events, and the frame steps
 * passed to update, which move the scrolling. Margins and positions are read after refreshView,
 * which applies pending item changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "WidgetFixture.h"
#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/ListView.h"

namespace {

using ax::Size;
using ax::Vec2;
using ax::ui::ListView;
using ax::ui::Margin;
using ax::ui::Widget;

// A list view that reads the time from the test.
class ClockedListView : public ListView {
public:
    // The list is autoreleased, so it has to be added to a parent, which retains it, to live on.
    // The clock is kept by reference and must outlive the list.
    static ClockedListView* create(const int64_t& clock)
    {
        auto* list = new ClockedListView(clock);
        list->init();
        list->autorelease();
        return list;
    }

protected:
    explicit ClockedListView(const int64_t& clock) : clock(clock) {}
    // Reads through the reference on each call, so a test that changes its counter is seen at
    // once.
    int64_t currentMilliseconds() const override { return clock; }

private:
    const int64_t& clock;
};

class ListViewTest : public ax::test::WidgetFixture {
protected:
    // A vertical list of the given size at (100, 100).
    ClockedListView* list(Size size)
    {
        ClockedListView* made = ClockedListView::create(now);
        made->setContentSize(size);
        made->setPosition(Vec2(100.0f, 100.0f));
        scene->addChild(made);
        return made;
    }

    // Items are 80 wide, leaving 20 free in the 100 wide lists. They ignore touches by default, so
    // that a press reaches the list itself.
    static Widget* item(ListView* parent, float height, bool touchable = false)
    {
        Widget* widget = Widget::create();
        widget->setContentSize(Size(80.0f, height));
        widget->setTouchEnabled(touchable);
        parent->addChild(widget);
        return widget;
    }

    // Needs a widget that already has a layout parameter, as the pointer is not checked.
    static Margin marginOf(const Widget* widget) { return widget->getLayoutParameter()->getMargin(); }

    // The centre of an item in the list view's own coordinates.
    static float centreInView(ListView* parent, const Widget* widget)
    {
        const ax::Rect box = widget->getBoundingBox();
        // Item boxes are relative to the inner container, so the container's own offset, negative
        // while the list is scrolled up to its top, is added.
        return parent->getInnerContainerPosition().y + box.origin.y + box.size.height * 0.5f;
    }

    // Steps the list at 60 frames a second until the time is used up: 1.01 seconds takes 61
    // updates. The clock in now does not move.
    static void run(ListView* parent, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 1.0f / 60.0f)
            parent->update(1.0f / 60.0f);
    }

    // In milliseconds, and shared by every list the test makes.
    int64_t now = 1'000'000;
};

TEST_F(ListViewTest, TheContainerHoldsItemsMarginsAndPaddingOrFillsTheView)
{
    struct Case {
        int items;
        float viewHeight;
        float containerHeight;
    };
    const Case cases[] = {
        {3, 100.0f, 2 * 10.0f + 5.0f + 5.0f + 120.0f},
        {3, 200.0f, 200.0f},
        {0, 100.0f, 100.0f},
        {1, 20.0f, 5.0f + 40.0f + 5.0f},
    };
    for (const Case& c : cases) {
        ListView* view = list(Size(100.0f, c.viewHeight));
        view->setItemsMargin(10.0f);
        view->setPadding(0.0f, 5.0f, 0.0f, 5.0f);
        for (int i = 0; i < c.items; ++i)
            item(view, 40.0f);
        view->refreshView();
        EXPECT_EQ(view->getInnerContainerSize(), Size(100.0f, c.containerHeight)) << c.items;
    }
}

TEST_F(ListViewTest, EachItemGetsTheMarginOfItsPlaceAndTheLastOneTheEndPadding)
{
    ListView* view = list(Size(100.0f, 300.0f));
    view->setItemsMargin(10.0f);
    // The order is left, top, right, bottom, as in Margin; four different values show up any
    // mix-up.
    view->setPadding(1.0f, 5.0f, 2.0f, 6.0f);
    Widget* only = item(view, 40.0f);
    view->refreshView();
    EXPECT_EQ(marginOf(only), (Margin{1.0f, 5.0f, 2.0f, 6.0f}));

    // Adding an item asks for a refresh, which moves the end padding to the new last item.
    Widget* second = item(view, 40.0f);
    Widget* third = item(view, 40.0f);
    view->refreshView();
    // The first item keeps the top padding but loses the bottom one, as it is no longer last.
    // Later items take the gap of 10 as their top margin.
    EXPECT_EQ(marginOf(only), (Margin{1.0f, 5.0f, 2.0f, 0.0f}));
    EXPECT_EQ(marginOf(second), (Margin{1.0f, 10.0f, 2.0f, 0.0f}));
    EXPECT_EQ(marginOf(third), (Margin{1.0f, 10.0f, 2.0f, 6.0f}));
    // Stacked from the top of the 300 high container: 5 padding, then 10 between items.
    EXPECT_FLOAT_EQ(only->getBoundingBox().getMaxY(), 295.0f);
    EXPECT_FLOAT_EQ(second->getBoundingBox().getMaxY(), 245.0f);
    EXPECT_FLOAT_EQ(third->getBoundingBox().getMaxY(), 195.0f);
}

TEST_F(ListViewTest, GravityAlignsItemsAcrossTheList)
{
    struct Case {
        ListView::Gravity gravity;
        float left;
    };
    // With 80 wide items in a 100 wide list, the right edge leaves 20 on the left and centring
    // leaves 10.
    for (const Case c : {Case{ListView::Gravity::LEFT, 0.0f}, Case{ListView::Gravity::RIGHT, 20.0f},
                         Case{ListView::Gravity::CENTER_HORIZONTAL, 10.0f}}) {
        ListView* view = list(Size(100.0f, 100.0f));
        view->setGravity(c.gravity);
        Widget* widget = item(view, 40.0f);
        view->refreshView();
        EXPECT_FLOAT_EQ(widget->getBoundingBox().getMinX(), c.left) << int(c.gravity);
    }
}

TEST_F(ListViewTest, RemovingItemsKeepsTheSelectedIndexOnTheSameItem)
{
    ListView* view = list(Size(100.0f, 100.0f));
    std::vector<Widget*> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(item(view, 40.0f));
    ax::Node* plain = ax::Node::create();
    view->addChild(plain);
    // A child that is not a widget is added to the list but is not counted as an item.
    EXPECT_EQ(view->getItems().size(), 4u);

    view->setCurSelectedIndex(2);
    // Removing a non-item must leave the index alone, as must removing an item after the selected
    // one.
    view->removeChild(plain, true);
    EXPECT_EQ(view->getCurSelectedIndex(), 2);
    view->removeChild(items[3], true);
    EXPECT_EQ(view->getCurSelectedIndex(), 2);
    // An item before the selected one goes, so the index drops from 2 to 1 and still names the
    // same widget.
    view->removeChild(items[0], true);
    EXPECT_EQ(view->getCurSelectedIndex(), 1);
    EXPECT_EQ(view->getItem(1), items[2]);
    // Removing the selected item itself leaves no selection, which is -1.
    view->removeChild(items[2], true);
    EXPECT_EQ(view->getCurSelectedIndex(), -1);
    view->removeAllChildren();
    EXPECT_TRUE(view->getItems().empty());
}

TEST_F(ListViewTest, TouchingAnItemSelectsItAndReportsStartAndEnd)
{
    ListView* view = list(Size(100.0f, 200.0f));
    std::vector<Widget*> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(item(view, 50.0f, i != 2));
    // Four items of 50 fill the view exactly, so on screen the first covers 250 to 300 and the
    // next 200 to 250.
    view->jumpToTop();
    std::vector<ListView::EventType> events;
    view->setItemCallback([&](ax::Object*, ListView::EventType event) { events.push_back(event); });

    // The second item covers 200..250 on screen.
    press(140.0f, 225.0f);
    release(140.0f, 225.0f);
    EXPECT_EQ(view->getCurSelectedIndex(), 1);
    EXPECT_EQ(events, (std::vector<ListView::EventType>{ListView::EventType::ON_SELECTED_ITEM_START,
                                                         ListView::EventType::ON_SELECTED_ITEM_END}));

    // A touch dragged off its item ends without the item highlighted: no item event for the end.
    events.clear();
    press(140.0f, 275.0f);
    drag(300.0f, 275.0f);
    release(300.0f, 275.0f);
    // The press alone made the selection, so leaving the item before the release does not undo it.
    EXPECT_EQ(view->getCurSelectedIndex(), 0);
    EXPECT_EQ(events, (std::vector<ListView::EventType>{ListView::EventType::ON_SELECTED_ITEM_START}));
}

TEST_F(ListViewTest, ACentreMagnetBringsTheNearestItemToTheMiddleAfterASlowDrag)
{
    ListView* view = list(Size(100.0f, 200.0f));
    view->setMagneticType(ListView::MagneticType::CENTER);
    std::vector<Widget*> items;
    for (int i = 0; i < 10; ++i)
        items.push_back(item(view, 50.0f));
    // The container is 500 high in a 200 high view, so at the top its offset is -300 and the
    // view's middle lies over 400.
    view->jumpToTop();
    // Drag up by 60 over a second: no fling, so the snap decides.
    press(150.0f, 150.0f);
    now += 500;
    drag(150.0f, 180.0f);
    now += 500;
    drag(150.0f, 210.0f);
    now += 500;
    release(150.0f, 210.0f);
    // The snap has to start with the release; otherwise the checks after run could pass without
    // any scrolling.
    ASSERT_TRUE(view->isAutoScrolling());
    run(view, 1.01f);
    EXPECT_FALSE(view->isAutoScrolling());
    // The view's middle was over container height 340; item 3 (centre 325) was nearest and now sits on it.
    EXPECT_NEAR(centreInView(view, items[3]), 100.0f, 0.01f);
}

TEST_F(ListViewTest, BothEndsMagnetAlignsAnItemWithTheBottomAfterAnUpwardFlick)
{
    ListView* view = list(Size(100.0f, 200.0f));
    view->setMagneticType(ListView::MagneticType::BOTH_END);
    std::vector<Widget*> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(item(view, 50.0f));
    view->jumpToTop();
    press(150.0f, 150.0f);
    // Steps of 10 every 20 milliseconds are fast enough for a fling, unlike the slow drag in the
    // centre test.
    for (int i = 1; i <= 4; ++i) {
        now += 20;
        drag(150.0f, 150.0f + 10.0f * float(i));
    }
    now += 20;
    release(150.0f, 190.0f);
    ASSERT_TRUE(view->isAutoScrolling());
    run(view, 4.0f);
    EXPECT_FALSE(view->isAutoScrolling());
    const float bottom = view->getInnerContainerPosition().y;
    bool aligned = false;
    // An item is aligned when its lower edge, moved by the container's offset, falls on the view's
    // bottom at 0. Which item it is depends on how far the fling carries, so any may match.
    for (const Widget* widget : items)
        aligned = aligned || std::fabs(bottom + widget->getBoundingBox().getMinY()) < 0.01f;
    EXPECT_TRUE(aligned) << "container at " << bottom;
    // The list starts at 200 - 1000 = -800 and the drag moves it by 40. Ending beyond -760 shows
    // that the flick carried it further, not back to where the finger let go.
    EXPECT_GT(bottom, -800.0f + 40.0f);
}

}
