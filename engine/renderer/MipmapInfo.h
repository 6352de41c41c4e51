#pragma once

#include <cstdint>

namespace ax {

// One mip level handed to a texture upload: its bytes and their length.
struct MipmapInfo {
    uint8_t* address = nullptr;
    int32_t length = 0;
};

}
