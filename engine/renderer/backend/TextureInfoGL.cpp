#include "renderer/backend/TextureInfoGL.h"

#include <algorithm>

#include "renderer/backend/GL.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/Texture2DGL.h"
#include "renderer/backend/TextureCubeGL.h"

namespace ax::backend {

namespace {

bool isMipmapFilter(uint32_t filter)
{
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_NEAREST_MIPMAP_LINEAR ||
           filter == GL_LINEAR_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_NEAREST;
}

uint32_t toMinFilter(SamplerFilter filter, bool isPow2, bool hasMipmaps)
{
    // Mipmapped textures that are not powers of two cannot sample their mip chain everywhere.
    if (hasMipmaps && !isPow2)
        return filter == SamplerFilter::LINEAR ? GL_LINEAR : GL_NEAREST;
    switch (filter) {
    case SamplerFilter::NEAREST:
        return GL_NEAREST;
    case SamplerFilter::NEAREST_MIPMAP_NEAREST:
        return GL_NEAREST_MIPMAP_NEAREST;
    case SamplerFilter::NEAREST_MIPMAP_LINEAR:
        return GL_NEAREST_MIPMAP_LINEAR;
    case SamplerFilter::LINEAR:
        return GL_LINEAR;
    case SamplerFilter::LINEAR_MIPMAP_LINEAR:
        return GL_LINEAR_MIPMAP_LINEAR;
    case SamplerFilter::LINEAR_MIPMAP_NEAREST:
        return GL_LINEAR_MIPMAP_NEAREST;
    default:
        return GL_NEAREST;
    }
}

uint32_t toWrap(SamplerAddressMode mode, bool isPow2)
{
    if (!isPow2)
        return GL_CLAMP_TO_EDGE;
    switch (mode) {
    case SamplerAddressMode::REPEAT:
        return GL_REPEAT;
    case SamplerAddressMode::MIRROR_REPEAT:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}

}

TextureInfoGL::TextureInfoGL()
    : magFilter(GL_LINEAR), minFilter(GL_LINEAR), wrapS(GL_REPEAT), wrapT(GL_REPEAT), internalFormat(GL_RGBA),
      format(GL_RGBA), type(GL_UNSIGNED_BYTE)
{
}

bool TextureInfoGL::samplesMipmaps() const
{
    return isMipmapFilter(minFilter) || isMipmapFilter(magFilter);
}

void TextureInfoGL::applySampler(const SamplerDescriptor& sampler, bool isPow2, bool hasMipmaps, uint32_t target)
{
    if (sampler.magFilter != SamplerFilter::DONT_CARE)
        magFilter = sampler.magFilter == SamplerFilter::NEAREST ? GL_NEAREST : GL_LINEAR;
    if (sampler.minFilter != SamplerFilter::DONT_CARE)
        minFilter = toMinFilter(sampler.minFilter, isPow2, hasMipmaps);
    if (sampler.sAddressMode != SamplerAddressMode::DONT_CARE)
        wrapS = toWrap(sampler.sAddressMode, isPow2);
    if (sampler.tAddressMode != SamplerAddressMode::DONT_CARE)
        wrapT = toWrap(sampler.tAddressMode, isPow2);
    for (int32_t i = 0; textures[i] != 0; ++i) {
        GLStateCache::current().bindTexture(target, textures[i]);
        applyParameters(target);
    }
}

void TextureInfoGL::applyParameters(uint32_t target) const
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
}

uint32_t TextureInfoGL::ensurePlane(int32_t index, uint32_t target)
{
    if (index < 0 || index >= kMaxPlanes)
        return 0;
    if (textures[index] == 0)
        glGenTextures(1, &textures[index]);
    GLStateCache::current().bindTexture(target, textures[index]);
    applyParameters(target);
    maxIdx = std::max(maxIdx, index);
    return textures[index];
}

void TextureInfoGL::bindToUnit(uint32_t unit, int32_t index, uint32_t target) const
{
    GLStateCache& cache = GLStateCache::current();
    cache.activeTexture(GL_TEXTURE0 + unit);
    const uint32_t name = textures[index >= 0 && index < kMaxPlanes ? index : 0];
    cache.bindTexture(target, name);
}

void TextureInfoGL::destroyPlanes()
{
    for (uint32_t& name : textures) {
        if (name == 0)
            break;
        glDeleteTextures(1, &name);
        GLStateCache::current().forgetTexture(name);
        name = 0;
    }
}

void bindTextureToUnit(const TextureBackend& texture, uint32_t unit, int32_t plane)
{
    if (texture.getTextureType() == TextureType::TEXTURE_CUBE)
        static_cast<const TextureCubeGL&>(texture).getInfo().bindToUnit(unit, plane, GL_TEXTURE_CUBE_MAP);
    else
        static_cast<const Texture2DGL&>(texture).getInfo().bindToUnit(unit, plane, GL_TEXTURE_2D);
}

}
