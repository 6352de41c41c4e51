/*
 * Opens real windows and checks what RenderViewImpl makes of the window library's notifications.
 * Most tests call its static callbacks directly and compare what arrives at the event dispatcher,
 * the input method or a focused text field. RenderViewImplTest sets an EventLog as the
 * dispatcher's observer, and open() empties it once the window exists, so that only later events
 * count. Where the window system itself has to answer, as for resizing, full screen or real input,
 * the tests poll until it has. Failures to create a window end the process, so those tests run in
 * a child and look at its exit code.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventKeyboard.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventListenerKeyboard.h"
#include "base/events/EventMouse.h"
#include "base/events/EventTouch.h"
#include "base/events/IMEDelegate.h"
#include "platform/Application.h"
#include "platform/RenderViewImpl.h"
#include "platform/TextInputSink.h"
#include "renderer/Renderer.h"
#include "renderer/backend/GL.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"
#include "support/WaitUntil.h"

namespace {

using ax::EventMouse;

// The folder is a string constant set by the build.
std::string imageFixture(const std::string& name)
{
    return std::string(KELVOR_IMAGE_FIXTURES) + "/" + name;
}
using ax::RenderViewImpl;

// One dispatched event, reduced to what the window tests look at.
struct Seen {
    ax::Event::Type type;
    std::string name;
    // Filled in only for the resized and positioned events; it stays zero for others.
    ax::Vec2 vector;
    // Its meaning depends on type: the touch's event code, the kind of mouse event or the key
    // code. Custom events leave it at 0.
    int32_t code = 0;
    // -1 stands for no button, and is also what events other than mouse events keep.
    int32_t button = -1;
    ax::Vec2 point;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    bool pressed = false;
    bool repeat = false;
};

// Copies what it needs from each event during dispatch, so the tests can look at it after the
// event object is gone.
class EventLog : public ax::EventDispatcher::Observer {
public:
    // The director's own notifications are not the window's business here.
    void eventDispatched(const ax::Event& event) override
    {
        if (event.getType() == ax::Event::Type::CUSTOM &&
            static_cast<const ax::EventCustom&>(event).getEventName().starts_with("director_"))
            return;
        Seen seen;
        seen.type = event.getType();
        switch (event.getType()) {
        case ax::Event::Type::CUSTOM: record(static_cast<const ax::EventCustom&>(event), seen); break;
        case ax::Event::Type::TOUCH: seen.code = int32_t(static_cast<const ax::EventTouch&>(event).getEventCode()); break;
        case ax::Event::Type::MOUSE: record(static_cast<const ax::EventMouse&>(event), seen); break;
        case ax::Event::Type::KEYBOARD: record(static_cast<const ax::EventKeyboard&>(event), seen); break;
        default: break;
        }
        // Event types without a case above are recorded too, with their type alone. summary()
        // skips them, so events can be longer than the summary.
        events.push_back(seen);
    }

    // Names like "touch 0", "mouse 1" or a custom event's name, in dispatch order.
    std::vector<std::string> summary() const
    {
        std::vector<std::string> names;
        for (const Seen& seen : events) {
            switch (seen.type) {
            case ax::Event::Type::CUSTOM: names.push_back(seen.name); break;
            case ax::Event::Type::TOUCH: names.push_back("touch " + std::to_string(seen.code)); break;
            case ax::Event::Type::MOUSE: names.push_back("mouse " + std::to_string(seen.code)); break;
            case ax::Event::Type::KEYBOARD: names.push_back("key " + std::to_string(seen.code)); break;
            default: break;
            }
        }
        return names;
    }

    // Returns the first custom event of that name, or null if there was none. The pointer leads
    // into events and is invalid once another event is recorded or the list is cleared.
    const Seen* find(std::string_view name) const
    {
        for (const Seen& seen : events) {
            if (seen.name == name)
                return &seen;
        }
        return nullptr;
    }

    std::vector<Seen> events;

private:
    void record(const ax::EventCustom& event, Seen& seen)
    {
        seen.name = event.getEventName();
        // Only these two events are read as carrying a Vec2. Others carry something else, such as
        // the bool of the close event, and the cast would misread it.
        if (seen.name == "glview_window_resized" || seen.name == "glview_window_positioned")
            seen.vector = *static_cast<const ax::Vec2*>(event.getUserData());
    }
    static void record(const ax::EventMouse& event, Seen& seen)
    {
        seen.code = int32_t(event.getMouseEventType());
        seen.button = event.getMouseButton();
        seen.point = event.getLocationInView();
        seen.scrollX = event.getScrollX();
        seen.scrollY = event.getScrollY();
    }
    static void record(const ax::EventKeyboard& event, Seen& seen)
    {
        seen.code = int32_t(event.getKeyCode());
        seen.pressed = event.isPressed();
        seen.repeat = event.isRepeat();
    }
};

// A text field that takes the input, recording what reaches it.
class TextSink : public ax::IMEDelegate {
public:
    // Both answers are yes, so that attaching and detaching are not refused by the delegate
    // itself.
    bool canAttachWithInputMethod() override { return true; }
    bool canDetachFromInputMethod() override { return true; }
    // The length is used instead of looking for a terminating zero, and the bytes are copied
    // before the call returns.
    void insertText(const char* text, size_t length) override { inserted.emplace_back(text, length); }
    void deleteBackward(int64_t count) override { deletions.push_back(count); }
    void handleControlKey(ax::EventKeyboard::KeyCode code) override { controlKeys.push_back(int32_t(code)); }

    std::vector<std::string> inserted;
    std::vector<int64_t> deletions;
    std::vector<int32_t> controlKeys;
};

// Owns one reference to the view and shares the director's dispatcher with the other tests of the
// process. Listeners that a test adds therefore have to be removed by that test.
class RenderViewImplTest : public ::testing::Test {
protected:
    static constexpr float kWidth = 320.0f;
    static constexpr float kHeight = 180.0f;

    void SetUp() override
    {
        ax::test::keepGLLibrariesLoaded();
        dispatcher()->setObserver(&eventLog);
        dispatcher()->setEnabled(true);
    }

    // The observer goes first: the dispatcher outlives this fixture and must not keep a pointer to
    // eventLog. A test that has let go of its view itself sets view to null, and then nothing is
    // released here.
    void TearDown() override
    {
        dispatcher()->setObserver(nullptr);
        if (view)
            view->release();
    }

    // Creates the view and its window, then forgets the events that creation caused. It overwrites
    // view, so a second call needs the first view released before it. An ASSERT in here returns
    // from open() only, not from the test.
    void open(float zoom = 1.0f)
    {
        view = new RenderViewImpl(true);
        ASSERT_TRUE(view->initWithRect("kelvor", ax::Rect(0.0f, 0.0f, kWidth, kHeight), zoom, true));
        eventLog.events.clear();
    }

    // Polls the window library until the condition holds.
    bool pollUntil(const std::function<bool()>& condition)
    {
        // Each round lets the window library handle its events for up to 0.02 seconds, which is
        // when its callbacks run. The result is false if the condition has not come true in time.
        return ax::test::waitUntil(condition, [] { glfwWaitEventsTimeout(0.02); });
    }

    static ax::EventDispatcher* dispatcher() { return ax::Director::getInstance()->getEventDispatcher(); }

    EventLog eventLog;
    RenderViewImpl* view = nullptr;
};

TEST_F(RenderViewImplTest, OpensAnOpenGLES3WindowThatClearsToAColour)
{
    // The capture has to start before open(), because the version is logged while the window is
    // made.
    ax::test::LogCapture log;
    open();
    EXPECT_TRUE(log.contains("OpenGL version: OpenGL ES 3"));
    EXPECT_EQ(view->getViewName(), "kelvor");
    EXPECT_EQ(view->getFrameSize().width, kWidth);
    EXPECT_EQ(view->getFrameSize().height, kHeight);
    EXPECT_TRUE(view->isGraphicsContextReady());
    EXPECT_FALSE(view->windowShouldClose());

    glViewport(0, 0, int(kWidth), int(kHeight));
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The pixel is read before swapBuffers(), since the contents of the back buffer are undefined
    // after a swap.
    unsigned char pixel[4] = {};
    glReadPixels(int(kWidth) / 2, int(kHeight) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    view->swapBuffers();
    // OpenGL keeps an error until it is asked for, so one check at the end covers the calls before
    // it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// GLX by default, EGL when asked for, and EGL after GLX on a server without GLX; each context draws.
TEST_F(RenderViewImplTest, TheContextComesThroughGLXFirstAndThroughEGLWhereGLXGivesNone)
{
    struct Case {
        const char* forced;
        bool withoutGLX;
        const char* taken;
        bool fellBack;
    };
    const Case cases[] = {{"", false, "GLX", false}, {"egl", false, "EGL", false}, {"", true, "EGL", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forced) + (c.withoutGLX ? " without GLX" : ""));
        // Declared in this order so that the display setting is undone before the server it points
        // to goes away.
        std::optional<ax::test::PrivateXServer> server;
        std::optional<ax::test::ScopedDisplay> display;
        if (c.withoutGLX) {
            // These arguments start an X server that does not offer GLX, so the first attempt has
            // to fail.
            server.emplace(std::vector<std::string>{"-extension", "GLX"});
            ASSERT_TRUE(server->valid());
            display.emplace(server->getDisplay());
        }
        // Set before open(), because the way to the context is chosen while the window is created.
        ax::test::ScopedEnvironment forced("KELVOR_GL_CONTEXT", c.forced);
        ax::test::LogCapture log;
        open();
        EXPECT_TRUE(log.contains(std::string("context made through ") + c.taken));
        // The fallback message must appear in the third case and must be absent from the other
        // two.
        EXPECT_EQ(log.contains("No OpenGL ES 3 context through GLX, trying EGL"), c.fellBack);
        EXPECT_TRUE(log.contains("OpenGL version: OpenGL ES 3"));
        glViewport(0, 0, int(kWidth), int(kHeight));
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {};
        // Magenta is read back from the context of each case, as proof that it draws and was not
        // merely created.
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        EXPECT_EQ(pixel[2], 255);
        view->swapBuffers();
        // The window has to go while its server is still running. Setting view to null keeps
        // TearDown() from releasing it a second time.
        view->release();
        view = nullptr;
    }
}

TEST_F(RenderViewImplTest, CreatedViewIsNamedAfterItsConstructionUntilInitialised)
{
    RenderViewImpl* fresh = new RenderViewImpl(false);
    EXPECT_EQ(fresh->getViewName(), "engine2");
    EXPECT_FALSE(fresh->isGraphicsContextReady());
    // With no window behind it the view asks to close, so a loop that waits for this would end at
    // once.
    EXPECT_TRUE(fresh->windowShouldClose());
    fresh->release();
}

TEST_F(RenderViewImplTest, ResizingTheWindowUpdatesTheFrameAndSendsResized)
{
    open();
    // Needed before the resize: without a design resolution the size notification would be
    // ignored, as the next test shows.
    view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::NO_BORDER);
    // Goes through the window system, so the notification arrives only while polling.
    glfwSetWindowSize(view->getWindow(), 400, 300);
    ASSERT_TRUE(pollUntil([&] { return eventLog.find("glview_window_resized") != nullptr; }));
    const Seen* resized = eventLog.find("glview_window_resized");
    EXPECT_EQ(resized->vector, ax::Vec2(400.0f, 300.0f));
    EXPECT_EQ(view->getFrameSize().width, 400.0f);
    EXPECT_EQ(view->getFrameSize().height, 300.0f);
    // NO_BORDER takes the larger of the two scales: 400 / 320 is 1.25 and 300 / 180 is about 1.67,
    // so the height decides.
    EXPECT_FLOAT_EQ(view->getScaleX(), 300.0f / kHeight);
}

TEST_F(RenderViewImplTest, SizeNotificationsOfAMinimisedWindowOrBeforeADesignResolutionChangeNothing)
{
    open();
    // The first call comes before there is a design resolution. The one further down reports 0 by
    // 0, as for a minimised window. Neither may change the frame or send an event.
    RenderViewImpl::onGLFWWindowSizeCallback(view->getWindow(), 640, 360);
    view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::NO_BORDER);
    RenderViewImpl::onGLFWWindowSizeCallback(view->getWindow(), 0, 0);
    EXPECT_EQ(eventLog.find("glview_window_resized"), nullptr);
    EXPECT_EQ(view->getFrameSize().width, kWidth);
}

TEST_F(RenderViewImplTest, CloseRequestEndsTheLoopUnlessAListenerKeepsTheWindowOpen)
{
    open();
    GLFWwindow* window = view->getWindow();
    // The close event carries a pointer to a bool, and a listener that sets it to false keeps the
    // window open.
    auto* keeper = dispatcher()->addCustomEventListener(
        "glview_window_close", [](ax::EventCustom* event) { *static_cast<bool*>(event->getUserData()) = false; });
    // The window library sets this flag before it calls the close callback. As the test makes that
    // call itself, it has to set the flag as well.
    glfwSetWindowShouldClose(window, GLFW_TRUE);
    RenderViewImpl::onGLFWWindowCloseCallback(window);
    EXPECT_NE(eventLog.find("glview_window_close"), nullptr);
    EXPECT_FALSE(view->windowShouldClose());

    // With the listener gone the same request must go through, which shows that it was the
    // listener that held the window.
    dispatcher()->removeEventListener(keeper);
    glfwSetWindowShouldClose(window, GLFW_TRUE);
    RenderViewImpl::onGLFWWindowCloseCallback(window);
    EXPECT_TRUE(view->windowShouldClose());
}

TEST_F(RenderViewImplTest, FocusAndPositionNotificationsBecomeWindowEvents)
{
    open();
    GLFWwindow* window = view->getWindow();
    RenderViewImpl::onGLFWWindowFocusCallback(window, GLFW_TRUE);
    RenderViewImpl::onGLFWWindowFocusCallback(window, GLFW_FALSE);
    RenderViewImpl::onGLFWWindowPosCallback(window, 12, 34);
    // The order counts: focus gained, focus lost, then the move. Only the last of them brings a
    // position.
    EXPECT_THAT(eventLog.summary(),
        ::testing::ElementsAre("glview_window_focused", "glview_window_unfocused", "glview_window_positioned"));
    EXPECT_EQ(eventLog.find("glview_window_positioned")->vector, ax::Vec2(12.0f, 34.0f));
}

TEST_F(RenderViewImplTest, EndForgetsTheWindowAndAsksToClose)
{
    open();
    // end() gives up a reference to the view. The extra one keeps the object alive for the checks
    // below and for the release in TearDown().
    view->retain();
    view->end();
    EXPECT_FALSE(view->isGraphicsContextReady());
    EXPECT_TRUE(view->windowShouldClose());
}

TEST_F(RenderViewImplTest, LeftPressInsideTheViewportTouchesBeforeTheMouseEvent)
{
    open();
    view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::SHOW_ALL);
    // The frame is now 640 by 180 for a design of 320 by 180. SHOW_ALL takes the smaller of the
    // scales 2 and 1, so the picture stays 320 wide with a bar of 160 on each side.
    view->setFrameSize(kWidth * 2.0f, kHeight);
    view->updateDesignResolutionSize();
    GLFWwindow* window = view->getWindow();
    // The viewport is centred: x from 160 to 480 of the 640 wide frame.
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 200.0, 90.0);
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 210.0, 90.0);
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    // As the calls above show, mouse 3 is a move, 1 a press and 2 a release, while touch 0 begins,
    // 1 moves and 2 ends. The first move has no touch because nothing is held yet.
    EXPECT_THAT(eventLog.summary(), ::testing::ElementsAre("mouse 3", "touch 0", "mouse 1", "touch 1", "mouse 3", "touch 2", "mouse 2"));
    // Event 2 is the press. Frame x 200 less the bar of 160 gives 40 in the view.
    EXPECT_EQ(eventLog.events[2].point, ax::Vec2(40.0f, 90.0f));
    EXPECT_EQ(eventLog.events[2].button, 0);

    eventLog.events.clear();
    // x = 20 lies in the left bar, so neither the press nor the drag and release that follow make
    // a touch. The mouse events are still sent.
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 20.0, 90.0);
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 30.0, 90.0);
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_THAT(eventLog.summary(), ::testing::ElementsAre("mouse 3", "mouse 1", "mouse 3", "mouse 2"));
}

TEST_F(RenderViewImplTest, RightAndMiddlePressesNeverTouch)
{
    open();
    GLFWwindow* window = view->getWindow();
    for (int button : {GLFW_MOUSE_BUTTON_RIGHT, GLFW_MOUSE_BUTTON_MIDDLE}) {
        RenderViewImpl::onGLFWMouseCallBack(window, button, GLFW_PRESS, 0);
        RenderViewImpl::onGLFWMouseCallBack(window, button, GLFW_RELEASE, 0);
    }
    EXPECT_THAT(eventLog.summary(), ::testing::ElementsAre("mouse 1", "mouse 2", "mouse 1", "mouse 2"));
    // The two presses are events 0 and 2, one for each round of the loop.
    EXPECT_EQ(eventLog.events[0].button, 1);
    EXPECT_EQ(eventLog.events[2].button, 2);
}

TEST_F(RenderViewImplTest, ScrollNegatesTheWheelsYAndKeepsTheLastCursorPosition)
{
    open();
    GLFWwindow* window = view->getWindow();
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 50.0, 60.0);
    // The scroll callback is given no position, so the event has to take the one from the last
    // move.
    RenderViewImpl::onGLFWMouseScrollCallback(window, 0.0, 1.0);
    ASSERT_EQ(eventLog.events.size(), 2u);
    const Seen& scroll = eventLog.events[1];
    EXPECT_EQ(scroll.code, int32_t(EventMouse::MouseEventType::MOUSE_SCROLL));
    EXPECT_EQ(scroll.scrollX, 0.0f);
    // One step of +1 from the wheel arrives as -1.
    EXPECT_EQ(scroll.scrollY, -1.0f);
    EXPECT_EQ(scroll.point, ax::Vec2(50.0f, 60.0f));
    EXPECT_EQ(scroll.button, -1);
}

TEST_F(RenderViewImplTest, CursorPositionIsDividedByTheFrameZoom)
{
    // The window is twice the size of the frame, which itself stays 320 wide. Cursor positions
    // come in window units, so 200, 100 becomes 100, 50.
    open(2.0f);
    EXPECT_EQ(view->getFrameSize().width, kWidth);
    RenderViewImpl::onGLFWMouseMoveCallBack(view->getWindow(), 200.0, 100.0);
    ASSERT_EQ(eventLog.events.size(), 1u);
    EXPECT_EQ(eventLog.events[0].point, ax::Vec2(100.0f, 50.0f));
    EXPECT_EQ(eventLog.events[0].button, -1) << "a move with no button held";
}

// A screen with twice the pixels of the window's points, as a high-density display reports it.
class DoubledFramebufferView : public RenderViewImpl {
public:
    using RenderViewImpl::RenderViewImpl;

protected:
    // Doubles the real window size, which gives the view a high-density screen on any display.
    // RenderViewImpl must ask for its size through this virtual method for the change to have an
    // effect.
    void getFramebufferSize(int* width, int* height) const override
    {
        glfwGetWindowSize(getWindow(), width, height);
        *width *= 2;
        *height *= 2;
    }
};

TEST_F(RenderViewImplTest, FramebufferOfTwiceTheWindowSizeDoublesViewportAndScissor)
{
    struct Case {
        bool doubled;
        int32_t factor;
    };
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        // Made here and not with open(), which knows only the plain class. The view is kept out of
        // the fixture's view member, so end() below has to let go of it.
        RenderViewImpl* made = c.doubled ? new DoubledFramebufferView(true) : new RenderViewImpl(true);
        ASSERT_TRUE(made->initWithRect("kelvor", ax::Rect(0.0f, 0.0f, kWidth, kHeight), 1.0f, true));
        made->setFrameSize(kWidth, kHeight); // the factor follows each frame size change
        EXPECT_EQ(made->getHiDpiFactor(), c.factor);
        // With factor 2 the viewport 10, 20, 100, 50 becomes 20, 40, 200, 100 in pixels; with
        // factor 1 it stays as it is. The scissor further down follows the same rule.
        made->setViewPortInPoints(10.0f, 20.0f, 100.0f, 50.0f);
        // Viewport and scissor are read where the renderer's side keeps them, not from the view
        // that set them.
        const ax::Viewport& viewport = ax::Camera::getDefaultViewport();
        EXPECT_EQ(viewport.x, 10 * c.factor);
        EXPECT_EQ(viewport.y, 20 * c.factor);
        EXPECT_EQ(viewport.width, 100 * c.factor);
        EXPECT_EQ(viewport.height, 50 * c.factor);
        made->setScissorInPoints(10.0f, 20.0f, 100.0f, 50.0f);
        const ax::ScissorRect& scissor = ax::Director::getInstance()->getRenderer()->getScissorRect();
        EXPECT_EQ(scissor.x, 10 * c.factor);
        EXPECT_EQ(scissor.y, 20 * c.factor);
        EXPECT_EQ(scissor.width, 100 * c.factor);
        EXPECT_EQ(scissor.height, 50 * c.factor);
        made->end(); // lets go of the view
    }
}

TEST_F(RenderViewImplTest, TypedCharactersReachTheInputMethodAsUtf8ExceptPrivateUseKeys)
{
    open();
    TextSink sink;
    // Characters reach a delegate only while it is attached, so this has to succeed before the
    // first one is typed.
    ASSERT_TRUE(sink.attachWithInputMethod());
    GLFWwindow* window = view->getWindow();
    RenderViewImpl::onGLFWCharCallback(window, 0xE9);
    // 0xF700 and 0xF739 lie in the private use area, where keys without a character can be
    // reported. They must not end up in the text.
    RenderViewImpl::onGLFWCharCallback(window, 0xF700);
    RenderViewImpl::onGLFWCharCallback(window, 0xF739);
    RenderViewImpl::onGLFWCharCallback(window, 'a');
    // A lone surrogate and a value past the last code point do not convert, so they insert nothing.
    RenderViewImpl::onGLFWCharCallback(window, 0xD800);
    RenderViewImpl::onGLFWCharCallback(window, 0x110000);
    RenderViewImpl::onGLFWCharCallback(window, 0x1F600);
    // Of the seven characters only three come through: 0xE9 as two bytes, 'a' as one and 0x1F600
    // as four.
    EXPECT_THAT(sink.inserted, ::testing::ElementsAre("\xC3\xA9", "a", "\xF0\x9F\x98\x80"));
}

TEST_F(RenderViewImplTest, HeldBackspaceRepeatsKeyEventsAndDeletesBackward)
{
    open();
    TextSink sink;
    ASSERT_TRUE(sink.attachWithInputMethod());
    GLFWwindow* window = view->getWindow();
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_BACKSPACE, 0, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_BACKSPACE, 0, GLFW_REPEAT, 0);
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_BACKSPACE, 0, GLFW_RELEASE, 0);
    ASSERT_EQ(eventLog.events.size(), 3u);
    // A repeat counts as pressed and carries the repeat flag in addition; the release has neither.
    EXPECT_TRUE(eventLog.events[1].pressed);
    EXPECT_TRUE(eventLog.events[1].repeat);
    EXPECT_FALSE(eventLog.events[2].pressed);
    EXPECT_FALSE(eventLog.events[2].repeat);
    EXPECT_EQ(eventLog.events[0].code, 7);
    // The press and the repeat delete one character each, and the release deletes nothing.
    EXPECT_THAT(sink.deletions, ::testing::ElementsAre(1, 1));
}

TEST_F(RenderViewImplTest, EditingKeysReachTheInputMethodUnlessAListenerStopsThem)
{
    open();
    TextSink sink;
    ASSERT_TRUE(sink.attachWithInputMethod());
    GLFWwindow* window = view->getWindow();
    for (int key : {GLFW_KEY_ESCAPE, GLFW_KEY_HOME, GLFW_KEY_DELETE, GLFW_KEY_END, GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_A})
        RenderViewImpl::onGLFWKeyCallback(window, key, 0, GLFW_PRESS, 0);
    // Seven keys are pressed but six codes arrive, because A is no editing key. The codes stand in
    // the order of the presses.
    EXPECT_THAT(sink.controlKeys, ::testing::ElementsAre(6, 21, 23, 24, 26, 27));

    auto* stopper = ax::EventListenerKeyboard::create();
    // Stopping the event has to keep the input method from acting as well, so the key goes to the
    // listeners first and to the input method after them.
    stopper->onKeyPressed = [](ax::EventKeyboard::KeyCode, ax::Event* event) { event->stopPropagation(); };
    dispatcher()->addEventListenerWithFixedPriority(stopper, 1);
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_BACKSPACE, 0, GLFW_REPEAT, 0);
    // The dispatcher is shared, and a listener left behind would stop the keys of later tests.
    dispatcher()->removeEventListener(stopper);
    // Still the six codes from before: the stopped escape added none, and the stopped backspace
    // deleted nothing.
    EXPECT_EQ(sink.controlKeys.size(), 6u);
    EXPECT_TRUE(sink.deletions.empty());
}

TEST_F(RenderViewImplTest, AFocusedTextFieldTakesEveryKeyAndCharacterBeforeTheGame)
{
    open();
    TextSink imeSink;
    // The input method is attached as well, to show that a focused field comes before it too and
    // not just before the listeners.
    ASSERT_TRUE(imeSink.attachWithInputMethod());
    auto* listener = ax::EventListenerKeyboard::create();
    int heard = 0;
    listener->onKeyPressed = [&](ax::EventKeyboard::KeyCode, ax::Event*) { ++heard; };
    // A low number puts this listener ahead of those with higher ones, and even so it must hear
    // nothing while the field has the focus.
    dispatcher()->addEventListenerWithFixedPriority(listener, -100);

    ax::TextInputSink field;
    std::vector<std::string> changes;
    field.setChangeCallback([&](const std::string& text) { changes.push_back(text); });
    field.focus();
    GLFWwindow* window = view->getWindow();
    RenderViewImpl::onGLFWCharCallback(window, 'h');
    RenderViewImpl::onGLFWCharCallback(window, 0xE9);
    glfwSetClipboardString(window, "!?");
    // Control and V paste the clipboard as a single change, so "!?" arrives at once and not letter
    // by letter.
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_V, 0, GLFW_RELEASE, GLFW_MOD_CONTROL);
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_BACKSPACE, 0, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    // One entry for each change: "h", then "é" added, then "!?" pasted, then "?" deleted.
    // Releasing V and pressing escape change no text.
    EXPECT_EQ(changes, (std::vector<std::string>{"h", "h\xc3\xa9", "h\xc3\xa9!?", "h\xc3\xa9!"}));
    // The keys are not merely stopped on the way: no event is dispatched for them at all.
    EXPECT_TRUE(eventLog.events.empty());
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(imeSink.inserted.empty());
    EXPECT_TRUE(imeSink.controlKeys.empty());

    // Once the focus is gone, the same escape key reaches the listener again.
    field.unfocus();
    RenderViewImpl::onGLFWKeyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    EXPECT_EQ(heard, 1);
    dispatcher()->removeEventListener(listener);
}

TEST_F(RenderViewImplTest, AMousePressEndsTypingBeforeItTouches)
{
    open();
    view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::SHOW_ALL);
    view->updateDesignResolutionSize();
    ax::TextInputSink field;
    std::vector<size_t> eventsSeenAtEnd;
    // Notes how many events had been recorded when typing ended. A 0 shows that it ended before
    // the touch was sent.
    field.setEndCallback([&](ax::TextInputSink::EndReason) { eventsSeenAtEnd.push_back(eventLog.events.size()); });
    field.focus();
    GLFWwindow* window = view->getWindow();
    // The press callback has no position of its own, so the cursor is moved into place first. Its
    // event is then cleared so that the count starts at zero.
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 100.0, 90.0);
    eventLog.events.clear();
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(eventsSeenAtEnd, (std::vector<size_t>{0}));
    // The press that ends typing is not used up by that; it goes on to touch as usual.
    EXPECT_THAT(eventLog.summary(), ::testing::ElementsAre("touch 0", "mouse 1", "touch 2", "mouse 2"));
    EXPECT_EQ(ax::TextInputSink::getFocused(), nullptr);
}

TEST_F(RenderViewImplTest, APressTheTextFieldTakesNeitherEndsTypingNorTouches)
{
    open();
    view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::SHOW_ALL);
    view->setFrameSize(kWidth * 2.0f, kHeight);
    view->updateDesignResolutionSize();
    ax::TextInputSink field;
    field.setText("abc");
    bool ended = false;
    field.setEndCallback([&](ax::TextInputSink::EndReason) { ended = true; });
    std::vector<ax::Vec2> asked;
    // The field covers the left half of the design area.
    field.setPressLocator([&](const ax::Vec2& point) -> std::optional<size_t> {
        asked.push_back(point);
        // An answer with an index takes the press and puts the caret there, while no answer leaves
        // it to the game. The border is at design x 160.
        return point.x < kWidth / 2.0f ? std::optional<size_t>(1) : std::nullopt;
    });
    field.focus();
    GLFWwindow* window = view->getWindow();
    // The viewport is centred: frame x 200 is design x 40.
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 200.0, 90.0);
    eventLog.events.clear();
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    // The field is asked once, for the press; the release does not ask again.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], ax::Vec2(40.0f, 90.0f));
    EXPECT_FALSE(ended);
    EXPECT_EQ(ax::TextInputSink::getFocused(), &field);
    // The press was used up by the field, so no touch began and the release has none to end. Only
    // the mouse event of the release remains.
    EXPECT_THAT(eventLog.summary(), ::testing::ElementsAre("mouse 2"));
    // The caret went where the field said: typing lands after the first letter.
    field.handleCharacter(U'X');
    EXPECT_EQ(field.getText(), "aXbc");

    // A press on the right half ends the typing and touches as before.
    RenderViewImpl::onGLFWMouseMoveCallBack(window, 440.0, 90.0);
    eventLog.events.clear();
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    // Frame x 440 is design x 280, right of the border at 160, so the field gives no answer and
    // the press is handled as if it had no locator.
    EXPECT_TRUE(ended);
    EXPECT_EQ(ax::TextInputSink::getFocused(), nullptr);
    EXPECT_THAT(eventLog.summary(), ::testing::ElementsAre("touch 0", "mouse 1", "touch 2", "mouse 2"));
}

// Real X input from xdotool, through the window library's own callbacks, on an X server of the test's
// own: the pointer and keyboard of the shared display would reach whichever test window lies on top.
// The window is polled while xdotool runs, as it types "é" through a key it remaps only for that moment.
class RenderViewImplXInputTest : public RenderViewImplTest {
protected:
    // The server is checked first, because the window has to open on it. If it did not start, the
    // test body is skipped.
    void SetUp() override
    {
        ASSERT_TRUE(server.valid());
        RenderViewImplTest::SetUp();
    }

    // Must stand before display, which is initialised from it. Both are built before SetUp() runs,
    // so the window opens on this server.
    ax::test::PrivateXServer server;
    ax::test::ScopedDisplay display{server.getDisplay()};
};

TEST_F(RenderViewImplXInputTest, InputFromTheXServerReachesTheEngine)
{
    open();
    view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::NO_BORDER);
    TextSink sink;
    ASSERT_TRUE(sink.attachWithInputMethod());
    // xdotool is given the window's X identifier as a decimal number, which is what this method
    // returns under X.
    const std::string windowId = std::to_string(reinterpret_cast<uintptr_t>(view->getWin32Window()));
    ASSERT_NE(windowId, "0");
    glfwSetWindowPos(view->getWindow(), 300, 200);
    // The window must have reached its place before the pointer is moved relative to it.
    ASSERT_TRUE(pollUntil([&] { return eventLog.find("glview_window_positioned") != nullptr; }));
    EXPECT_EQ(eventLog.find("glview_window_positioned")->vector, ax::Vec2(300.0f, 200.0f));
    // -2 means that xdotool is still running. The other thread writes the result, hence the
    // atomic.
    std::atomic<int> status = -2;
    // xdotool runs in a thread of its own, since this one has to keep handling window events in
    // the meantime.
    std::thread xdotool([&] {
        status = ax::test::runChildProcess("/usr/bin/xdotool",
            {"mousemove", "--window", windowId, "100", "50", "mousedown", "1", "mousedown", "3", "mousemove", "--window",
                windowId, "110", "60", "mouseup", "3", "mouseup", "1", "click", "4", "type", "--delay", "300", "\xC3\xA9"},
            ".", {});
    });
    // The first wait ends when text arrives or xdotool is done. The second gives events that are
    // still under way time to arrive after xdotool has gone.
    const bool typed = pollUntil([&] { return !sink.inserted.empty() || status != -2; }) && pollUntil([&] { return !sink.inserted.empty(); });
    // Joined before any ASSERT can leave the function, because destroying a thread that is still
    // joinable ends the program.
    xdotool.join();
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(typed);

    std::vector<std::string> order;
    int heldButton = -2;
    float scrollY = 0.0f;
    for (const Seen& seen : eventLog.events) {
        // Plain moves are left out of the order, since the test does not fix how many of them the
        // server reports.
        if (seen.type == ax::Event::Type::TOUCH || (seen.type == ax::Event::Type::MOUSE && (seen.code == 1 || seen.code == 2)))
            order.push_back((seen.type == ax::Event::Type::TOUCH ? "touch " : "mouse ") + std::to_string(seen.code));
        // At this point both buttons are down, and the move must name the left one.
        if (seen.type == ax::Event::Type::MOUSE && seen.code == 3 && seen.point == ax::Vec2(110.0f, 60.0f))
            heldButton = seen.button;
        if (seen.type == ax::Event::Type::MOUSE && seen.code == 4)
            scrollY = seen.scrollY;
    }
    // Left press with its touch, right press, the drag, right release, then the left release that
    // ends the touch. The right button adds mouse events but no touches.
    EXPECT_THAT(order, ::testing::ElementsAre("touch 0", "mouse 1", "mouse 1", "touch 1", "mouse 2", "touch 2", "mouse 2"));
    EXPECT_EQ(heldButton, 0);
    // X reports the wheel as buttons, and button 4 is one step up. The engine turns its +1 into
    // -1.
    EXPECT_EQ(scrollY, -1.0f);
    EXPECT_THAT(sink.inserted, ::testing::ElementsAre("\xC3\xA9"));
}

// Records the window's iconify notices; the rest of the application is never run.
class IconifyRecorder : public ax::Application {
public:
    bool onLaunch() override { return false; }
    void onMinimize() override { calls.push_back("minimize"); }
    void onRestore() override { calls.push_back("restore"); }

    std::vector<std::string> calls;
};

TEST_F(RenderViewImplTest, IconifyNotificationsReachTheApplication)
{
    open();
    // The callback is not told which application to notify; constructing one is enough for it to
    // be found.
    IconifyRecorder application;
    RenderViewImpl::onGLFWWindowIconifyCallback(view->getWindow(), GLFW_TRUE);
    RenderViewImpl::onGLFWWindowIconifyCallback(view->getWindow(), GLFW_FALSE);
    EXPECT_THAT(application.calls, ::testing::ElementsAre("minimize", "restore"));
}

// The icons the window manager sees, as xprop prints them.
std::string windowIconProperty(void* window)
{
    // The format makes xprop print each 32-bit value of the property as a number, separated by
    // commas after " = ".
    const std::string command = "xprop -id " + std::to_string(reinterpret_cast<uintptr_t>(window)) +
                                " -f _NET_WM_ICON 32x ' = $0+' _NET_WM_ICON";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until nothing more comes, as the output for two icons is longer than a single
        // buffer need be. If the pipe cannot be opened, the result stays empty.
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

TEST_F(RenderViewImplTest, IconsComeFromTheImageFilesThatLoadWithStraightAlpha)
{
    open();
    // Neither file can be loaded, so no icon may be set. A size of 0x8 in the property would give
    // one away.
    view->setIcon(std::vector<std::string>{imageFixture("missing.png"), imageFixture("corrupt.png.gz")});
    EXPECT_EQ(windowIconProperty(view->getWin32Window()).find("0x8"), std::string::npos);

    // The missing file stands between two good ones, to show that it is skipped and does not end
    // the list.
    view->setIcon(std::vector<std::string>{imageFixture("rgba.png"), imageFixture("missing.png"), imageFixture("grey.jpg")});
    std::string icons;
    EXPECT_TRUE(ax::test::waitUntil(
        [&] {
            // The property is read again each round, because the change takes a while to get
            // through the X server.
            icons = windowIconProperty(view->getWin32Window());
            return icons.find(" = 0x8, 0x8, ") != std::string::npos;
        },
        [] { glfwWaitEventsTimeout(0.02); }))
        << icons;
    // The last pixel of the PNG is opaque (255, 255, 128) whatever the premultiplication did.
    EXPECT_NE(icons.find("0xffffff80"), std::string::npos) << icons;
    // Its first pixel (0, 0, 128) at alpha 15 was premultiplied to blue 8 and comes back as 136.
    EXPECT_NE(icons.find(" = 0x8, 0x8, 0xf000088, "), std::string::npos) << icons;
    // Width and height lead each candidate: two 8 x 8 icons of 64 pixels.
    EXPECT_NE(icons.find(" = 0x8, 0x8, "), std::string::npos) << icons;
    // Each icon has 2 numbers for its size and 64 for its pixels. Two of them make 132 numbers
    // with 131 commas in between.
    EXPECT_EQ(std::count(icons.begin(), icons.end(), ','), 2 * (2 + 64) - 1) << icons;
}

TEST_F(RenderViewImplTest, WindowLibraryErrorsCollectBeforeTheWindowAndReplaceAfterIt)
{
    ax::test::LogCapture log;
    RenderViewImpl* fresh = new RenderViewImpl(false);
    // Static callbacks reach the view created last, so it has to exist before an error is
    // reported.
    RenderViewImpl::onGLFWError(65544, "first");
    RenderViewImpl::onGLFWError(65537, "second");
    // Until there is a window, errors are added up line by line, so that a failed start can report
    // all of them.
    EXPECT_EQ(fresh->getGLFWError(), "GLFWError #65544 Happen, first\nGLFWError #65537 Happen, second\n");
    EXPECT_TRUE(log.contains("GLFWError #65544 Happen, first"));
    fresh->release();

    open();
    RenderViewImpl::onGLFWError(65543, "late");
    RenderViewImpl::onGLFWError(65543, "later");
    // With a window in place, each error replaces the one before, and no line break follows it.
    EXPECT_EQ(view->getGLFWError(), "GLFWError #65543 Happen, later");
}

TEST_F(RenderViewImplTest, FullscreenTakesThePrimaryMonitorAndWindowedModeGivesItBack)
{
    open();
    // Needed so that the size notifications below are taken over into the frame size.
    view->setDesignResolutionSize(kWidth, kHeight, ax::ResolutionPolicy::NO_BORDER);
    GLFWwindow* window = view->getWindow();
    view->setFullscreen();
    ASSERT_TRUE(view->isFullscreen());
    EXPECT_EQ(glfwGetWindowMonitor(window), glfwGetPrimaryMonitor());
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    // Going full screen takes effect in the window system with a delay, so the frame width is
    // polled.
    ASSERT_TRUE(pollUntil([&] { return view->getFrameSize().width == float(mode->width); }));
    // A second call must leave the window full screen and not switch it back.
    view->setFullscreen();
    EXPECT_TRUE(view->isFullscreen());

    view->setWindowed(int32_t(kWidth), int32_t(kHeight), false);
    EXPECT_FALSE(view->isFullscreen());
    EXPECT_EQ(glfwGetWindowMonitor(window), nullptr);
    ASSERT_TRUE(pollUntil([&] { return view->getFrameSize().width == kWidth; }));
    // The last argument decides on the border: false keeps the window decorated, and true in the
    // next call takes the decoration away.
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_DECORATED), GLFW_TRUE);

    view->setWindowed(200, 100, true);
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_DECORATED), GLFW_FALSE);
    ASSERT_TRUE(pollUntil([&] { return view->getFrameSize().width == 200.0f; }));
    EXPECT_EQ(view->getFrameSize().height, 100.0f);
}

TEST_F(RenderViewImplTest, ZoomChangesResizeTheWindowAndTheCurrentZoomChangesNothing)
{
    open();
    GLFWwindow* window = view->getWindow();
    // Resized behind the view's back. If setting the current zoom touched the window, it would go
    // back to 320 wide.
    glfwSetWindowSize(window, 100, 100);
    view->setFrameZoomFactor(1.0f);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 100);

    view->setFrameZoomFactor(2.0f);
    EXPECT_EQ(view->getFrameZoomFactor(), 2.0f);
    // The new size comes from the frame and not from the window: 320 by 180 at zoom 2 is 640 by
    // 360. With no design resolution set, the 100 by 100 size was not taken over.
    ASSERT_TRUE(pollUntil([&] {
        glfwGetWindowSize(window, &width, &height);
        return width == int(kWidth * 2.0f);
    }));
    // Needs no wait of its own, since width and height were read by the same call.
    EXPECT_EQ(height, int(kHeight * 2.0f));
    // A zoomed window must not be mistaken for a high-density screen.
    EXPECT_EQ(view->getHiDpiFactor(), 1);
}

TEST_F(RenderViewImplTest, CursorVisibilitySwitchesTheCursorMode)
{
    open();
    view->setCursorVisible(false);
    EXPECT_EQ(glfwGetInputMode(view->getWindow(), GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    view->setCursorVisible(true);
    EXPECT_EQ(glfwGetInputMode(view->getWindow(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

TEST_F(RenderViewImplTest, CallbacksDoNothingWithoutAView)
{
    // open() is not called, so there is neither a window nor a view. The callbacks have to return
    // before they use either.
    RenderViewImpl::onGLFWMouseCallBack(nullptr, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWKeyCallback(nullptr, GLFW_KEY_A, 0, GLFW_PRESS, 0);
    RenderViewImpl::onGLFWWindowCloseCallback(nullptr);
    EXPECT_TRUE(eventLog.events.empty());
}

TEST(RenderViewImplDeathTest, AWindowThatCannotBeMadeEndsTheProcessWithCode15)
{
    // This style starts the test program anew for the child, so that it does not inherit the
    // threads and window library state of earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern asks for two library errors in one message, which works because errors are
    // collected until a window exists. The display is changed in the child alone.
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":no-such-display", 1);
            RenderViewImpl::createWithRect("kelvor", ax::Rect(0.0f, 0.0f, 64.0f, 64.0f), 1.0f, true);
        },
        ::testing::ExitedWithCode(15), "Error launch application: Can't create window.*More info: .*GLFWError #.*GLFWError #");
}

// Asked for GLX alone on a server without it, there is no context to fall back to.
TEST(RenderViewImplDeathTest, GLXAloneOnAServerWithoutGLXEndsTheProcessWithCode15)
{
    ax::test::keepGLLibrariesLoaded();
    // The server runs in the parent and outlives the child, which only connects to it.
    ax::test::PrivateXServer server({"-extension", "GLX"});
    ASSERT_TRUE(server.valid());
    // If a window could be made after all, the child would return 0 and the check for 15 would
    // fail.
    const int child = ax::test::forkChild([&] {
        setenv("DISPLAY", server.getDisplay().c_str(), 1);
        setenv("KELVOR_GL_CONTEXT", "glx", 1);
        RenderViewImpl::createWithRect("kelvor", ax::Rect(0.0f, 0.0f, 64.0f, 64.0f), 1.0f, true);
        return 0;
    });
    // A failed fork gives no child to wait for, so the test stops here.
    ASSERT_GT(child, 0);
    EXPECT_EQ(ax::test::waitChild(child), 15);
}

}
