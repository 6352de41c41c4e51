#pragma once

// Sizes of every pixel format and conversions between the uncompressed ones, used when a texture
// is made in another format than the one its image was decoded to.

#include <cstddef>
#include <cstdint>

#include "renderer/PixelFormat.h"

namespace ax::backend::PixelFormatUtils {

// The row for codes 0 to 36; a row of zeros with no name for any other code.
const PixelFormatDescriptor& getFormatDescriptor(PixelFormat format);

// Converts whole pixels of data (a trailing partial pixel is ignored). On success *outData is a new
// buffer from malloc that the caller frees and the result is renderFormat; when the formats are equal
// or the pair is unsupported, *outData is data itself and the result is format.
PixelFormat convertDataToFormat(uint8_t* data, size_t dataLen, PixelFormat format, PixelFormat renderFormat,
                                uint8_t** outData, size_t* outDataLen);

}
