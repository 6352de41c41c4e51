#pragma once

struct GLFWwindow;

namespace ax::platform {

// The X11 window id behind a GLFW window, as the engine's opaque native handle; null without one.
void* nativeWindowHandle(GLFWwindow* window);

}
