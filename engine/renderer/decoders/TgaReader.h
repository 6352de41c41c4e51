#pragma once

// Reads Truevision TGA images: uncompressed true-colour and grey, and run-length true-colour.

#include <cstdint>

namespace ax {

enum TgaStatus : int32_t {
    kTgaOk = 0,
    // The buffer holds less than the header, the ID field, the colour map and the pixels need.
    kTgaTruncated = 2,
    kTgaColourMapped = 3,
    // The buffer is shorter than a header, or an allocation failed.
    kTgaNoMemoryOrHeader = 4,
    // An image type, size or pixel depth this reader does not take.
    kTgaUnsupported = 5,
};

// Made with malloc by read_tga; the caller frees it, and its pixel data once the status is kTgaOk.
struct TgaImage {
    int32_t status;
    uint8_t type;
    uint8_t pixelDepth;
    int16_t width;
    int16_t height;
    // width x height x pixelDepth/8 bytes, top row first: 24- and 32-bit pixels as red, green, blue
    // (, alpha); 16-bit true colour as little-endian RGB5A1 (red in bits 15-11, alpha in bit 0).
    uint8_t* imageData;
    // Always 0 in a record with status kTgaOk: rows are already top first.
    int32_t flipped;
};

// No record for a null buffer (or when the record itself cannot be allocated).
TgaImage* read_tga(const uint8_t* buffer, uint32_t length);

}
