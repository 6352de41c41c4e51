/*
 * Drives ScrollView and its bar with simulated touches, wheel events and time, and checks the
 * inner container's position and the events reported. Two sources of time are kept apart: a clock
 * owned by the test, which dragBy advances and the view reads to judge a drag's speed, and the
 * steps that run hands to update, which move animations. In a vertical view the container's y goes
 * from view height minus content height, where the top shows, to 0, where the bottom shows. The
 * bar tests call the bar directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "WidgetFixture.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventMouse.h"
#include "ui/ScrollView.h"
#include "ui/ScrollViewBar.h"
#include "ui/fonts/SystemFont.h"

namespace {

using ax::Size;
using ax::Vec2;
using ax::ui::ScrollView;
using ax::ui::ScrollViewBar;
using ax::ui::Widget;
using Event = ScrollView::EventType;
using Events = std::vector<Event>;

// A scroll view that reads the time from the test.
class ClockedScrollView : public ScrollView {
public:
    static ClockedScrollView* create(const int64_t& clock)
    {
        auto* view = new ClockedScrollView(clock);
        view->init();
        view->autorelease();
        return view;
    }

protected:
    explicit ClockedScrollView(const int64_t& clock) : clock(clock) {}
    int64_t currentMilliseconds() const override { return clock; }

private:
    // Held by reference, so the view sees each change the test makes to its clock; the clock has
    // to outlive the view.
    const int64_t& clock;
};

class ScrollViewTest : public ax::test::WidgetFixture {
protected:
    // A vertical view of 400x400 at (100, 100) over a container of the given height.
    ClockedScrollView* view(float containerHeight)
    {
        ClockedScrollView* made = ClockedScrollView::create(now);
        made->setContentSize(Size(400.0f, 400.0f));
        made->setPosition(Vec2(100.0f, 100.0f));
        made->setInnerContainerSize(Size(400.0f, containerHeight));
        // Set after the sizes and the position, so that anything they report stays out of events.
        made->setScrollCallback([this](ax::Object*, Event event) { events.push_back(event); });
        scene->addChild(made);
        return made;
    }

    // A drag in steps of the given size, each after the given milliseconds.
    void dragBy(float fromY, float step, int steps, int64_t milliseconds)
    {
        press(300.0f, fromY);
        float y = fromY;
        for (int i = 0; i < steps; ++i) {
            now += milliseconds;
            y += step;
            drag(300.0f, y);
        }
        // The release comes one more interval after the last move and at the same place, so a drag
        // of n steps lasts n + 1 intervals.
        now += milliseconds;
        release(300.0f, y);
    }

    static void run(ScrollView* scrollView, float seconds, float step = 1.0f / 60.0f)
    {
        // A step that begins before the end runs whole, so up to about one step more than the
        // given seconds may pass.
        for (float t = 0.0f; t < seconds; t += step)
            scrollView->update(step);
    }

    bool has(Event event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    long count(Event event) const { return std::count(events.begin(), events.end(), event); }

    int64_t now = 1'000'000;
    Events events;
};

TEST_F(ScrollViewTest, ADragWithoutBounceStopsExactlyAtTheEdge)
{
    ScrollView* scrollView = view(1000.0f);
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, -600.0f);
    dragBy(150.0f, 100.0f, 3, 1000);
    EXPECT_NEAR(scrollView->getInnerContainerPosition().y, -300.0f, 0.05f);
    EXPECT_EQ(count(Event::SCROLLING_BEGAN), 1);
    EXPECT_EQ(count(Event::SCROLLING), 3);
    EXPECT_EQ(events.back(), Event::SCROLLING_ENDED);
    EXPECT_FALSE(has(Event::SCROLL_TO_BOTTOM));

    events.clear();
    dragBy(150.0f, 110.0f, 3, 1000);
    // -300 + 330 would be 30 past the edge; without bounce the container stops at 0.
    EXPECT_NEAR(scrollView->getInnerContainerPosition().y, 0.0f, 1e-3f);
    EXPECT_EQ(count(Event::SCROLL_TO_BOTTOM), 1);
    EXPECT_FALSE(scrollView->isAutoScrolling());
}

TEST_F(ScrollViewTest, WithBounceADragPastTheEdgeFollowsAtHalfSpeedAndSpringsBackInOneSecond)
{
    ScrollView* scrollView = view(1000.0f);
    scrollView->setBounceEnabled(true);
    dragBy(450.0f, -100.0f, 2, 1000);
    // The first step starts inside the edge and moves fully, the second half as far.
    EXPECT_NEAR(scrollView->getInnerContainerPosition().y, -750.0f, 0.05f);
    ASSERT_TRUE(scrollView->isAutoScrolling());
    events.clear();
    run(scrollView, 0.5f);
    EXPECT_TRUE(scrollView->isAutoScrolling());
    EXPECT_LT(scrollView->getInnerContainerPosition().y, -600.0f);
    EXPECT_TRUE(has(Event::BOUNCE_TOP));
    // Together 1.01 s, just past the one second the spring takes, so the container has landed on
    // the edge and the end is reported once.
    run(scrollView, 0.51f);
    EXPECT_FALSE(scrollView->isAutoScrolling());
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, -600.0f);
    EXPECT_EQ(count(Event::AUTOSCROLL_ENDED), 1);
}

TEST_F(ScrollViewTest, OnlyAFlickFasterThanHalfASecondCarriesOn)
{
    struct Case {
        int64_t stepMilliseconds;
        bool carriesOn;
    };
    ScrollView* previous = nullptr;
    for (const Case c : {Case{200, false}, Case{20, true}}) {
        // Both views cover the same rectangle, so the old one has to go before the new one is
        // dragged.
        if (previous)
            scene->removeChild(previous, true);
        events.clear();
        // So tall that neither the drag of 80 points nor the run of 560 after it comes near an
        // edge.
        ScrollView* scrollView = view(100000.0f);
        previous = scrollView;
        const float start = scrollView->getInnerContainerPosition().y;
        dragBy(150.0f, 20.0f, 4, c.stepMilliseconds);
        EXPECT_NEAR(scrollView->getInnerContainerPosition().y, start + 80.0f, 0.05f);
        // Four moves and the release make five intervals: 5 x 200 ms = 1 s is too slow, 5 x 20 ms
        // = 0.1 s carries on.
        EXPECT_EQ(scrollView->isAutoScrolling(), c.carriesOn);
        if (!c.carriesOn)
            continue;
        // Five moves of 80 points in 0.1 s: 800 points a second, carried on by 0.7 of that over
        // the fourth root of 160 seconds (3.56 s); the eased end is within a float step of the
        // target a little before that.
        run(scrollView, 3.0f);
        EXPECT_TRUE(scrollView->isAutoScrolling());
        run(scrollView, 0.6f);
        EXPECT_FALSE(scrollView->isAutoScrolling());
        EXPECT_NEAR(scrollView->getInnerContainerPosition().y, start + 80.0f + 560.0f, 0.5f);
    }
}

TEST_F(ScrollViewTest, AWheelStepScrollsTwentyPointsAndEndsScrolling)
{
    ScrollView* scrollView = view(1000.0f);
    ax::EventMouse wheel(ax::EventMouse::MouseEventType::MOUSE_SCROLL);
    // Cursor heights are written as 864 minus y: y = 300 lies within the view's 100 to 500, the
    // later y = 50 does not.
    wheel.setCursorPosition(300.0f, 864.0f - 300.0f);
    wheel.setScrollData(0.0f, 2.0f);
    director->getEventDispatcher()->dispatchEvent(&wheel);
    // Two wheel units of 20 points each: -600 + 40 = -560.
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, -560.0f);
    EXPECT_EQ(events.back(), Event::SCROLLING_ENDED);
    EXPECT_FALSE(scrollView->isScrolling());

    // Outside the view the wheel is not the view's.
    events.clear();
    wheel.setCursorPosition(50.0f, 864.0f - 50.0f);
    director->getEventDispatcher()->dispatchEvent(&wheel);
    EXPECT_TRUE(events.empty());
}

TEST_F(ScrollViewTest, AButtonInsideKeepsASmallWobbleAndGivesARealDragToTheView)
{
    ScrollView* scrollView = view(1000.0f);
    Widget* button = Widget::create();
    button->setContentSize(Size(100.0f, 100.0f));
    // With the container at y = -600 and the view at (100, 100), this is 200 + 100 = 300 across
    // and 800 - 600 + 100 = 300 up on screen.
    button->setPosition(Vec2(200.0f, 800.0f));
    button->setTouchEnabled(true);
    int clicks = 0;
    button->setClickCallback([&](ax::Object*) { ++clicks; });
    scrollView->addChild(button);
    EXPECT_EQ(button->getParent(), scrollView->getInnerContainer());

    // The button's centre is at (300, 300) on screen.
    const float threshold = 0.04375f * float(ax::getScreenDPI());
    press(300.0f, 300.0f);
    drag(300.0f, 300.0f + threshold * 0.5f);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, -600.0f);
    release(300.0f, 300.0f + threshold * 0.5f);
    EXPECT_EQ(clicks, 1);

    press(300.0f, 300.0f);
    drag(300.0f, 300.0f + threshold * 4.0f);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_GT(scrollView->getInnerContainerPosition().y, -600.0f);
    release(300.0f, 300.0f + threshold * 4.0f);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollViewTest, DestinationsFollowTheDirection)
{
    ScrollView* scrollView = view(1000.0f);
    scrollView->jumpToPercentVertical(100.0f);
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, 0.0f);
    scrollView->jumpToPercentVertical(0.0f);
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, -600.0f);
    scrollView->jumpToBottom();
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, 0.0f);
    scrollView->jumpToTopLeft();
    // A diagonal jump does nothing in a vertical view: the container stays at 0, where a jump to
    // the top would give -600.
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, 0.0f);
    scrollView->jumpToTop();
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, -600.0f);

    scrollView->scrollToBottom(0.5f, false);
    run(scrollView, 0.25f);
    // The scroll is not eased, so half the time is half the way. One step of 1/60 s covers 600 /
    // 30 = 20 points, and the tolerance of 25 allows for one step more.
    EXPECT_NEAR(scrollView->getInnerContainerPosition().y, -300.0f, 25.0f);
    run(scrollView, 0.27f);
    EXPECT_FLOAT_EQ(scrollView->getInnerContainerPosition().y, 0.0f);

    // Taller than the container's 1000, so the container has to grow with the view.
    scrollView->setContentSize(Size(400.0f, 1200.0f));
    EXPECT_EQ(scrollView->getInnerContainerSize(), Size(400.0f, 1200.0f));
}

TEST_F(ScrollViewTest, AnEmptyViewGivesNoUndefinedPositions)
{
    // No size is set, and the scroll below takes zero seconds: inputs where a share of a length or
    // of a duration could turn into zero divided by zero.
    ScrollView* scrollView = ScrollView::create();
    scene->addChild(scrollView);
    scrollView->jumpToPercentVertical(50.0f);
    scrollView->scrollToTop(0.0f, true);
    scrollView->update(0.1f);
    scrollView->getVerticalScrollBar()->onScrolled(Vec2(0.0f, 3.0f));
    for (const Vec2& p : {scrollView->getInnerContainerPosition(), scrollView->getVerticalScrollBar()->getPosition()}) {
        EXPECT_FALSE(std::isnan(p.x));
        EXPECT_FALSE(std::isnan(p.y));
    }
    EXPECT_FALSE(std::isnan(scrollView->getVerticalScrollBar()->getLength()));
}

class ScrollBarTest : public ScrollViewTest {};

TEST_F(ScrollBarTest, TheLengthShowsTheVisiblePartAndShrinksWhilePulledPastAnEdge)
{
    struct Case {
        float containerHeight;
        Vec2 outOfBoundary;
        float length;
        float y;
    };
    // The length is 360 times the visible height over the content height: 400 / 800 gives 180, and
    // 400 / (400 + 200) gives 240. With the content at its bottom, the bar sits at the start of
    // its track, 20 up.
    const Case cases[] = {
        // The full track of 400 - 2 x 20 at the start of it.
        {400.0f, Vec2(), 360.0f, 20.0f},
        {800.0f, Vec2(), 180.0f, 20.0f},
        // Pulled 10 past the top: as if the content were 200 taller.
        {400.0f, Vec2(0.0f, 10.0f), 360.0f * 400.0f / 600.0f, 20.0f},
    };
    for (const Case& c : cases) {
        ScrollView* scrollView = view(c.containerHeight);
        scrollView->jumpToBottom();
        ScrollViewBar* bar = scrollView->getVerticalScrollBar();
        ASSERT_NE(bar, nullptr);
        bar->onScrolled(c.outOfBoundary);
        EXPECT_NEAR(bar->getLength(), c.length, 1e-3f) << c.containerHeight;
        EXPECT_NEAR(bar->getPositionY(), c.y, 1e-3f);
        EXPECT_FLOAT_EQ(bar->getPositionX(), 380.0f);
    }
    EXPECT_EQ(view(400.0f)->getHorizontalScrollBar(), nullptr);
}

TEST_F(ScrollBarTest, ABarFadesAfterScrollingUnlessATouchHoldsIt)
{
    ScrollView* scrollView = view(1000.0f);
    ScrollViewBar* bar = scrollView->getVerticalScrollBar();
    // A fade takes 0.2 s, as the halving after 0.1 s below shows, so 0.3 s ends it.
    bar->update(0.3f);
    EXPECT_EQ(bar->getShownOpacity(), 0);
    bar->onScrolled(Vec2());
    EXPECT_EQ(bar->getShownOpacity(), 102);
    bar->update(0.1f);
    EXPECT_EQ(bar->getShownOpacity(), 51);

    bar->onTouchBegan();
    bar->update(0.5f);
    EXPECT_EQ(bar->getShownOpacity(), 51);
    bar->onTouchEnded();
    bar->update(0.1f);
    // The end of the touch gives the fade its full 0.2 s again: 0.1 s into it the bar is at half
    // of 102 once more, and another 0.1 s brings 0.
    EXPECT_EQ(bar->getShownOpacity(), 51);
    bar->update(0.1f);
    EXPECT_EQ(bar->getShownOpacity(), 0);

    // The opacity setting shows only at the next scroll.
    bar->setOpacity(200);
    EXPECT_EQ(bar->getShownOpacity(), 0);
    bar->onScrolled(Vec2());
    EXPECT_EQ(bar->getShownOpacity(), 200);
    bar->setAutoHideEnabled(false);
    // Without auto-hide the bar shows at full strength at once, with no scroll needed and in place
    // of the 200 set before.
    EXPECT_EQ(bar->getShownOpacity(), 255);
}

}
