/*
 * Opens an OpenGL ES window through GLFW and turns what happens to it into engine events. Start-up
 * runs in a fixed order: hints, window, current context, frame size, callbacks, GL functions.
 * GLFW's static callbacks find the view through one file-wide pointer and pass the work to member
 * handlers. The cursor position is stored in frame units on every move, and later button and
 * scroll events reuse it; the left button also acts as a touch. Keys and characters go to a
 * focused text field first and reach the game only when there is none.
 */
#include "platform/RenderViewImpl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventKeyboard.h"
#include "base/events/EventMouse.h"
#include "base/events/IMEDispatcher.h"
#include "base/Log.h"
#include "base/StartupConstants.h"
#include "base/StringUtils.h"
#include "base/Utils.h"
#include "platform/Application.h"
#include "platform/GLFWKeyMap.h"
#include "platform/TextInputSink.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/NativeWindow.h"
#include "renderer/Image.h"
#include "renderer/PixelFormatUtils.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"

namespace ax {

namespace {

// GLFW's callbacks carry no engine object, so they find the view here. The constructor sets it,
// the destructor clears it, and each callback returns early when it is null. The view constructed
// last receives the events.
RenderViewImpl* currentRenderViewImpl = nullptr;

// Absolute tolerance below which two zoom factors count as equal and a viewport value counts as
// zero.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr int32_t kMessageBoxFlags = 0x100;
constexpr std::string_view kLaunchErrorTitle = "Error launch application";

// Private-use characters that some keyboards send for function and arrow keys; they are not text.
constexpr std::array<std::string_view, 10> kDroppedCharacters = {
    "\xEF\x9C\x80", "\xEF\x9C\x81", "\xEF\x9C\x82", "\xEF\x9C\x83", "\xEF\x9C\xA8",
    "\xEF\x9C\xA9", "\xEF\x9C\xAB", "\xEF\x9C\xAC", "\xEF\x9C\xAD", "\xEF\x9C\xB9",
};

// Compares the whole string, so the caller must pass exactly one encoded character. An empty
// string matches no entry.
bool isDroppedCharacter(std::string_view utf8)
{
    return std::find(kDroppedCharacters.begin(), kDroppedCharacters.end(), utf8) != kDroppedCharacters.end();
}

// Editing keys the input-method dispatcher takes as control keys.
bool isIMEControlKey(int32_t code)
{
    // These are the engine's key codes as GLFWKeyMap::find gives them, not GLFW's own key numbers.
    constexpr int32_t codes[] = {6, 21, 23, 24, 26, 27, 36, 46};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

constexpr int32_t kBackspaceCode = 7;

EventDispatcher* eventDispatcher()
{
    return Director::getInstance()->getEventDispatcher();
}

// Shows the message before ending the process, as nothing can be shown afterwards. Callers rely on
// it not returning: initWithRect goes on to use the window without another check.
[[noreturn]] void failLaunch(std::string_view text)
{
    messageBox(text, kLaunchErrorTitle, kMessageBoxFlags);
    utils::killCurrentProcess();
}

}

// The returned view is autoreleased, so a caller that keeps it beyond the current pool must retain
// it.
RenderViewImpl* RenderViewImpl::createWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor,
    bool resizable)
{
    auto* view = new RenderViewImpl(true);
    // Deleting the view also runs its destructor, which unloads the GL functions and shuts GLFW
    // down.
    if (!view->initWithRect(viewName, rect, frameZoomFactor, resizable)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

RenderViewImpl::RenderViewImpl(bool initGlfw)
{
    viewName = "engine2";
    GLFWKeyMap::rebuild();
    // Set before glfwInit so that an error raised during initialisation already finds a view to
    // report to.
    currentRenderViewImpl = this;
    if (!initGlfw)
        return;
    // GLFW allows this call before glfwInit, and only in this order is a failing initialisation
    // logged and collected for the message box.
    glfwSetErrorCallback(onGLFWError);
    glfwInit();
}

RenderViewImpl::~RenderViewImpl()
{
    // Cleared first, so a callback fired while GLFW shuts down returns at once instead of reaching
    // a view that is being destroyed.
    currentRenderViewImpl = nullptr;
    // The context goes with the window library, so nothing may call the old entry points afterwards.
    backend::GLLoader::unload();
    glfwTerminate();
}

bool RenderViewImpl::initWithRect(std::string_view name, const Rect& rect, float zoomFactor, bool resizable)
{
    setViewName(name);
    frameZoomFactor = zoomFactor;
    platform::keepFreedHeapMemory();
    // GLFW reads the hints when a window is created, so they must be set before
    // createWindowWithContext.
    applyWindowHints(resizable);
    // The rectangle is in frame units and the zoom enlarges it: 800 x 600 at zoom 1.5 asks for a
    // window of 1200 x 900.
    const int width = int(rect.size.width * frameZoomFactor);
    const int height = int(rect.size.height * frameZoomFactor);
    window = createWindowWithContext(width, height);
    if (!window)
        failToCreateWindow();

    // The window manager may grant a different size from the one requested, so the real size is
    // read back and divided by the zoom. A window 1200 wide at zoom 1.5 gives a frame width of
    // 800.
    int actualWidth = 0;
    int actualHeight = 0;
    glfwGetWindowSize(window, &actualWidth, &actualHeight);
    // The context must be current before glfwGetProcAddress and glfwSwapInterval are used below,
    // since both work on the current context.
    glfwMakeContextCurrent(window);
    // The qualified call only stores the size. The override would go on to ask the window to
    // resize to the size it has just reported.
    RenderView::setFrameSize(float(actualWidth) / frameZoomFactor, float(actualHeight) / frameZoomFactor);
    updateDesignResolutionSize();

    installCallbacks();
    loadGL(glfwGetProcAddress);
    backend::DriverBase::getInstance();
    // With an interval of 1 a swap waits for the next screen refresh; with 0 it does not wait.
    glfwSwapInterval(getGraphicsContextAttributes().vsync ? 1 : 0);
    return true;
}

// The parent-window hint is left out: GLFW 3.3 does not have it and the game never sets a parent.
void RenderViewImpl::applyWindowHints(bool resizable) const
{
    // Hints stay in force until they are changed, so these hold for each attempt in
    // createWindowWithContext, which sets only the context API itself.
    const GraphicsContextAttributes& attributes = getGraphicsContextAttributes();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, attributes.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, attributes.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, attributes.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, attributes.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, attributes.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, attributes.stencilBits);
    glfwWindowHint(GLFW_SAMPLES, attributes.multisamplingCount);
    glfwWindowHint(GLFW_VISIBLE, attributes.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, attributes.decorated ? GLFW_TRUE : GLFW_FALSE);
}

// Returns the APIs in the order they are to be tried. The environment variable can narrow the list
// to one, which leaves no fallback; unset, empty or unrecognised values give both.
std::vector<RenderViewImpl::ContextApi> RenderViewImpl::contextApis()
{
    const ContextApi native{GLFW_NATIVE_CONTEXT_API, "GLX"};
    const ContextApi egl{GLFW_EGL_CONTEXT_API, "EGL"};
    const char* forced = std::getenv("KELVOR_GL_CONTEXT");
    // getenv returns null for an unset variable, and a string_view must not be built from null.
    const std::string_view choice = forced ? forced : "";
    if (choice == "egl")
        return {egl};
    if (choice == "glx")
        return {native};
    if (!choice.empty())
        logWarn("{}[RenderViewImpl] KELVOR_GL_CONTEXT={} is neither glx nor egl; trying both\n", choice);
    return {native, egl};
}

// The native API first: on X11 that is GLX, which presents through shared memory, while Mesa's EGL
// path sends every frame over the X socket. GLFW refuses a context below the version asked for.
GLFWwindow* RenderViewImpl::createWindowWithContext(int width, int height) const
{
    const std::vector<ContextApi> apis = contextApis();
    // Stops at the first API that yields a window. Errors from failed attempts gather in
    // glfwError, because the window member is still null at this point.
    for (size_t i = 0; i < apis.size(); ++i) {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, apis[i].hint);
        // A null monitor gives an ordinary window; a set one makes the window fullscreen on that
        // monitor.
        GLFWwindow* created = glfwCreateWindow(width, height, viewName.c_str(), monitor, nullptr);
        if (created) {
            logInfo("{}[RenderViewImpl] OpenGL ES context made through {}\n", apis[i].name);
            return created;
        }
        if (i + 1 < apis.size())
            logWarn("{}[RenderViewImpl] No OpenGL ES 3 context through {}, trying {}\n", apis[i].name,
                    apis[i + 1].name);
    }
    return nullptr;
}

void RenderViewImpl::failToCreateWindow() const
{
    std::string message = "Can't create window";
    // handleError has gathered a line for each GLFW error so far, so the message covers all the
    // APIs that were tried.
    if (!glfwError.empty())
        message.append("\nMore info: \n").append(glfwError);
    failLaunch(message);
}

// GLFW runs these mostly inside pollEvents, but some can also fire from within a call that changes
// the window, such as glfwSetWindowSize. Handlers must therefore cope with being entered from this
// class's own methods.
void RenderViewImpl::installCallbacks()
{
    glfwSetMouseButtonCallback(window, onGLFWMouseCallBack);
    glfwSetCursorPosCallback(window, onGLFWMouseMoveCallBack);
    glfwSetScrollCallback(window, onGLFWMouseScrollCallback);
    glfwSetCharCallback(window, onGLFWCharCallback);
    glfwSetKeyCallback(window, onGLFWKeyCallback);
    glfwSetWindowPosCallback(window, onGLFWWindowPosCallback);
    glfwSetWindowSizeCallback(window, onGLFWWindowSizeCallback);
    glfwSetWindowIconifyCallback(window, onGLFWWindowIconifyCallback);
    glfwSetWindowFocusCallback(window, onGLFWWindowFocusCallback);
    glfwSetWindowCloseCallback(window, onGLFWWindowCloseCallback);
}

// Missing entry points or framebuffers end the launch: the renderer would call null pointers.
void RenderViewImpl::loadGL(backend::GLLoader::ProcLookup lookup)
{
    if (!backend::GLLoader::loadEntryPoints(lookup)) {
        logError("{}glad: Failed to Load GLES2\n");
        failLaunch("Failed to load the OpenGL ES 3.0 functions");
    }
    // Wrapped in a lambda so that the driver is fetched only when the loader asks about an
    // extension, which is after the entry points have loaded.
    auto hasExtension = [](std::string_view name) { return backend::DriverBase::getInstance()->hasExtension(name); };
    if (!backend::GLLoader::ensureFramebufferFunctions(lookup, hasExtension))
        failLaunch("OpenGL: No framebuffers extension is supported");
    logInfo("{}[RenderViewImpl] OpenGL version: {}\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

// Nulling the window turns later calls such as swapBuffers into no-ops and makes windowShouldClose
// return true. The window itself is destroyed by glfwTerminate in the destructor. The release
// comes last because it may delete this view, after which no member may be touched.
void RenderViewImpl::end()
{
    if (window) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
        window = nullptr;
    }
    release();
}

void RenderViewImpl::swapBuffers()
{
    if (window)
        glfwSwapBuffers(window);
}

bool RenderViewImpl::windowShouldClose()
{
    // A view without a window counts as closed, so a loop that tests this stops after end().
    return !window || glfwWindowShouldClose(window);
}

void RenderViewImpl::pollEvents()
{
    glfwPollEvents();
}

// Takes frame units. The base class stores the size first, because updateFrameSize reads it from
// there to resize the window.
void RenderViewImpl::setFrameSize(float width, float height)
{
    RenderView::setFrameSize(width, height);
    updateFrameSize();
}

void RenderViewImpl::setFrameZoomFactor(float zoomFactor)
{
    // A change too small to matter is skipped, which avoids a needless resize request.
    if (std::fabs(frameZoomFactor - zoomFactor) < kEpsilon)
        return;
    frameZoomFactor = zoomFactor;
    // The frame size stays as it was and the window changes around it: a frame 800 wide goes from
    // 800 to 1200 when the zoom goes from 1 to 1.5.
    updateFrameSize();
}

void RenderViewImpl::updateFrameSize()
{
    if (!window || frameSize.width <= 0.0f || frameSize.height <= 0.0f)
        return;
    int width = 0;
    int height = 0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetWindowSize(window, &width, &height);
    getFramebufferSize(&framebufferWidth, &framebufferHeight);
    // The factor is 2 only when the framebuffer is exactly twice the window in both directions, as
    // with 1600 x 1200 for 800 x 600. Other ratios, such as 1.5, count as 1.
    retinaFactor = framebufferWidth == 2 * width && framebufferHeight == 2 * height ? 2 : 1;
    // If the size changes, GLFW reports it through the size callback, and handleWindowSize then
    // stores the granted size and refits the design area.
    glfwSetWindowSize(window, int(frameSize.width * frameZoomFactor), int(frameSize.height * frameZoomFactor));
}

void RenderViewImpl::getFramebufferSize(int* width, int* height) const
{
    glfwGetFramebufferSize(window, width, height);
}

void RenderViewImpl::setCursorVisible(bool visible)
{
    // The hidden mode only stops the cursor from being drawn over the window; it still moves
    // freely and reports its position.
    if (window)
        glfwSetInputMode(window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

namespace {

// The window library takes straight (not premultiplied) RGBA8 rows; empty for compressed images.
std::vector<uint8_t> iconPixels(const Image& image)
{
    if (image.isCompressed())
        return {};
    // The pixels start after the header, so the offset is added to the pointer and taken off the
    // length alike.
    uint8_t* source = image.getData() + image.getHeaderOffset();
    const size_t sourceLength = size_t(image.getDataLen() - image.getHeaderOffset());
    uint8_t* converted = nullptr;
    size_t convertedLength = 0;
    const backend::PixelFormat format = backend::PixelFormatUtils::convertDataToFormat(
        source, sourceLength, image.getPixelFormat(), backend::PixelFormat::RGBA8, &converted, &convertedLength);
    // Four bytes per pixel, so a 32 x 32 icon needs 4096 bytes. A shorter result or another format
    // leaves the vector empty, and setIcon then skips the image.
    const size_t expected = size_t(image.getWidth()) * size_t(image.getHeight()) * 4;
    std::vector<uint8_t> pixels;
    if (format == backend::PixelFormat::RGBA8 && convertedLength >= expected)
        pixels.assign(converted, converted + expected);
    // The conversion may hand back the source pointer itself. That memory belongs to the image, so
    // only a separate buffer is freed here.
    if (converted != source)
        std::free(converted);
    if (!image.hasPremultipliedAlpha())
        return pixels;
    // Divides the alpha back out with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The cap holds a colour larger than its alpha at 255 instead of letting it wrap. Fully
    // transparent pixels are left alone, which avoids dividing by zero.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint32_t alpha = pixels[i + 3];
        for (size_t c = 0; c < 3 && alpha != 0; ++c)
            pixels[i + c] = uint8_t(std::min<uint32_t>(255, (pixels[i + c] * 255u + alpha / 2) / alpha));
    }
    return pixels;
}

}

void RenderViewImpl::setIcon(const std::vector<std::string>& filenames)
{
    // The icons hold raw pointers into these buffers, so the buffers must live until
    // glfwSetWindowIcon has returned; GLFW copies the pixels during that call.
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<GLFWimage> icons;
    pixels.reserve(filenames.size());
    for (const std::string& filename : filenames) {
        auto* image = new Image();
        if (image->initWithImageFile(filename)) {
            pixels.push_back(iconPixels(*image));
            if (!pixels.back().empty())
                icons.push_back(GLFWimage{image->getWidth(), image->getHeight(), pixels.back().data()});
        }
        // Released whether or not the file loaded. The pixels were copied out, so the icon does
        // not depend on the image.
        image->release();
    }
    if (window && !icons.empty())
        glfwSetWindowIcon(window, int(icons.size()), icons.data());
}

void RenderViewImpl::setIcon(std::string_view filename)
{
    setIcon(std::vector<std::string>{std::string(filename)});
}

void RenderViewImpl::setDefaultIcon()
{
    // Passing no images makes GLFW restore the window's default icon.
    if (window)
        glfwSetWindowIcon(window, 0, nullptr);
}

void* RenderViewImpl::getWin32Window()
{
    return window ? platform::nativeWindowHandle(window) : nullptr;
}

void RenderViewImpl::setFullscreen()
{
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    // A match with the stored monitor means the window is already fullscreen there, so nothing
    // needs to change.
    if (!primary || primary == monitor)
        return;
    const GLFWvidmode* mode = glfwGetVideoMode(primary);
    if (!mode)
        return;
    monitor = primary;
    // Uses the monitor's current size and refresh rate, so the screen does not switch modes.
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

// The size is in frame units. A window that is already windowed only changes its border and size,
// while a fullscreen one is taken off its monitor and centred on it.
void RenderViewImpl::setWindowed(int32_t width, int32_t height, bool borderless)
{
    if (!window)
        return;
    if (!isFullscreen()) {
        glfwSetWindowAttrib(window, GLFW_DECORATED, borderless ? GLFW_FALSE : GLFW_TRUE);
        // A maximised window is restored first, so that the new size applies to a normal window.
        if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED))
            glfwRestoreWindow(window);
        // setFrameSize applies the zoom itself, whereas the fullscreen path below has to multiply
        // by it before calling GLFW.
        setFrameSize(float(width), float(height));
        return;
    }
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    int monitorX = 0;
    int monitorY = 0;
    glfwGetMonitorPos(monitor, &monitorX, &monitorY);
    const int windowWidth = int(float(width) * frameZoomFactor);
    const int windowHeight = int(float(height) * frameZoomFactor);
    // Centres the window on the monitor it leaves: a 1280 wide window on a 1920 wide monitor
    // starts 320 from its left edge. A window larger than the monitor gets a negative offset.
    // Without a video mode it goes to the monitor's corner.
    const int x = mode ? monitorX + int(float(mode->width - windowWidth) * 0.5f) : monitorX;
    const int y = mode ? monitorY + int(float(mode->height - windowHeight) * 0.5f) : monitorY;
    // Cleared only now, because the video mode and position above are read from it.
    monitor = nullptr;
    glfwSetWindowAttrib(window, GLFW_DECORATED, borderless ? GLFW_FALSE : GLFW_TRUE);
    // A null monitor makes the window windowed, and GLFW then ignores the refresh rate. The new
    // frame size arrives through the size callback.
    glfwSetWindowMonitor(window, nullptr, x, y, windowWidth, windowHeight, GLFW_DONT_CARE);
}

int32_t RenderViewImpl::getPressedMouseButton(GLFWwindow* window)
{
    // The order sets the priority: with left and right both held, left is reported. The result is
    // -1 when none of the three is down.
    for (int32_t button : {GLFW_MOUSE_BUTTON_LEFT, GLFW_MOUSE_BUTTON_RIGHT, GLFW_MOUSE_BUTTON_MIDDLE}) {
        if (glfwGetMouseButton(window, button) == GLFW_PRESS)
            return button;
    }
    return -1;
}

Vec2 RenderViewImpl::cursorInDesignPoints() const
{
    // Takes off the viewport's offset, then the scale: with an origin of 100 and a scale of 2, a
    // cursor at 300 gives 100. Outside the viewport the result is negative or beyond the design
    // area. Y grows downwards, as in GLFW.
    return {(mouseX - viewPortRect.origin.x) / scaleX, (mouseY - viewPortRect.origin.y) / scaleY};
}

void RenderViewImpl::dispatchMouseEvent(EventMouse& event, int32_t button) const
{
    const Vec2 cursor = cursorInDesignPoints();
    event.setMouseButton(button);
    event.setCursorPosition(cursor.x, cursor.y);
    // The event lives on the calling handler's stack, so a listener must not keep its address
    // after the dispatch.
    eventDispatcher()->dispatchEvent(&event);
}

// A viewport that was never set (all zero) takes every press.
bool RenderViewImpl::cursorInViewport() const
{
    const Rect& viewport = viewPortRect;
    const bool unset = std::fabs(viewport.origin.x) < kEpsilon && std::fabs(viewport.origin.y) < kEpsilon &&
        std::fabs(viewport.size.width) < kEpsilon && std::fabs(viewport.size.height) < kEpsilon;
    if (unset)
        return true;
    // The edges count as inside.
    return mouseX >= viewport.getMinX() && mouseX <= viewport.getMaxX() && mouseY >= viewport.getMinY() &&
        mouseY <= viewport.getMaxY();
}

void RenderViewImpl::onGLFWError(int errorCode, const char* description)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleError(errorCode, description);
}

// Errors before the window exists are collected, so that the creation message shows all of them.
void RenderViewImpl::handleError(int errorCode, const char* description)
{
    const std::string text = fmt::format("GLFWError #{} Happen, {}", errorCode, description ? description : "");
    // Once there is a window, only the latest error is kept; until then each one is appended on
    // its own line.
    if (window)
        glfwError = text;
    else
        glfwError.append(text).append("\n");
    logError("{}{}\n", glfwError);
}

void RenderViewImpl::onGLFWMouseCallBack(GLFWwindow*, int button, int action, int)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleMouseButton(button, action);
}

