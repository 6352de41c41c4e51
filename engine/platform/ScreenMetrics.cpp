/*
 * Writes both outputs only after GLFW has given a primary monitor and its video mode, so a false
 * return leaves the caller's values untouched.
 */
#include "platform/ScreenMetrics.h"

#include <GLFW/glfw3.h>

namespace ax {

bool getPrimaryScreenWidth(int32_t& outPixels, int32_t& outMillimetres)
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor)
        return false;
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    if (!mode)
        return false;
    int millimetres = 0;
    glfwGetMonitorPhysicalSize(monitor, &millimetres, nullptr);
    outPixels = mode->width;
    outMillimetres = millimetres;
    return true;
}

}
