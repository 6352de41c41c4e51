#pragma once

#include <cstddef>

namespace ax {

// The statistics display's digits: a PNG made at build time with one 12x32 cell per character from
// '.' to 'z'.
const unsigned char* fpsImages();
size_t fpsImagesLength();

}
