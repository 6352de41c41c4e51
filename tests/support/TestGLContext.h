#pragma once

struct GLFWwindow;

namespace ax::test {

// Keeps Mesa's EGL and GL libraries loaded for the rest of the process. GLFW unloads them when it
// terminates, and the leak checker then reports everything they still held as leaked from an
// unknown module. Call it before GLFW is initialised.
void keepGLLibrariesLoaded();

// A hidden 64x64 GLFW window with a current OpenGL ES 3 context made through EGL, for tests that need
// a GL. It initialises GLFW and terminates it again; the entry points are not loaded here.
class TestGLContext {
public:
    TestGLContext();
    ~TestGLContext();
    TestGLContext(const TestGLContext&) = delete;
    TestGLContext& operator=(const TestGLContext&) = delete;

    bool valid() const { return window != nullptr; }
    GLFWwindow* getWindow() const { return window; }

private:
    GLFWwindow* window = nullptr;
};

}
