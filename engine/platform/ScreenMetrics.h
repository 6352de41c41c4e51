#pragma once

#include <cstdint>

namespace ax {

// The primary monitor's width in pixels and in millimetres, as the window library reports them.
// False before the window library has started or without a monitor.
bool getPrimaryScreenWidth(int32_t& outPixels, int32_t& outMillimetres);

}