void RenderViewImpl::handleMouseButton(int button, int action)
{
    // A press inside the field being typed into stays with it, as a native control would take it; one
    // anywhere else ends the typing before it becomes a touch.
    if (action == GLFW_PRESS && TextInputSink::getFocused() != nullptr
        && TextInputSink::getFocused()->handleMousePress(toDesignPoint(mouseX, mouseY)))
        return;
    // The mouse uses one fixed touch id, so the begin, moves and end are recognised as the same
    // touch.
    const intptr_t touchId = 0;
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS) {
            captured = true;
            if (cursorInViewport())
                handleTouchesBegin(1, &touchId, &mouseX, &mouseY);
        } else if (action == GLFW_RELEASE && captured) {
            // The viewport is not tested here, so a drag released outside it still ends its touch.
            // A press that the text field took never sets captured, so its release ends no touch.
            captured = false;
            handleTouchesEnd(1, &touchId, &mouseX, &mouseY);
        }
    }
    if (action != GLFW_PRESS && action != GLFW_RELEASE)
        return;
    // Comes after the touch, and for every button, while only the left one makes touches.
    EventMouse event(action == GLFW_PRESS ? EventMouse::MouseEventType::MOUSE_DOWN : EventMouse::MouseEventType::MOUSE_UP);
    dispatchMouseEvent(event, button);
}

