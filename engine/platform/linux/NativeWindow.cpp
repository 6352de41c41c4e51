/*
 * Turns GLFW's X11 window id into a pointer-sized value that is a number, not an address.
 */
#include "platform/linux/NativeWindow.h"

#include <cstdint>

#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace ax::platform {

void* nativeWindowHandle(GLFWwindow* window)
{
    return reinterpret_cast<void*>(uintptr_t(glfwGetX11Window(window)));
}

}
