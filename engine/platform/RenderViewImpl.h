#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RenderView.h"
#include "renderer/backend/GLLoader.h"

struct GLFWwindow;
struct GLFWmonitor;

namespace ax {

class EventMouse;

// The desktop render view: one GLFW window with an OpenGL ES 3.0 context made through GLX, or through
// EGL where GLX gives none (KELVOR_GL_CONTEXT=glx or egl allows only that one). It keeps
// the frame size and HiDPI factor in step with the window and turns the window library's
// notifications and input into engine events. The callbacks find the view through one process-wide
// pointer, so there is at most one desktop view at a time. Main thread only.
class RenderViewImpl : public RenderView {
public:
    // Exits the process with code 15 when the window cannot be made; otherwise autoreleased.
    static RenderViewImpl* createWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor = 1.0f,
        bool resizable = false);

    explicit RenderViewImpl(bool initGlfw = true);
    ~RenderViewImpl() override;

    bool initWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor, bool resizable);

    void end() override;
    bool isGraphicsContextReady() override { return window != nullptr; }
    void swapBuffers() override;
    void setIMEKeyboardState(bool) override {}
    bool windowShouldClose() override;
    void pollEvents() override;
    void setFrameSize(float width, float height) override;
    void setFrameZoomFactor(float zoomFactor) override;
    float getFrameZoomFactor() const override { return frameZoomFactor; }
    void setCursorVisible(bool visible) override;
    int32_t getHiDpiFactor() const override { return retinaFactor; }
    // Icon candidates from image files (decoded through ax::Image, the one place the window reaches
    // into the renderer); files that do not load are skipped, and none loading changes nothing.
    void setIcon(const std::vector<std::string>& filenames) override;
    void setIcon(std::string_view filename) override;
    void setDefaultIcon() override;
    void* getWin32Window() override;

    bool isFullscreen() const { return monitor != nullptr; }
    void setFullscreen();
    void setWindowed(int32_t width, int32_t height, bool borderless);

    GLFWwindow* getWindow() const { return window; }
    const std::string& getGLFWError() const { return glfwError; }
    // 0 while the left button is down, else 1 for the right one, 2 for the middle one, otherwise -1.
    static int32_t getPressedMouseButton(GLFWwindow* window);

    // The window library's callbacks; public so that tests can feed them without an input device.
    static void onGLFWError(int errorCode, const char* description);
    static void onGLFWMouseCallBack(GLFWwindow* window, int button, int action, int modifiers);
    static void onGLFWMouseMoveCallBack(GLFWwindow* window, double x, double y);
    static void onGLFWMouseScrollCallback(GLFWwindow* window, double x, double y);
    static void onGLFWCharCallback(GLFWwindow* window, unsigned int codePoint);
    static void onGLFWKeyCallback(GLFWwindow* window, int key, int scanCode, int action, int modifiers);
    static void onGLFWWindowPosCallback(GLFWwindow* window, int x, int y);
    static void onGLFWWindowSizeCallback(GLFWwindow* window, int width, int height);
    static void onGLFWWindowIconifyCallback(GLFWwindow* window, int iconified);
    static void onGLFWWindowFocusCallback(GLFWwindow* window, int focused);
    static void onGLFWWindowCloseCallback(GLFWwindow* window);

    // Resolves the GL entry points of the current context through the lookup; ends the process
    // with the launch failure code when core functions or every framebuffer source are missing.
    static void loadGL(backend::GLLoader::ProcLookup lookup);

protected:
    // The window's size in pixels; a high-density screen gives twice its size in points.
    virtual void getFramebufferSize(int* width, int* height) const;

private:
    void applyWindowHints(bool resizable) const;
    struct ContextApi {
        int hint;
        std::string_view name;
    };
    // The context creation APIs to try, in order.
    static std::vector<ContextApi> contextApis();
    GLFWwindow* createWindowWithContext(int width, int height) const;
    [[noreturn]] void failToCreateWindow() const;
    void installCallbacks();
    void updateFrameSize();
    Vec2 cursorInDesignPoints() const;
    bool cursorInViewport() const;
    void dispatchMouseEvent(EventMouse& event, int32_t button) const;

    void handleError(int errorCode, const char* description);
    void handleMouseButton(int button, int action);
    void handleMouseMove(double x, double y);
    void handleMouseScroll(double x, double y);
    void handleCharacter(char32_t codePoint);
    void handleKey(int key, int action, int modifiers);
    std::string clipboardText() const;
    void handleWindowSize(int width, int height);
    void handleWindowClose();

    bool captured = false;
    int32_t retinaFactor = 1;
    float frameZoomFactor = 1.0f;
    GLFWwindow* window = nullptr;
    GLFWmonitor* monitor = nullptr;
    std::string glfwError;
    float mouseX = 0.0f;
    float mouseY = 0.0f;
};

}
