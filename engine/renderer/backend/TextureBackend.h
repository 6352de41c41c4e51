#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Object.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

// The GPU side of a texture, up to two planes (plane 1 carries a separate alpha); its address
// identifies the texture.
class TextureBackend : public Object {
public:
    virtual void updateSamplerDescriptor(const SamplerDescriptor& sampler) = 0;
    // Builds the mip chain of plane 0 once; ignored for render targets and textures with mipmaps.
    virtual void generateMipmaps() = 0;
    // Re-describes the texture: type, format, usage, size (0 counts as 1) and sampler.
    virtual void updateTextureDescriptor(const TextureDescriptor& descriptor, int32_t index = 0);
    // Number of GPU planes.
    virtual int32_t getCount() const = 0;
    // The GPU texture name of the plane; 0 when none.
    virtual uintptr_t getHandler(int32_t index = 0) const = 0;

    uint8_t getBitsPerPixel() const { return bitsPerPixel; }
    bool hasMipmaps() const { return mipmaps; }
    bool isCompressed() const { return compressed; }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    TextureType getTextureType() const { return textureType; }
    PixelFormat getTextureFormat() const { return textureFormat; }
    TextureUsage getTextureUsage() const { return textureUsage; }

protected:
    uint8_t bitsPerPixel = 0;
    bool mipmaps = false;
    bool compressed = false;
    uint32_t width = 0;
    uint32_t height = 0;
    TextureType textureType = TextureType::TEXTURE_2D;
    PixelFormat textureFormat = PixelFormat::RGBA8;
    TextureUsage textureUsage = TextureUsage::READ;
};

// Uploads return false when the data did not reach the GPU. A plane index above 1 does nothing.
class Texture2DBackend : public TextureBackend {
public:
    virtual bool updateData(const void* data, size_t width, size_t height, size_t level, int32_t index = 0) = 0;
    virtual bool updateCompressedData(const void* data, size_t width, size_t height, size_t dataLength, size_t level,
                                      int32_t index = 0) = 0;
    virtual bool updateSubData(size_t xOffset, size_t yOffset, size_t width, size_t height, size_t level,
                               const void* data, int32_t index = 0) = 0;
    virtual bool updateCompressedSubData(size_t xOffset, size_t yOffset, size_t width, size_t height,
                                         size_t dataLength, size_t level, const void* data, int32_t index = 0) = 0;
};

class TextureCubemapBackend : public TextureBackend {
public:
    // Level 0 of one face at the texture's size.
    virtual void updateFaceData(TextureCubeFace face, const void* data, int32_t index = 0) = 0;
};

}