void RenderViewImpl::onGLFWMouseMoveCallBack(GLFWwindow*, double x, double y)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleMouseMove(x, y);
}

void RenderViewImpl::handleMouseMove(double x, double y)
{
    // GLFW reports window coordinates, so the zoom is divided out: 300 at zoom 1.5 becomes 200.
    // The position is stored because button and scroll callbacks do not bring one.
    mouseX = float(x / frameZoomFactor);
    mouseY = float(y / frameZoomFactor);
    if (captured) {
        const intptr_t touchId = 0;
        handleTouchesMove(1, &touchId, &mouseX, &mouseY);
    }
    EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
    // A move has no button of its own, so the event carries one that is held down, or -1.
    dispatchMouseEvent(event, window ? getPressedMouseButton(window) : -1);
}

void RenderViewImpl::onGLFWMouseScrollCallback(GLFWwindow*, double x, double y)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleMouseScroll(x, y);
}

// The window library's wheel grows upwards; the engine's scroll y grows downwards like the view.
void RenderViewImpl::handleMouseScroll(double x, double y)
{
    EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL);
    event.setScrollData(float(x), -float(y));
    dispatchMouseEvent(event, window ? getPressedMouseButton(window) : -1);
}

void RenderViewImpl::onGLFWCharCallback(GLFWwindow*, unsigned int codePoint)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleCharacter(char32_t(codePoint));
}

