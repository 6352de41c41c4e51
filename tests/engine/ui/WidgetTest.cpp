/*
 * Tests how widgets answer touches, focus changes, resizing, percentages, flipping and cloning.
 * The touch tests send gestures through the director's dispatcher and compare one list of strings,
 * into which the widget callbacks, the focus observer and the listener behind the scene all write,
 * so the order of events is checked along with the events themselves. The property tests call the
 * widgets directly. The focused widget is read through a static method, so it is shared between
 * widgets and not a property of one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "ui/EventFocus.h"
#include "ui/layouts/Layout.h"
#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/layouts/RelativeLayoutParameter.h"
#include "ui/Widget.h"

namespace {

using ax::Size;
using ax::Vec2;
using ax::ui::Widget;
using Calls = std::vector<std::string>;

// Records which look it was asked to show and how often its size changed.
class LookWidget : public Widget {
public:
    static LookWidget* create(Calls& calls)
    {
        auto* widget = new LookWidget(calls);
        widget->init();
        widget->autorelease();
        return widget;
    }

    int sizeChanges = 0;

protected:
    explicit LookWidget(Calls& calls) : calls(calls) {}
    // The looks are noted in the order they are asked for, repeats included, so a needless second
    // request would show up in a test.
    void showNormalState() override { calls.push_back("normal"); }
    void showPressedState() override { calls.push_back("pressed"); }
    void showDisabledState() override { calls.push_back("disabled"); }
    // Counts first, then passes the change on, so the widget still reacts to its new size as
    // usual.
    void onSizeChanged() override
    {
        ++sizeChanges;
        Widget::onSizeChanged();
    }

private:
    // Held by reference: the vector must outlive the last change of look.
    Calls& calls;
};

// Notes every focus event the dispatcher delivers.
class FocusObserver : public ax::EventDispatcher::Observer {
public:
    explicit FocusObserver(Calls& calls) : calls(calls) {}
    // Touch events pass through the same dispatcher and would otherwise mix with the focus
    // entries.
    void eventDispatched(const ax::Event& event) override
    {
        if (event.getType() == ax::Event::Type::FOCUS)
            calls.push_back("focus event");
    }

private:
    Calls& calls;
};

class WidgetTouch : public ax::test::WidgetFixture {
protected:
    // A 100x100 touchable widget centred at (200, 200) that records its touch phases and clicks.
    Widget* button(ax::Node* parent)
    {
        // Centred at 200 and 100 wide, the widget covers 150 to 250 on both axes. The tests choose
        // their points by these edges: 190 and 210 are inside, 400 is outside.
        Widget* widget = Widget::create();
        widget->setContentSize(Size(100.0f, 100.0f));
        widget->setPosition(Vec2(200.0f, 200.0f));
        widget->setTouchEnabled(true);
        widget->setTouchCallback([this](ax::Object*, Widget::TouchEventType phase) {
            // The phase is used as an index, so the names must stay in the order of the values of
            // TouchEventType.
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            calls.push_back(names[int(phase)]);
        });
        widget->setClickCallback([this](ax::Object*) { calls.push_back("click"); });
        parent->addChild(widget);
        return widget;
    }

    // A listener after every scene-graph listener, which hears what no widget claimed.
    void listenBehind()
    {
        auto* listener = ax::EventListenerTouchOneByOne::create();
        // Returning false leaves the touch unclaimed, so this listener notes the press and hears
        // nothing of the moves or the release.
        listener->onTouchBegan = [this](ax::Touch*, ax::Event*) {
            calls.push_back("behind");
            return false;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }

    Calls calls;
};

// A click needs the release to happen inside. Leaving the widget still reports a move and drops
// the highlight; the release outside then counts as cancelled, and focus is not taken.
TEST_F(WidgetTouch, DraggingOutAndReleasingCancelsWithoutAClick)
{
    Widget* widget = button(scene);
    press(200.0f, 200.0f);
    EXPECT_TRUE(widget->isHighlighted());
    drag(400.0f, 400.0f);
    EXPECT_FALSE(widget->isHighlighted());
    release(400.0f, 400.0f);
    EXPECT_EQ(calls, (Calls{"began", "moved", "cancelled"}));
    EXPECT_EQ(Widget::getFocusedWidget(), nullptr);
}

TEST_F(WidgetTouch, ReleasingInsideTakesFocusThenEndsThenClicks)
{
    Widget* widget = button(scene);
    FocusObserver observer(calls);
    director->getEventDispatcher()->setObserver(&observer);
    Widget* gained = nullptr;
    // The hook writes its entry before it applies the change itself, which puts "focus" ahead of
    // the focus event in the list.
    widget->setFocusChangedHook([&](Widget* losing, Widget* gaining) {
        calls.push_back("focus");
        gained = gaining;
        widget->applyFocusChange(losing, gaining);
    });
    // The two points differ so that the began position can be told from the release point, and no
    // drag is sent, so no "moved" appears.
    press(190.0f, 210.0f);
    release(210.0f, 190.0f);
    // The observer is a local variable, so the dispatcher must let go of it before the test ends.
    director->getEventDispatcher()->setObserver(nullptr);
    EXPECT_EQ(calls, (Calls{"began", "focus", "focus event", "ended", "click"}));
    EXPECT_EQ(gained, widget);
    EXPECT_EQ(Widget::getFocusedWidget(), widget);
    EXPECT_TRUE(widget->isFocused());
    // The point was flipped to view coordinates and back on its way here, hence the small
    // tolerance.
    EXPECT_NEAR(widget->getTouchBeganPosition().x, 190.0f, 0.01f);
    EXPECT_NEAR(widget->getTouchBeganPosition().y, 210.0f, 0.01f);
}

TEST_F(WidgetTouch, TouchesThatAWidgetMustNotClaimReachTheListenersBehindIt)
{
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas below capture nothing.
        void (*arrange)(Widget* parent, Widget* button);
    };
    const Case cases[] = {
        {"disabled parent", [](Widget* parent, Widget*) { parent->setEnabled(false); }},
        {"disabled grandparent above a plain node",
         [](Widget* parent, Widget*) { parent->setEnabled(false); }},
        {"invisible parent", [](Widget* parent, Widget*) { parent->setVisible(false); }},
        {"disabled button", [](Widget*, Widget* button) { button->setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty scene. The listener from listenBehind belongs to no
        // node, so removing the children would leave it in place, and the second case would then
        // note "behind" twice.
        calls.clear();
        scene->removeAllChildren();
        director->getEventDispatcher()->removeAllListeners();
        Widget* parent = Widget::create();
        scene->addChild(parent);
        ax::Node* holder = parent;
        // The case's name decides the shape of the tree: a name without "plain node" puts the
        // button directly under the parent widget.
        if (std::string(c.name).find("plain node") != std::string::npos) {
            holder = ax::Node::create();
            parent->addChild(holder);
        }
        Widget* widget = button(holder);
        // The state is changed once the button is in the tree, so the button has to take account
        // of an ancestor that changes later.
        c.arrange(parent, widget);
        listenBehind();
        press(200.0f, 200.0f);
        // The single entry shows two things: the press went on to the listener, and the button did
        // not report "began" first.
        EXPECT_EQ(calls, (Calls{"behind"}));
        EXPECT_FALSE(widget->isHighlighted());
    }
}

TEST_F(WidgetTouch, ATouchOutsideAClippingLayoutAboveIsNotClaimed)
{
    ax::ui::Layout* clip = ax::ui::Layout::create();
    clip->setClippingType(ax::ui::Layout::ClippingType::SCISSOR);
    clip->setClippingEnabled(true);
    // The layout covers 0 to 175 and the button 150 to 250, so the visible part of the button is
    // 150 to 175.
    clip->setContentSize(Size(175.0f, 175.0f));
    scene->addChild(clip);
    Widget* widget = button(clip);
    listenBehind();
    // Inside the button but beyond the layout's edge at 175, so the press passes through.
    press(230.0f, 230.0f);
    EXPECT_EQ(calls, (Calls{"behind"}));
    calls.clear();
    // Inside both, so the button claims the touch and the listener behind it hears nothing.
    press(160.0f, 160.0f);
    EXPECT_EQ(calls, (Calls{"began"}));
    EXPECT_TRUE(widget->isAffectedByClipping());
}

TEST_F(WidgetTouch, ACancelledTouchClearsTheHighlightAndReportsCancelled)
{
    Widget* widget = button(scene);
    press(200.0f, 200.0f);
    // The point is still inside the widget, where a release would have clicked; a cancel must not.
    cancel(200.0f, 200.0f);
    EXPECT_FALSE(widget->isHighlighted());
    EXPECT_EQ(calls, (Calls{"began", "cancelled"}));
}

TEST_F(WidgetTouch, ACallbackThatRemovesItsWidgetEndsTheGestureSafely)
{
    Widget* widget = button(scene);
    // Removing the widget drops the scene's reference. This extra one keeps the pointer valid for
    // the check of its parent, and is given back at the end.
    widget->retain();
    // Replaces the click callback that button installed. The widget is taken out of the tree while
    // its own touch is still being handled.
    widget->setClickCallback([this](ax::Object* sender) {
        calls.push_back("click");
        static_cast<Widget*>(sender)->removeFromParent();
    });
    press(200.0f, 200.0f);
    release(200.0f, 200.0f);
    EXPECT_EQ(calls, (Calls{"began", "ended", "click"}));
    EXPECT_EQ(widget->getParent(), nullptr);
    widget->release();
}

TEST_F(WidgetTouch, AWidgetThatLooksDisabledShowsItsDisabledLookOnEveryHighlightChange)
{
    Calls looks;
    LookWidget* widget = LookWidget::create(looks);
    widget->setContentSize(Size(100.0f, 100.0f));
    widget->setPosition(Vec2(200.0f, 200.0f));
    widget->setTouchEnabled(true);
    scene->addChild(widget);
    // Drops whatever was noted while the widget was set up, so the list holds the gesture alone.
    looks.clear();
    press(200.0f, 200.0f);
    // This move stays inside, so the highlight does not change and no look is asked for. Leaving
    // at 400 gives "normal", and the release out there adds nothing.
    drag(200.0f, 210.0f);
    drag(400.0f, 400.0f);
    release(400.0f, 400.0f);
    EXPECT_EQ(looks, (Calls{"pressed", "normal"}));

    looks.clear();
    // The widget stays enabled and merely looks disabled. The same gesture must then never ask for
    // the pressed or the normal look.
    widget->setBright(false);
    press(200.0f, 200.0f);
    drag(400.0f, 400.0f);
    release(400.0f, 400.0f);
    EXPECT_EQ(looks, (Calls{"disabled", "disabled"}));
}

class WidgetProperties : public ax::test::WidgetFixture {};

TEST_F(WidgetProperties, FlippingMirrorsTheDrawingButKeepsTheScaleCallersRead)
{
    Widget* widget = Widget::create();
    widget->setContentSize(Size(10.0f, 10.0f));
    widget->setScaleX(2.0f);
    widget->setFlippedX(true);
    EXPECT_FLOAT_EQ(widget->getScaleX(), 2.0f);
    // The first matrix element carries the x scale: 2 times -1 for the flip gives -2, while
    // getScaleX still reads 2.
    EXPECT_FLOAT_EQ(widget->getTransformToParent().m[0], -2.0f);

    // The copy needs the flag and the unflipped scale. Had it taken -2 as its scale together with
    // the flag, the two signs would cancel out.
    Widget* copy = widget->clone();
    EXPECT_TRUE(copy->isFlippedX());
    EXPECT_FLOAT_EQ(copy->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(copy->getTransformToParent().m[0], -2.0f);

    widget->setFlippedX(false);
    EXPECT_FLOAT_EQ(widget->getTransformToParent().m[0], 2.0f);
}

TEST_F(WidgetProperties, ResizingToTheSameSizeDoesNothing)
{
    Calls looks;
    LookWidget* widget = LookWidget::create(looks);
    widget->setContentSize(Size(10.0f, 20.0f));
    // The count is taken after the first resize, so changes made during creation do not matter.
    const int changes = widget->sizeChanges;
    // Floats near 10 lie about 1e-6 apart, so adding 1e-8 rounds back to 10 and the size is equal.
    widget->setContentSize(Size(10.0f + 1e-8f, 20.0f));
    EXPECT_EQ(widget->sizeChanges, changes);
    widget->setContentSize(Size(11.0f, 20.0f));
    EXPECT_EQ(widget->sizeChanges, changes + 1);
}

TEST_F(WidgetProperties, PercentsFollowTheParentAndStayZeroOnAnAxisWithoutSize)
{
    Widget* parent = Widget::create();
    // A height of zero gives nothing to divide by: the size percent is 50 / 200 = 0.25 on x and
    // stays 0 on y.
    parent->setContentSize(Size(200.0f, 0.0f));
    scene->addChild(parent);
    Widget* child = Widget::create();
    child->setContentSize(Size(50.0f, 30.0f));
    child->setPosition(Vec2(100.0f, 10.0f));
    parent->addChild(child);
    EXPECT_EQ(child->getSizePercent(), Vec2(0.25f, 0.0f));
    EXPECT_EQ(child->getPositionPercent(), Vec2(0.0f, 0.0f));

    parent->setContentSize(Size(200.0f, 100.0f));
    // The position is set again now that the parent has both sizes, which gives 100 / 200 = 0.5
    // and 10 / 100 = 0.1.
    child->setPosition(Vec2(100.0f, 10.0f));
    EXPECT_EQ(child->getPositionPercent(), Vec2(0.5f, 0.1f));

    child->setSizeFromVisualNode(false);
    child->setSizeType(Widget::SizeType::PERCENT);
    // From here the percent decides the size: half of 200x100 is 100x50.
    child->setSizePercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(child->getContentSize(), Size(100.0f, 50.0f));
    child->setPositionType(Widget::PositionType::PERCENT);
    // The parent doubles and the child follows without another call: the size becomes 200x100, and
    // the kept position percents give 0.5 * 400 = 200 and 0.1 * 200 = 20.
    parent->setContentSize(Size(400.0f, 200.0f));
    EXPECT_EQ(child->getContentSize(), Size(200.0f, 100.0f));
    EXPECT_EQ(child->getPosition(), Vec2(200.0f, 20.0f));
}

TEST_F(WidgetProperties, CloningCopiesChildWidgetsParametersAndCallbacksButNotPlainNodes)
{
    int clicks = 0;
    Widget* model = Widget::create();
    model->setName("model");
    model->setContentSize(Size(30.0f, 40.0f));
    model->setClickCallback([&](ax::Object*) { ++clicks; });
    auto* relative = ax::ui::RelativeLayoutParameter::create();
    relative->setRelativeName("me");
    relative->setMargin({1.0f, 2.0f, 3.0f, 4.0f});
    model->setLayoutParameter(relative);
    // Parameters are kept per kind, so the linear one does not push out the relative one set just
    // before.
    model->setLayoutParameter(ax::ui::LinearLayoutParameter::create());
    model->addChild(Widget::create());
    model->addChild(ax::Node::create());

    Widget* copy = model->clone();
    EXPECT_EQ(copy->getName(), "model");
    EXPECT_EQ(copy->getContentSize(), Size(30.0f, 40.0f));
    // Two children went in, but the plain node is left behind.
    ASSERT_EQ(copy->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<Widget*>(copy->getChildren()[0]), nullptr);
    auto* copiedRelative = dynamic_cast<ax::ui::RelativeLayoutParameter*>(
        copy->getLayoutParameterOfKind(ax::ui::LayoutParameter::Kind::RELATIVE));
    ASSERT_NE(copiedRelative, nullptr);
    // The copy owns its own parameter; sharing it would let a change to one widget move the other.
    EXPECT_NE(copiedRelative, relative);
    EXPECT_EQ(copiedRelative->getRelativeName(), "me");
    EXPECT_EQ(copiedRelative->getMargin(), (ax::ui::Margin{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_NE(copy->getLayoutParameter(), nullptr);
}

TEST_F(WidgetProperties, TheNextFocusHookIsAskedOnceAndItsAnswerTakesFocus)
{
    Widget* from = Widget::create();
    Widget* to = Widget::create();
    int asked = 0;
    // Answers for RIGHT alone, so the LEFT query below shows what happens when the hook returns
    // null.
    from->setNextFocusHook([&](Widget::FocusDirection direction) {
        ++asked;
        return direction == Widget::FocusDirection::RIGHT ? to : nullptr;
    });
    EXPECT_EQ(from->findFocusTarget(Widget::FocusDirection::RIGHT, from), to);
    // Checked before the second query, so the count covers the first one alone.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Widget::getFocusedWidget(), to);
    // Without an answer from the hook or a neighbour to go to, the search ends at the widget it
    // started from.
    EXPECT_EQ(from->findFocusTarget(Widget::FocusDirection::LEFT, from), from);
}

TEST_F(WidgetProperties, FocusMovesBetweenWidgetsAndAnUnfocusedLoserStandsForTheFocusedOne)
{
    Widget* first = Widget::create();
    Widget* second = Widget::create();
    // A null loser stands for the state in which nothing had focus yet.
    first->notifyFocusChange(nullptr, first);
    first->notifyFocusChange(first, second);
    EXPECT_FALSE(first->isFocused());
    EXPECT_TRUE(second->isFocused());
    EXPECT_EQ(Widget::getFocusedWidget(), second);
    // The first widget is named as the loser although the second one holds focus. The second must
    // still lose it, or two widgets would be focused at once.
    first->notifyFocusChange(first, first);
    EXPECT_EQ(Widget::getFocusedWidget(), first);
    EXPECT_FALSE(second->isFocused());
}

}
