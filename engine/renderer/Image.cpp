#include "renderer/Image.h"

namespace ax {

namespace {
uint32_t premultipliedCompressedFormats = 0;
}

void Image::setCompressedFormatsPremultiplied(uint32_t mask, bool enabled)
{
    if (enabled)
        premultipliedCompressedFormats |= mask;
    else
        premultipliedCompressedFormats &= ~mask;
}

uint32_t Image::getCompressedFormatsPremultiplied()
{
    return premultipliedCompressedFormats;
}

}
