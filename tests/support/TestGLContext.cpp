/*
 * Opens an invisible GLFW window with an OpenGL ES context and connects the GL backend to it. A
 * failed step in the constructor leaves the window null, which valid() reports. Call installDevice
 * after construction and removeDevice before destruction, while the context still exists.
 */
#include "support/TestGLContext.h"

#include <dlfcn.h>
#include <initializer_list>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "renderer/backend/DriverBase.h"
#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ShaderCache.h"

namespace ax::test {

void keepGLLibrariesLoaded()
{
    // The static initializer runs once per process. Libraries that cannot be opened are skipped,
    // as dlopen's result is ignored.
    static const bool loaded = [] {
        for (const char* name : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLESv2.so.2", "libGLdispatch.so.0", "libglapi.so.0",
                 "libGLX.so.0", "libGLX_mesa.so.0",
                 "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(name, RTLD_NOW | RTLD_NODELETE);
        return true;
    }();
    (void)loaded;
}

TestGLContext::TestGLContext()
{
    keepGLLibrariesLoaded();
    if (!glfwInit())
        return;
    // Hints persist between window creations, so earlier ones are cleared first.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(64, 64, "test", nullptr, nullptr);
    if (window)
        glfwMakeContextCurrent(window);
}

TestGLContext::~TestGLContext()
{
    // Also destroys the window and its context.
    glfwTerminate();
}

backend::DriverGL* TestGLContext::installDevice()
{
    if (!valid() || !backend::GLLoader::loadEntryPoints(glfwGetProcAddress))
        return nullptr;
    // Cached state from an earlier context would not match this new one.
    backend::GLStateCache::reset();
    auto* driver = new backend::DriverGL();
    backend::DriverBase::setInstance(driver);
    return driver;
}

void TestGLContext::removeDevice()
{
    // The cache goes first, while the driver and entry points are still there; unloading waits
    // until both are gone.
    backend::ShaderCache::destroyInstance();
    backend::DriverBase::destroyInstance();
    backend::GLLoader::unload();
    backend::GLStateCache::reset();
}

}
