#pragma once

#include <cstdint>

namespace ax {

// Source and destination factor codes (0 zero, 1 one, 4 source alpha, 5 one minus source alpha, ...),
// applied to colour and alpha alike.
struct BlendFunc {
    uint32_t src = 1;
    uint32_t dst = 0;

    constexpr bool operator==(const BlendFunc& other) const = default;
};

// Nodes that carry a blend function; a second base after Node.
class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

}
