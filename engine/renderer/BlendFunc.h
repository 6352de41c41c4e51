/*
 * Pairs a source and a destination factor into a comparable value and names four ready-made
 * combinations as compile-time constants.
 */
#pragma once

#include "renderer/backend/Types.h"

namespace ax {

// Source and destination factor, applied to colour and alpha alike.
struct BlendFunc {
    backend::BlendFactor src;
    backend::BlendFactor dst;

    bool operator==(const BlendFunc&) const = default;

    // The struct is still incomplete here, so its constants can only be declared; their values
    // follow below it.
    static const BlendFunc DISABLE;
    // For textures whose colours are already multiplied by alpha.
    static const BlendFunc ALPHA_PREMULTIPLIED;
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;
};

inline constexpr BlendFunc BlendFunc::DISABLE = {backend::BlendFactor::ONE, backend::BlendFactor::ZERO};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {backend::BlendFactor::ONE,
                                                             backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {backend::BlendFactor::SRC_ALPHA,
                                                                 backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
// Adds to what is there: with source alpha 0.5, the result is source * 0.5 + destination * 1.
inline constexpr BlendFunc BlendFunc::ADDITIVE = {backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE};

}
