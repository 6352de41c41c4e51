/*
 * Horizontal and vertical text alignment choices with fixed integer values.
 */
#pragma once

#include <cstdint>

namespace ax {

enum class TextHAlignment : int32_t {
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

enum class TextVAlignment : int32_t {
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

}
