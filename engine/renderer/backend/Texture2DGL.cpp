/*
 * Uploads pixel data to 2D textures whose GL names, one per plane, live in info. The upload
 * methods share one path: ensurePlane, drop old errors, upload, note the mip level, then report
 * GL's error state as the result. The mipmaps flag links them to generateMipmaps, to the sampler
 * setup and so to the filtering.
 */
#include "renderer/backend/Texture2DGL.h"

#include <vector>

#include "renderer/backend/GL.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

namespace {

bool isPowerOfTwo(uint32_t value)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95
    // is 64.
    return value != 0 && (value & (value - 1)) == 0;
}

// GL keeps errors until they are read: drop what earlier calls left, so an upload reads only its own.
void discardPendingErrors()
{
    // The limit of 8 keeps this from looping forever when glGetError goes on reporting an error,
    // as it can without a usable context.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool uploadSucceeded()
{
    return glGetError() == GL_NO_ERROR;
}

}

Texture2DGL::Texture2DGL(const TextureDescriptor& descriptor)
{
    updateTextureDescriptor(descriptor);
}

Texture2DGL::~Texture2DGL()
{
    info.destroyPlanes();
}

bool Texture2DGL::isPow2() const
{
    return isPowerOfTwo(width) && isPowerOfTwo(height);
}

void Texture2DGL::updateTextureDescriptor(const TextureDescriptor& descriptor, int32_t index)
{
    // The base call comes first: the lines below read the format, size and usage it stores.
    TextureBackend::updateTextureDescriptor(descriptor, index);
    UtilsGL::toGLTypes(textureFormat, info.internalFormat, info.format, info.type, compressed);
    info.applySampler(descriptor.samplerDescriptor, isPow2(), mipmaps, GL_TEXTURE_2D);
    if (textureUsage != TextureUsage::RENDER_TARGET)
        return;
    // A render target starts black and transparent.
    const std::vector<unsigned char> zeros(size_t(width) * height * bitsPerPixel / 8, 0);
    // The buffer covers the full image: 256 by 256 at 32 bits per pixel takes 262144 bytes.
    updateData(zeros.data(), width, height, 0);
}

void Texture2DGL::updateSamplerDescriptor(const SamplerDescriptor& sampler)
{
    info.applySampler(sampler, isPow2(), mipmaps, GL_TEXTURE_2D);
}

void Texture2DGL::generateMipmaps()
{
    // Levels uploaded by hand also set mipmaps, so they are not overwritten by generated ones.
    if (textureUsage == TextureUsage::RENDER_TARGET || mipmaps)
        return;
    mipmaps = true;
    GLStateCache::current().bindTexture(GL_TEXTURE_2D, info.textures[0]);
    glGenerateMipmap(GL_TEXTURE_2D);
}

uintptr_t Texture2DGL::getHandler(int32_t index) const
{
    // An index out of range gives 0, GL's name for no texture.
    return index >= 0 && index < TextureInfoGL::kMaxPlanes ? info.textures[index] : 0;
}

uint32_t Texture2DGL::unpackAlignment(size_t rowWidth) const
{
    if (info.samplesMipmaps())
        return 1;
    // Picks the largest alignment that divides the row, so GL expects no padding after it. At 32
    // bits per pixel a width of 100 gives 400 bytes and alignment 8, a width of 3 gives 12 bytes
    // and 4.
    const uint64_t rowBytes = uint64_t(rowWidth) * bitsPerPixel / 8;
    for (uint32_t alignment : {8u, 4u, 2u}) {
        if (rowBytes % alignment == 0)
            return alignment;
    }
    return 1;
}

void Texture2DGL::noteLevel(size_t level)
{
    if (level != 0)
        mipmaps = true;
}

bool Texture2DGL::updateData(const void* data, size_t w, size_t h, size_t level, int32_t index)
{
    // glTexImage2D writes to the bound texture and nothing is bound below, so this relies on
    // ensurePlane leaving the plane bound.
    if (!info.ensurePlane(index, GL_TEXTURE_2D))
        return false;
    discardPendingErrors();
    glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(unpackAlignment(w)));
    glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(info.internalFormat), GLsizei(w), GLsizei(h), 0, info.format,
                 info.type, data);
    noteLevel(level);
    return uploadSucceeded();
}

bool Texture2DGL::updateCompressedData(const void* data, size_t w, size_t h, size_t dataLength, size_t level,
                                       int32_t index)
{
    if (!info.ensurePlane(index, GL_TEXTURE_2D))
        return false;
    discardPendingErrors();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), info.internalFormat, GLsizei(w), GLsizei(h), 0,
                           GLsizei(dataLength), data);
    noteLevel(level);
    return uploadSucceeded();
}

bool Texture2DGL::updateSubData(size_t xOffset, size_t yOffset, size_t w, size_t h, size_t level, const void* data,
                                int32_t index)
{
    if (!info.ensurePlane(index, GL_TEXTURE_2D))
        return false;
    discardPendingErrors();
    // Alignment 1 fits tightly packed rows of any width, which a partial region often has.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(xOffset), GLint(yOffset), GLsizei(w), GLsizei(h), info.format,
                    info.type, data);
    noteLevel(level);
    return uploadSucceeded();
}

bool Texture2DGL::updateCompressedSubData(size_t xOffset, size_t yOffset, size_t w, size_t h, size_t dataLength,
                                          size_t level, const void* data, int32_t index)
{
    if (!info.ensurePlane(index, GL_TEXTURE_2D))
        return false;
    discardPendingErrors();
    // GL refuses a dataLength that does not match the region's size in this format, and the method
    // then returns false.
    glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(xOffset), GLint(yOffset), GLsizei(w), GLsizei(h),
                              info.internalFormat, GLsizei(dataLength), data);
    noteLevel(level);
    return uploadSucceeded();
}

}
