/*
 * Checks where linear and relative layouts put their children, with the arithmetic worked out for
 * small boxes. Helpers create a layout of a given type, add a child and attach the parameter that
 * holds its margins and its gravity or alignment; forcing the layout then moves the children, and
 * the tests read their positions. The y axis points up, so vertical stacks start at the height of
 * the box and count down. Children that the layout cannot place must keep the position they had.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SceneGraphFixture.h"
#include "ui/layouts/Layout.h"
#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/layouts/RelativeLayoutParameter.h"
#include "ui/Widget.h"

namespace {

using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using ax::ui::LinearLayoutParameter;
using ax::ui::Margin;
using ax::ui::RelativeLayoutParameter;
using ax::ui::Widget;
using Align = RelativeLayoutParameter::Align;
using Gravity = LinearLayoutParameter::Gravity;

class LayoutManagerTest : public ax::test::SceneGraphFixture {
protected:
    Layout* layout(Layout::Type type, Size size = Size(100.0f, 100.0f))
    {
        Layout* result = Layout::create();
        result->setContentSize(size);
        result->setLayoutType(type);
        return result;
    }

    // The anchor is 0 unless given, so a child's position is then its lower left corner.
    static Widget* child(Layout* parent, Size size, Vec2 anchor = Vec2())
    {
        Widget* widget = Widget::create();
        widget->setContentSize(size);
        widget->setAnchorPoint(anchor);
        parent->addChild(widget);
        return widget;
    }

    // Margins are given as left, top, right, bottom. Called after the child was added, so it
    // replaces the parameter the layout gave the child by itself.
    static void linear(Widget* widget, Margin margin, Gravity gravity = Gravity::NONE)
    {
        auto* parameter = LinearLayoutParameter::create();
        parameter->setMargin(margin);
        parameter->setGravity(gravity);
        widget->setLayoutParameter(parameter);
    }

    // Siblings refer to each other by the relative name. The target may stay empty for alignments
    // to the parent.
    static void relative(Widget* widget, Align align, std::string_view name, std::string_view target = {},
                         Margin margin = {})
    {
        auto* parameter = RelativeLayoutParameter::create();
        parameter->setAlign(align);
        parameter->setRelativeName(name);
        parameter->setRelativeToWidgetName(target);
        parameter->setMargin(margin);
        widget->setLayoutParameter(parameter);
    }
};

// Both margins of neighbours count in full. The first child is at 100 - 2 - 10 = 88; the second
// goes below the bottom margin, at 88 - 3 - 2 - 10 = 73, or 63 when scaling makes it 20 high. The
// centred stack takes the same steps from 65.
TEST_F(LayoutManagerTest, VerticalStacksFollowMarginsAndTheBoundingBox)
{
    struct Case {
        Layout::Type type;
        float secondScale;
        std::vector<float> ys;
    };
    const Case cases[] = {
        {Layout::Type::VERTICAL, 1.0f, {88.0f, 73.0f}},
        // The stack of 30 starts at 100 - (100 - 30) / 2 = 65.
        {Layout::Type::CENTER_VERTICAL, 1.0f, {53.0f, 38.0f}},
        // A child scaled by 2 takes twice its height.
        {Layout::Type::VERTICAL, 2.0f, {88.0f, 63.0f}},
    };
    for (const Case& c : cases) {
        Layout* box = layout(c.type);
        std::vector<Widget*> children;
        for (int i = 0; i < 2; ++i) {
            Widget* widget = child(box, Size(20.0f, 10.0f));
            linear(widget, {0.0f, 2.0f, 0.0f, 3.0f});
            children.push_back(widget);
        }
        // Scaling leaves the content size at 10, so only a layout that uses the bounding box sees
        // the real height.
        children[1]->setScale(c.secondScale);
        box->forceDoLayout();
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_FLOAT_EQ(children[i]->getPositionY(), c.ys[i]) << int(c.type) << " child " << i;
    }
}

// Gravity picks the place across the stack; then the left margin is added to x and the top margin
// subtracted from y. So right gives 100 - 20 + 1 = 81, bottom gives 0 - 1 = -1, and centring gives
// 50 + 1 = 51 or 50 - 1 = 49 for a centre anchor. Along the stack the anchor counts too: 100 - 1 -
// 5 = 94.
TEST_F(LayoutManagerTest, GravityPlacesChildrenAcrossTheStackingDirection)
{
    struct Case {
        Layout::Type type;
        Gravity gravity;
        Vec2 anchor;
        Vec2 expected;
    };
    // A 20x10 child in a 100x100 layout, with left and top margins of 1.
    const Case cases[] = {
        {Layout::Type::VERTICAL, Gravity::NONE, Vec2(), Vec2(1.0f, 89.0f)},
        {Layout::Type::VERTICAL, Gravity::RIGHT, Vec2(), Vec2(81.0f, 89.0f)},
        {Layout::Type::VERTICAL, Gravity::CENTER_HORIZONTAL, Vec2(0.5f, 0.5f), Vec2(51.0f, 94.0f)},
        {Layout::Type::HORIZONTAL, Gravity::NONE, Vec2(), Vec2(1.0f, 89.0f)},
        {Layout::Type::HORIZONTAL, Gravity::BOTTOM, Vec2(), Vec2(1.0f, -1.0f)},
        {Layout::Type::HORIZONTAL, Gravity::CENTER_VERTICAL, Vec2(0.5f, 0.5f), Vec2(11.0f, 49.0f)},
        // The row of 22 starts at (100 - 22) / 2 = 39.
        {Layout::Type::CENTER_HORIZONTAL, Gravity::NONE, Vec2(), Vec2(40.0f, 89.0f)},
    };
    for (const Case& c : cases) {
        Layout* box = layout(c.type);
        Widget* widget = child(box, Size(20.0f, 10.0f), c.anchor);
        linear(widget, {1.0f, 1.0f, 1.0f, 0.0f}, c.gravity);
        box->forceDoLayout();
        EXPECT_EQ(widget->getPosition(), c.expected) << int(c.type) << " gravity " << int(c.gravity);
    }
}

// The right margin of one child and the left margin of the next add up; the larger does not
// replace the smaller.
TEST_F(LayoutManagerTest, HorizontalRowsContinueAtTheRightEdgePlusMargin)
{
    Layout* box = layout(Layout::Type::HORIZONTAL);
    Widget* first = child(box, Size(20.0f, 10.0f));
    Widget* second = child(box, Size(30.0f, 10.0f));
    linear(first, {2.0f, 0.0f, 5.0f, 0.0f});
    linear(second, {3.0f, 0.0f, 0.0f, 0.0f});
    box->forceDoLayout();
    EXPECT_FLOAT_EQ(first->getPositionX(), 2.0f);
    EXPECT_FLOAT_EQ(second->getPositionX(), 2.0f + 20.0f + 5.0f + 3.0f);
}

TEST_F(LayoutManagerTest, ChildrenThatAreNotPlacedKeepTheirPositions)
{
    Layout* box = layout(Layout::Type::VERTICAL);
    // A plain node is no widget and has no layout parameter, so the stack passes over it.
    ax::Node* plain = ax::Node::create();
    plain->setPosition(Vec2(7.0f, 7.0f));
    box->addChild(plain);
    Widget* relativeOnly = child(box, Size(10.0f, 10.0f));
    relativeOnly->setPosition(Vec2(5.0f, 5.0f));
    // Swaps the linear parameter the layout had given the child for a relative one, which a
    // vertical layout does not use.
    relative(relativeOnly, Align::CENTER_IN_PARENT, "r");
    box->forceDoLayout();
    EXPECT_EQ(plain->getPosition(), Vec2(7.0f, 7.0f));
    EXPECT_EQ(relativeOnly->getPosition(), Vec2(5.0f, 5.0f));

    Layout* absolute = layout(Layout::Type::ABSOLUTE);
    Widget* free = child(absolute, Size(10.0f, 10.0f));
    free->setPosition(Vec2(3.0f, 4.0f));
    // An absolute layout has no manager at all, so forcing it must leave its children alone.
    EXPECT_EQ(absolute->createLayoutManager(), nullptr);
    absolute->forceDoLayout();
    EXPECT_EQ(free->getPosition(), Vec2(3.0f, 4.0f));

    // Centring has to cope with having no children, and below also with a box of size zero.
    // Nothing is compared; finishing is the test.
    layout(Layout::Type::CENTER_VERTICAL)->forceDoLayout();
    layout(Layout::Type::CENTER_HORIZONTAL, Size())->forceDoLayout();
}

// Margins count only on the sides a child is aligned to. Top right gives x 100 - 20 - 3 = 77 and y
// 100 - 10 - 2 = 88, while a centred axis ignores them: (100 - 20) / 2 = 40 and (100 - 10) / 2 =
// 45. No alignment acts like top left.
TEST_F(LayoutManagerTest, ParentAlignmentsWithTheirMargins)
{
    struct Case {
        Align align;
        Vec2 expected;
    };
    // A 20x10 child (anchor 0) in a 100x100 layout with margins left 1, top 2, right 3, bottom 4.
    const Case cases[] = {
        {Align::NONE, Vec2(1.0f, 88.0f)},
        {Align::PARENT_TOP_LEFT, Vec2(1.0f, 88.0f)},
        {Align::PARENT_TOP_CENTER_HORIZONTAL, Vec2(40.0f, 88.0f)},
        {Align::PARENT_TOP_RIGHT, Vec2(77.0f, 88.0f)},
        {Align::PARENT_LEFT_CENTER_VERTICAL, Vec2(1.0f, 45.0f)},
        {Align::CENTER_IN_PARENT, Vec2(40.0f, 45.0f)},
        {Align::PARENT_RIGHT_CENTER_VERTICAL, Vec2(77.0f, 45.0f)},
        {Align::PARENT_LEFT_BOTTOM, Vec2(1.0f, 4.0f)},
        {Align::PARENT_BOTTOM_CENTER_HORIZONTAL, Vec2(40.0f, 4.0f)},
        {Align::PARENT_RIGHT_BOTTOM, Vec2(77.0f, 4.0f)},
    };
    for (const Case& c : cases) {
        Layout* box = layout(Layout::Type::RELATIVE);
        Widget* widget = child(box, Size(20.0f, 10.0f));
        relative(widget, c.align, "w", {}, {1.0f, 2.0f, 3.0f, 4.0f});
        box->forceDoLayout();
        EXPECT_EQ(widget->getPosition(), c.expected) << int(c.align);
    }
}

// The target spans x 30 to 70 and y 40 to 60. Above it the bottom margin counts, 60 + 4 = 64;
// below it the top margin, 40 - 10 - 2 = 28. To its left x is 30 - 10 - 3 = 17, to its right 70 +
// 1 = 71. Centring on it ignores the margins of that axis: 30 + (40 - 10) / 2 = 45.
TEST_F(LayoutManagerTest, SiblingAlignmentsAgainstATargetDeclaredLater)
{
    struct Case {
        Align align;
        Vec2 expected;
    };
    // The target is 40x20 at (30, 40); the widget is 10x10 with anchor 0 and margins 1, 2, 3, 4.
    const Case cases[] = {
        {Align::LOCATION_ABOVE_LEFTALIGN, Vec2(31.0f, 64.0f)},
        {Align::LOCATION_ABOVE_CENTER, Vec2(45.0f, 64.0f)},
        {Align::LOCATION_ABOVE_RIGHTALIGN, Vec2(57.0f, 64.0f)},
        {Align::LOCATION_LEFT_OF_TOPALIGN, Vec2(17.0f, 48.0f)},
        {Align::LOCATION_LEFT_OF_CENTER, Vec2(17.0f, 45.0f)},
        {Align::LOCATION_LEFT_OF_BOTTOMALIGN, Vec2(17.0f, 44.0f)},
        {Align::LOCATION_RIGHT_OF_TOPALIGN, Vec2(71.0f, 48.0f)},
        {Align::LOCATION_RIGHT_OF_CENTER, Vec2(71.0f, 45.0f)},
        {Align::LOCATION_RIGHT_OF_BOTTOMALIGN, Vec2(71.0f, 44.0f)},
        {Align::LOCATION_BELOW_LEFTALIGN, Vec2(31.0f, 28.0f)},
        {Align::LOCATION_BELOW_CENTER, Vec2(45.0f, 28.0f)},
        {Align::LOCATION_BELOW_RIGHTALIGN, Vec2(57.0f, 28.0f)},
    };
    for (const Case& c : cases) {
        Layout* box = layout(Layout::Type::RELATIVE);
        Widget* widget = child(box, Size(10.0f, 10.0f));
        relative(widget, c.align, "w", "target", {1.0f, 2.0f, 3.0f, 4.0f});
        // Added after the widget that refers to it, so placing children simply in the order they
        // were added would use a target that has not been placed yet.
        Widget* target = child(box, Size(40.0f, 20.0f));
        relative(target, Align::PARENT_LEFT_BOTTOM, "target", {}, {30.0f, 0.0f, 0.0f, 40.0f});
        box->forceDoLayout();
        EXPECT_EQ(target->getPosition(), Vec2(30.0f, 40.0f));
        EXPECT_EQ(widget->getPosition(), c.expected) << int(c.align);
    }
}

TEST_F(LayoutManagerTest, ACycleKeepsItsPositionsAndAMissingTargetPlacesAtTheMargins)
{
    Layout* box = layout(Layout::Type::RELATIVE);
    Widget* a = child(box, Size(10.0f, 10.0f));
    Widget* b = child(box, Size(10.0f, 10.0f));
    Widget* lost = child(box, Size(10.0f, 10.0f));
    Widget* normal = child(box, Size(10.0f, 10.0f));
    a->setPosition(Vec2(1.0f, 1.0f));
    b->setPosition(Vec2(2.0f, 2.0f));
    relative(a, Align::LOCATION_BELOW_CENTER, "a", "b");
    // Closes the circle: each of the two waits for the other, so neither can be placed and the
    // layout must still come to an end.
    relative(b, Align::LOCATION_ABOVE_CENTER, "b", "a");
    // No child has this name. The widget then goes to its left and bottom margins, here (5, 0),
    // and not beside anything.
    relative(lost, Align::LOCATION_RIGHT_OF_CENTER, "lost", "nobody", {5.0f, 0.0f, 0.0f, 0.0f});
    relative(normal, Align::PARENT_RIGHT_BOTTOM, "normal");
    box->forceDoLayout();
    EXPECT_EQ(a->getPosition(), Vec2(1.0f, 1.0f));
    EXPECT_EQ(b->getPosition(), Vec2(2.0f, 2.0f));
    EXPECT_EQ(lost->getPosition(), Vec2(5.0f, 0.0f));
    // A child outside the circle is still placed, at 100 - 10 = 90.
    EXPECT_EQ(normal->getPosition(), Vec2(90.0f, 0.0f));
}

TEST_F(LayoutManagerTest, TheLayoutGivesChildrenAParameterOfItsKind)
{
    Layout* box = layout(Layout::Type::ABSOLUTE);
    Widget* widget = child(box, Size(10.0f, 10.0f));
    EXPECT_EQ(widget->getLayoutParameter(), nullptr);
    // Changing the type also reaches children already added and replaces a parameter of the other
    // kind.
    box->setLayoutType(Layout::Type::RELATIVE);
    // The cast gives null both for a missing parameter and for one of the wrong kind, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter()), nullptr);
    box->setLayoutType(Layout::Type::HORIZONTAL);
    EXPECT_NE(dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter()), nullptr);
    // Children added later get theirs on being added, without a further change of type.
    Widget* later = child(box, Size(10.0f, 10.0f));
    EXPECT_NE(dynamic_cast<LinearLayoutParameter*>(later->getLayoutParameter()), nullptr);
}

}
