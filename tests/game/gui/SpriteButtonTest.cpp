/*
 * Checks when a sprite button clicks, how its busy spinner fits, and what it does with a touch.
 * placed() puts a button with a counting callback into the scene, and press sends touches through
 * the real dispatcher. Starting the spinner hides the caption and blocks clicks until it is
 * stopped, so the tests pair the two calls.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "GuiFixture.h"
#include "gui/MultiLabel.h"
#include "gui/SpriteButton.h"

namespace {

using kelvor::SpriteButton;

class SpriteButtonTest : public kelvor::test::GuiFixture {
protected:
    // A brass button centred at (200, 200) inside a plain parent.
    SpriteButton* placed()
    {
        // The button gets a parent of its own, so a test can hide the parent while the button
        // itself stays visible.
        parent = ax::Node::create();
        scene->addChild(parent);
        SpriteButton* button = SpriteButton::create("buttons/brass");
        EXPECT_NE(button, nullptr);
        button->setPosition(ax::Vec2(200.0f, 200.0f));
        button->onClick = [this] { ++clicks; };
        parent->addChild(button);
        frame();
        return button;
    }

    ax::Node* parent = nullptr;
    int clicks = 0;
};

TEST_F(SpriteButtonTest, ClicksOnTouchBeganOnlyWhenShownAndIdle)
{
    SpriteButton* button = placed();
    // One press sends both began and ended but must count as one click.
    press(205.0f, 195.0f);
    EXPECT_EQ(clicks, 1);
    // Ten points beyond half the width from the centre: a button 100 wide ends at x = 250 and the
    // touch lands at 260.
    press(200.0f + button->getContentSize().width / 2.0f + 10.0f, 200.0f);
    EXPECT_EQ(clicks, 1) << "outside the frame";

    parent->setVisible(false);
    press(205.0f, 195.0f);
    EXPECT_EQ(clicks, 1) << "inside an invisible parent";
    parent->setVisible(true);

    button->startSpinner();
    // The second start must not add another gear; the loop below counts the children that are the
    // spinner.
    button->startSpinner();
    int gears = 0;
    for (ax::Node* child : button->getChildren())
        gears += child == button->getSpinner();
    EXPECT_EQ(gears, 1);
    EXPECT_EQ(button->getChildrenCount(), 2u) << "the caption and one gear";
    EXPECT_FALSE(button->caption->isVisible());
    press(205.0f, 195.0f);
    EXPECT_EQ(clicks, 1) << "a busy button ignores touches";
    button->stopSpinner();
    EXPECT_TRUE(button->caption->isVisible());
    press(205.0f, 195.0f);
    EXPECT_EQ(clicks, 2);
}

TEST_F(SpriteButtonTest, TheGearLeavesFivePointsOnEachSideAndNeverGrows)
{
    SpriteButton* button = placed();
    button->setTextureRect(ax::Rect(0.0f, 0.0f, 40.0f, 30.0f));
    button->startSpinner();
    const ax::Size gear = button->getSpinner()->getContentSize();
    // Without a gear taller than 20 the scale below could be 1 and the test would not show any
    // shrinking.
    ASSERT_GT(gear.height, 20.0f);
    // Five points off each side of 40 by 30 leave 30 by 20. A gear of 60 by 60 would get min(0.5,
    // 0.33) = 0.33.
    EXPECT_FLOAT_EQ(button->getSpinner()->getScale(), std::min(30.0f / gear.width, 20.0f / gear.height))
        << "the gear shrinks to leave five points on each side";
    button->stopSpinner();
    // Here 390 by 390 is free, far more than the gear needs, and the scale stops at 1.
    button->setTextureRect(ax::Rect(0.0f, 0.0f, 400.0f, 400.0f));
    button->startSpinner();
    EXPECT_FLOAT_EQ(button->getSpinner()->getScale(), 1.0f);
    button->stopSpinner();
}

TEST_F(SpriteButtonTest, AButtonWithoutCallbackStillClaimsAndACallbackMayRemoveItsButton)
{
    SpriteButton* button = placed();
    button->onClick = nullptr;
    int beneath = 0;
    auto* under = ax::EventListenerTouchOneByOne::create();
    under->onTouchBegan = [&beneath](ax::Touch*, ax::Event*) {
        ++beneath;
        return true;
    };
    // Priority 1 runs after the scene's own listeners, so this one hears only touches the button
    // has not claimed.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(under, 1);
    press(200.0f, 200.0f);
    EXPECT_EQ(beneath, 0) << "the button claims the touch with no callback to run";
    press(500.0f, 500.0f);
    EXPECT_EQ(beneath, 1) << "a touch beside it goes on";
    // The callback captures the local counter by reference, so it is removed before the test
    // returns.
    director->getEventDispatcher()->removeEventListener(under);
    // The parent owns the button, so removal can drop its last reference while its own callback is
    // still running. The press must get through that, and the pointer is not used afterwards.
    button->onClick = [button] { button->removeFromParent(); };
    press(200.0f, 200.0f);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    // A missing frame, whether for the button or its background, gives null instead of a
    // half-built button.
    EXPECT_EQ(SpriteButton::create("no/such-frame"), nullptr);
    EXPECT_EQ(SpriteButton::createWithBackground("buttons/brass", "no/such-frame", true), nullptr);
    SpriteButton* framed = SpriteButton::createWithBackground("title/ok-button-back", "title/ok-button-border", true);
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(framed->backgroundSprite, nullptr);
    const ax::Size& size = framed->getContentSize();
    EXPECT_EQ(framed->backgroundSprite->getPosition(), ax::Vec2(size.width / 2.0f, size.height / 2.0f));
}

}
