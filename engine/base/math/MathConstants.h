#pragma once

namespace ax {

// Guards divisions by lengths and determinants in single precision.
inline constexpr float kMathTolerance = 2e-37f;

}
