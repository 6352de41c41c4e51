#pragma once

// The image formats decoded by libraries: PNG (libpng), JPEG (libjpeg-turbo), WebP (libwebp) and
// BMP (stb_image). Each checks the dimensions against the size limit before it allocates pixels.
// libpng and libjpeg report errors by longjmp; their frames hold no C++ objects.

#include <cstddef>
#include <cstdint>

#include "renderer/PixelFormat.h"

namespace ax::librarydecoders {

// Pixels handed over in a malloc'ed block.
struct DecodedPixels {
    uint8_t* data;
    int64_t length;
    int32_t width;
    int32_t height;
    backend::PixelFormat format;
    bool premultiplied;
};

// True when both sides are between 1 and maxSize; logs the refusal otherwise.
bool checkDimensions(int64_t width, int64_t height, int32_t maxSize);

// Grey-alpha and RGBA come out premultiplied, colour = (colour * (alpha + 1)) >> 8.
bool decodePng(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out);
bool decodeJpeg(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out);
bool decodeWebp(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out);
bool decodeBmp(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out);

}
