/*
 * Carries a texture's GL names and sampler state through upload, binding and deletion. Sampler
 * changes are stored first and then pushed to the planes that exist, and ensurePlane gives a new
 * plane the same stored state. Planes have to be created from 0 upward, because applySampler and
 * destroyPlanes stop at the first name that is 0. Binds go through the state cache.
 */
#include "renderer/backend/TextureInfoGL.h"

#include <algorithm>

#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/Texture2DGL.h"
#include "renderer/backend/TextureCubeGL.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

namespace {

bool isMipmapFilter(uint32_t filter)
{
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_NEAREST_MIPMAP_LINEAR ||
           filter == GL_LINEAR_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_NEAREST;
}

}

TextureInfoGL::TextureInfoGL()
    : magFilter(GL_LINEAR), minFilter(GL_LINEAR), wrapS(GL_REPEAT), wrapT(GL_REPEAT), internalFormat(GL_RGBA),
      format(GL_RGBA), type(GL_UNSIGNED_BYTE)
{
}

// With a mipmap min filter GL treats a texture as incomplete until the mip levels it needs exist.
bool TextureInfoGL::samplesMipmaps() const
{
    return isMipmapFilter(minFilter) || isMipmapFilter(magFilter);
}

void TextureInfoGL::applySampler(const SamplerDescriptor& sampler, bool isPow2, bool hasMipmaps, uint32_t target)
{
    if (sampler.magFilter != SamplerFilter::DONT_CARE)
        magFilter = UtilsGL::toGLMagFilter(sampler.magFilter);
    if (sampler.minFilter != SamplerFilter::DONT_CARE)
        minFilter = UtilsGL::toGLMinFilter(sampler.minFilter, hasMipmaps, isPow2);
    if (sampler.sAddressMode != SamplerAddressMode::DONT_CARE)
        wrapS = UtilsGL::toGLAddressMode(sampler.sAddressMode, isPow2);
    if (sampler.tAddressMode != SamplerAddressMode::DONT_CARE)
        wrapT = UtilsGL::toGLAddressMode(sampler.tAddressMode, isPow2);
    // The extra 0 after plane 1 ends this loop, so it needs no bounds check.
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
    // Bound on every call, not just on creation, because the caller uploads into whatever is bound
    // to the target.
    GLStateCache::current().bindTexture(target, textures[index]);
    applyParameters(target);
    maxIdx = std::max(maxIdx, index);
    return textures[index];
}

void TextureInfoGL::bindToUnit(uint32_t unit, int32_t index, uint32_t target) const
{
    GLStateCache& cache = GLStateCache::current();
    // The unit has to be active before the bind, since GL binds textures to the active unit.
    cache.activeTexture(GL_TEXTURE0 + unit);
    // A negative index also falls back to plane 0, while index 1 without a plane binds name 0.
    const uint32_t name = textures[index >= 0 && index < kMaxPlanes ? index : 0];
    cache.bindTexture(target, name);
}

void TextureInfoGL::destroyPlanes()
{
    // Once the context is gone its objects went with it: there is nothing left to delete.
    const bool contextAlive = GLLoader::isLoaded();
    for (uint32_t& name : textures) {
        if (name == 0)
            break;
        if (contextAlive) {
            glDeleteTextures(1, &name);
            // GL may hand out a deleted name again, so no cached binding to it may survive.
            GLStateCache::current().forgetTexture(name);
        }
        name = 0;
    }
}

// The casts are unchecked: the type the texture reports must match the object's real class.
void bindTextureToUnit(const TextureBackend& texture, uint32_t unit, int32_t plane)
{
    if (texture.getTextureType() == TextureType::TEXTURE_CUBE)
        static_cast<const TextureCubeGL&>(texture).getInfo().bindToUnit(unit, plane, GL_TEXTURE_CUBE_MAP);
    else
        static_cast<const Texture2DGL&>(texture).getInfo().bindToUnit(unit, plane, GL_TEXTURE_2D);
}

}
