/*
 * Holds colours in three forms with no implicit conversion between them: three bytes, four bytes
 * with alpha, and four floats. Comparing two colours of one type is memberwise, while each mixed
 * != converts the right operand to the left one's channel type, so the answer can depend on which
 * colour stands on the left. The named constants are declared inside each struct but defined after
 * it, because a struct is still incomplete within its own body.
 */
#pragma once

#include <cstdint>

namespace ax {

// Color4B's mixed comparison takes Color4F by reference, for which this declaration is enough.
struct Color4F;

struct Color3B {
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r, uint8_t g, uint8_t b) : r(r), g(g), b(b) {}

    constexpr bool operator==(const Color3B& other) const = default;

    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B BLUE;
    static const Color3B GREEN;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

struct Color4B {
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : r(r), g(g), b(b), a(a) {}
    // Color3B carries no alpha, so the caller has to supply one; the constants below use 255.
    constexpr Color4B(const Color3B& rgb, uint8_t a) : r(rgb.r), g(rgb.g), b(rgb.b), a(a) {}

    constexpr bool operator==(const Color4B& other) const = default;
    // True when a byte differs from its float channel × 255, truncated and taken modulo 256.
    bool operator!=(const Color4F& other) const;

    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    // A default Color4B is black with alpha 0, while BLACK has alpha 255, so the two compare
    // unequal.
    uint8_t a = 0;

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B BLUE;
    static const Color4B GREEN;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

// Channels from 0 to 1.
struct Color4F {
    constexpr Color4F() = default;
    // Values are stored as given, without clamping to the 0 to 1 range.
    constexpr Color4F(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

    constexpr bool operator==(const Color4F& other) const = default;
    // True when a channel differs exactly from its byte / 255.
    bool operator!=(const Color4B& other) const;

    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F BLUE;
    static const Color4F GREEN;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::MAGENTA{255, 0, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::ORANGE{255, 127, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::YELLOW{255, 255, 0, 255};
inline constexpr Color4B Color4B::BLUE{0, 0, 255, 255};
inline constexpr Color4B Color4B::GREEN{0, 255, 0, 255};
inline constexpr Color4B Color4B::RED{255, 0, 0, 255};
inline constexpr Color4B Color4B::MAGENTA{255, 0, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};
inline constexpr Color4B Color4B::ORANGE{255, 127, 0, 255};
inline constexpr Color4B Color4B::GRAY{166, 166, 166, 255};

inline constexpr Color4F Color4F::WHITE{1, 1, 1, 1};
inline constexpr Color4F Color4F::YELLOW{1, 1, 0, 1};
inline constexpr Color4F Color4F::BLUE{0, 0, 1, 1};
inline constexpr Color4F Color4F::GREEN{0, 1, 0, 1};
inline constexpr Color4F Color4F::RED{1, 0, 0, 1};
inline constexpr Color4F Color4F::MAGENTA{1, 0, 1, 1};
inline constexpr Color4F Color4F::BLACK{0, 0, 0, 1};
// Color4B::ORANGE != Color4F::ORANGE is false, as 0.5 × 255 = 127.5 truncates to 127; with the
// operands swapped it is true, as 127 / 255 is about 0.498.
inline constexpr Color4F Color4F::ORANGE{1, 0.5f, 0, 1};
inline constexpr Color4F Color4F::GRAY{0.65f, 0.65f, 0.65f, 1};

}
