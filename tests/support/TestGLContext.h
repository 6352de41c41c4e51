#pragma once

struct GLFWwindow;

namespace ax::backend {
class DriverGL;
}

namespace ax::test {

// Keeps Mesa's EGL and GL libraries loaded for the rest of the process. GLFW unloads them when it
// terminates, and the leak checker then reports everything they still held as leaked from an
// unknown module. Call it before GLFW is initialised.
void keepGLLibrariesLoaded();

// A hidden 64x64 GLFW window with a current OpenGL ES 3 context made through EGL, for tests that need
// a GL. It initialises GLFW and terminates it again; the entry points are loaded by installDevice.
class TestGLContext {
public:
    TestGLContext();
    ~TestGLContext();
    TestGLContext(const TestGLContext&) = delete;
    TestGLContext& operator=(const TestGLContext&) = delete;

    bool valid() const { return window != nullptr; }
    GLFWwindow* getWindow() const { return window; }

    // Loads the context's entry points and makes the GL device the process-wide driver; null when the
    // context or its entry points are missing.
    backend::DriverGL* installDevice();
    // Lets the shader cache and the driver go and unloads the entry points again.
    static void removeDevice();

private:
    GLFWwindow* window = nullptr;
};

}