void RenderViewImpl::handleCharacter(char32_t codePoint)
{
    std::string utf8;
    if (!StringUtils::UTF32ToUTF8(std::u32string_view(&codePoint, 1), utf8))
        utf8.clear();
    // Tested before the text field is looked up, so neither the field nor the input-method
    // dispatcher receives these characters.
    if (isDroppedCharacter(utf8))
        return;
    if (TextInputSink* sink = TextInputSink::getFocused()) {
        sink->handleCharacter(codePoint);
        return;
    }
    // The length is in bytes, not characters: U+00E9 arrives as two bytes. A focused field is
    // given the code point instead.
    IMEDispatcher::getInstance()->dispatchInsertText(utf8.data(), utf8.size());
}

void RenderViewImpl::onGLFWKeyCallback(GLFWwindow*, int key, int, int action, int modifiers)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleKey(key, action, modifiers);
}

std::string RenderViewImpl::clipboardText() const
{
    // GLFW owns the returned string and may replace it on a later clipboard call, so it is copied
    // at once. Null, as for a clipboard without text, becomes an empty string.
    const char* text = window != nullptr ? glfwGetClipboardString(window) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

void RenderViewImpl::handleKey(int key, int action, int modifiers)
{
    // A field being typed into takes every key; the game's listeners see none of them.
    if (TextInputSink* sink = TextInputSink::getFocused()) {
        // The clipboard is passed as a function, so it is read only if the field asks for it and
        // not on every key.
        sink->handleKey(key, action, modifiers, [this] { return clipboardText(); });
        return;
    }
    const int32_t code = GLFWKeyMap::find(key);
    // A repeat counts as pressed and is marked as a repeat as well; only a release counts as not
    // pressed.
    EventKeyboard event(EventKeyboard::KeyCode(code), action != GLFW_RELEASE, action == GLFW_REPEAT);
    eventDispatcher()->dispatchEvent(&event);
    // Listeners come first, and one that stops the event also keeps the key from text input.
    // Repeats pass this test, so holding backspace goes on deleting.
    if (action == GLFW_RELEASE || event.isStopped())
        return;
    if (isIMEControlKey(code))
        IMEDispatcher::getInstance()->dispatchControlKey(EventKeyboard::KeyCode(code));
    else if (code == kBackspaceCode)
        IMEDispatcher::getInstance()->dispatchDeleteBackward(1);
}

void RenderViewImpl::onGLFWWindowPosCallback(GLFWwindow*, int x, int y)
{
    if (!currentRenderViewImpl)
        return;
    Director::getInstance()->setViewport();
    // In GLFW's window coordinates, without the zoom divided out. The event points at this local,
    // so listeners must copy the value during the dispatch.
    Vec2 position{float(x), float(y)};
    eventDispatcher()->dispatchCustomEvent(windowEvents::positioned, &position);
}

void RenderViewImpl::onGLFWWindowSizeCallback(GLFWwindow*, int width, int height)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleWindowSize(width, height);
}

