#include "renderer/backend/TextureBackend.h"

#include "renderer/PixelFormatUtils.h"

namespace ax::backend {

void TextureBackend::updateTextureDescriptor(const TextureDescriptor& descriptor, int32_t)
{
    const uint8_t bits = PixelFormatUtils::getFormatDescriptor(descriptor.textureFormat).bitsPerPixel;
    // Unknown formats are sized as 32-bit pixels so that byte counts never come out as 0.
    bitsPerPixel = bits ? bits : 32;
    textureType = descriptor.textureType;
    textureFormat = descriptor.textureFormat;
    textureUsage = descriptor.textureUsage;
    width = descriptor.width ? descriptor.width : 1;
    height = descriptor.height ? descriptor.height : 1;
}

}
