#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace ax {

// The window library's key numbers (GLFW key values) mapped to the engine's key codes. The map is
// process-wide and rebuilt by every desktop view; keys it does not hold map to 0.
class GLFWKeyMap {
public:
    using Entry = std::pair<int32_t, int32_t>;

    static void rebuild();
    static int32_t find(int32_t glfwKey);

    // The 121 (GLFW key, engine key code) pairs the map is built from.
    static std::span<const Entry> table();
};

}