// A minimised window reports 0 x 0, and before the game sets a design resolution there is nothing to fit.
void RenderViewImpl::handleWindowSize(int width, int height)
{
    if (width == 0 || height == 0 || resolutionPolicy == ResolutionPolicy::UNKNOWN)
        return;
    // Only stores the size. The override would answer the resize with another resize request.
    RenderView::setFrameSize(float(width) / frameZoomFactor, float(height) / frameZoomFactor);
    updateDesignResolutionSize();
    // Sent after the refit, so listeners already see the new layout. It carries the window size
    // with the zoom included: 1200 wide at zoom 1.5, where the frame is 800.
    Vec2 size{float(width), float(height)};
    eventDispatcher()->dispatchCustomEvent(windowEvents::resized, &size);
}

void RenderViewImpl::onGLFWWindowIconifyCallback(GLFWwindow*, int iconified)
{
    if (!currentRenderViewImpl)
        return;
    Application* application = Application::getInstance();
    if (!application)
        return;
    if (iconified == GLFW_TRUE)
        application->onMinimize();
    else
        application->onRestore();
}

void RenderViewImpl::onGLFWWindowFocusCallback(GLFWwindow*, int focused)
{
    if (!currentRenderViewImpl)
        return;
    // There is no payload; the choice of event tells listeners whether focus came or went.
    eventDispatcher()->dispatchCustomEvent(focused == GLFW_TRUE ? windowEvents::focused : windowEvents::unfocused);
}

void RenderViewImpl::onGLFWWindowCloseCallback(GLFWwindow*)
{
    if (currentRenderViewImpl)
        currentRenderViewImpl->handleWindowClose();
}

// The window library has set the close flag already; a listener clears the flag it is given to keep the window.
void RenderViewImpl::handleWindowClose()
{
    // All listeners share this one flag, and it exists only during the dispatch, so a decision to
    // keep the window has to be made there and cannot be put off.
    bool closeWindow = true;
    eventDispatcher()->dispatchCustomEvent(windowEvents::close, &closeWindow);
    // Taking the close flag back stops windowShouldClose from returning true at its next call. The
    // window is tested again because a listener may have called end().
    if (!closeWindow && window)
        glfwSetWindowShouldClose(window, GLFW_FALSE);
}

}
