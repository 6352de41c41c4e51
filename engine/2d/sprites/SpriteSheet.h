#pragma once

#include <cstdint>
#include <string>

#include <tsl/robin_set.h>

namespace ax {

// A sheet file the frame cache registered frames for.
struct SpriteSheet {
    std::string path;
    uint32_t format = 0;
    // All ones until the sheet is first registered.
    uint64_t pathId = ~uint64_t(0);
    tsl::robin_set<uint64_t> frames;
    // The loader went through the sheet's whole frame dictionary.
    bool full = false;
};

}
