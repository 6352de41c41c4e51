/*
 * Pins down the values that events and touches carry: numeric type and key codes, the stop flag,
 * press and repeat state, and the current, previous and start points of a pointer. Objects are
 * built directly and read back through their getters, with no dispatcher or listener involved.
 * Touch and EventMouse both track three points but treat the first position differently, which
 * their two tests set side by side.
 */
#include <gtest/gtest.h>

#include "base/events/EventCustom.h"
#include "base/events/EventKeyboard.h"
#include "base/events/EventMouse.h"
#include "base/events/EventTouch.h"
#include "base/events/Touch.h"

namespace {

using ax::Vec2;

TEST(Event, TypeCodesMatchTheListenerKinds)
{
    struct Case {
        ax::Event::Type type;
        int32_t code;
    };
    // These numbers belong to events and differ from the listener types: a keyboard event is 1,
    // while a keyboard listener reports 3.
    const Case cases[] = {
        {ax::Event::Type::TOUCH, 0},  {ax::Event::Type::KEYBOARD, 1},        {ax::Event::Type::ACCELERATION, 2},
        {ax::Event::Type::MOUSE, 3},  {ax::Event::Type::FOCUS, 4},           {ax::Event::Type::GAME_CONTROLLER, 5},
        {ax::Event::Type::CUSTOM, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int32_t(c.type), c.code);
    // The concrete classes have to pass the right type to their base, which the table above does
    // not check.
    EXPECT_EQ(ax::EventTouch().getType(), ax::Event::Type::TOUCH);
    EXPECT_EQ(ax::EventMouse(ax::EventMouse::MouseEventType::MOUSE_MOVE).getType(), ax::Event::Type::MOUSE);
    EXPECT_EQ(ax::EventKeyboard(ax::EventKeyboard::KeyCode::KEY_A, true, false).getType(), ax::Event::Type::KEYBOARD);
    EXPECT_EQ(ax::EventCustom("x").getType(), ax::Event::Type::CUSTOM);
}

TEST(Event, StopPropagationIsSticky)
{
    ax::EventCustom event("name");
    EXPECT_FALSE(event.isStopped());
    // A new event has no target, and it has no user data until some is given to it.
    EXPECT_EQ(event.getCurrentTarget(), nullptr);
    event.stopPropagation();
    EXPECT_TRUE(event.isStopped());
    EXPECT_EQ(event.getEventName(), "name");
    EXPECT_EQ(event.getUserData(), nullptr);
}

TEST(Event, KeyCodesKeepTheirNumbers)
{
    using K = ax::EventKeyboard::KeyCode;
    struct Case {
        K key;
        int32_t code;
    };
    // A selection of codes that includes the ends of several runs: KEY_0 to KEY_9 spans 76 to 85,
    // and KEY_A to KEY_Z spans 124 to 149, 25 steps for 26 letters. A key inserted in the middle
    // of the enum shifts the later codes and fails here.
    const Case cases[] = {
        {K::KEY_NONE, 0},        {K::KEY_PAUSE, 1},       {K::KEY_PRINT, 3},         {K::KEY_ESCAPE, 6},
        {K::KEY_BACKSPACE, 7},   {K::KEY_TAB, 8},         {K::KEY_CAPS_LOCK, 11},    {K::KEY_RIGHT_CTRL, 15},
        {K::KEY_SUPER, 19},      {K::KEY_INSERT, 20},     {K::KEY_PG_DOWN, 25},      {K::KEY_LEFT_ARROW, 26},
        {K::KEY_DOWN_ARROW, 29}, {K::KEY_KP_ENTER, 35},   {K::KEY_KP_HOME, 36},      {K::KEY_KP_DELETE, 46},
        {K::KEY_F1, 47},         {K::KEY_F12, 58},        {K::KEY_SPACE, 59},        {K::KEY_APOSTROPHE, 67},
        {K::KEY_SLASH, 75},      {K::KEY_0, 76},          {K::KEY_9, 85},            {K::KEY_SEMICOLON, 87},
        {K::KEY_EQUAL, 89},      {K::KEY_LEFT_BRACKET, 119}, {K::KEY_GRAVE, 123},    {K::KEY_A, 124},
        {K::KEY_Z, 149},         {K::KEY_ENTER, 164},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int32_t(c.key), c.code);
}

TEST(Event, KeyboardEventCarriesPressAndRepeat)
{
    // After the key code come the pressed flag and then the repeat flag.
    const ax::EventKeyboard repeat(ax::EventKeyboard::KeyCode::KEY_W, true, true);
    EXPECT_TRUE(repeat.isPressed());
    EXPECT_TRUE(repeat.isRepeat());
    const ax::EventKeyboard release(ax::EventKeyboard::KeyCode::KEY_W, false, false);
    EXPECT_FALSE(release.isPressed());
    EXPECT_EQ(release.getKeyCode(), ax::EventKeyboard::KeyCode::KEY_W);
}

TEST(Touch, FirstPointIsAlsoStartAndPreviousPoint)
{
    auto* touch = new ax::Touch();
    // The first point fills all three positions, so a touch that has not moved yet shows no
    // distance from its previous or start point.
    touch->setTouchPoint(3, 10.0f, 20.0f);
    EXPECT_EQ(touch->getId(), 3);
    EXPECT_EQ(touch->getLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10.0f, 20.0f));

    // From the second update on, the old current point (10, 20) becomes the previous one, and the
    // start point stays put. The last two arguments are force and maximum force.
    touch->setTouchInfo(3, 30.0f, 40.0f, 0.5f, 1.0f);
    EXPECT_EQ(touch->getLocationInView(), Vec2(30.0f, 40.0f));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_FLOAT_EQ(touch->getForce(), 0.5f);

    // Setting a point without force resets both force values to 0 instead of keeping 0.5 and 1.
    touch->setTouchPoint(3, 50.0f, 60.0f);
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(30.0f, 40.0f));
    EXPECT_FLOAT_EQ(touch->getForce(), 0.0f);
    EXPECT_FLOAT_EQ(touch->getMaxForce(), 0.0f);
    touch->release();
}

TEST(EventMouse, FirstCursorPositionKeepsThePreviousPoint)
{
    ax::EventMouse event(ax::EventMouse::MouseEventType::MOUSE_MOVE);
    // -1 stands for no button until one is set.
    EXPECT_EQ(event.getMouseButton(), -1);
    event.setCursorPosition(5.0f, 6.0f);
    EXPECT_EQ(event.getLocationInView(), Vec2(5.0f, 6.0f));
    // Unlike a touch, the first cursor position sets only the current and start points, and the
    // previous one stays at the origin. The next move to (7, 8) makes (5, 6) the previous point.
    EXPECT_EQ(event.getPreviousLocationInView(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(event.getStartLocationInView(), Vec2(5.0f, 6.0f));

    event.setCursorPosition(7.0f, 8.0f);
    EXPECT_EQ(event.getPreviousLocationInView(), Vec2(5.0f, 6.0f));
    EXPECT_EQ(event.getStartLocationInView(), Vec2(5.0f, 6.0f));
}

TEST(EventTouch, StartsAsBeganWithRoomForEveryTouch)
{
    const ax::EventTouch event;
    EXPECT_EQ(event.getEventCode(), ax::EventTouch::EventCode::BEGAN);
    EXPECT_TRUE(event.getTouches().empty());
    // The vector is empty but has its storage reserved, so adding up to kMaxTouches touches does
    // not reallocate.
    EXPECT_GE(event.getTouches().capacity(), ax::EventTouch::kMaxTouches);
}

}
