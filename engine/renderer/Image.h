#pragma once

#include <cstdint>

#include "base/Object.h"

namespace ax {

// A decoded image. Decoding is not built yet; this holds the process-wide premultiplied-alpha mask.
class Image : public Object {
public:
    // Bits of compressed formats whose pixels hold premultiplied alpha.
    enum CompressedFormatMask : uint32_t {
        ASTC = 1,
        ETC2 = 4,
        PVR2 = 8,
    };

    static void setCompressedFormatsPremultiplied(uint32_t mask, bool enabled);
    static uint32_t getCompressedFormatsPremultiplied();
};

}
