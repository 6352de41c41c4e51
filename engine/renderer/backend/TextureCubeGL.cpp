/*
 * Keeps a cube map's description and uploads its pixels to GL face by face. Construction and
 * re-description store values and touch only planes that already exist; the first face upload
 * creates the plane. Mipmaps are built from plane 0, so its six faces must be uploaded before
 * generateMipmaps runs.
 */
#include "renderer/backend/TextureCubeGL.h"

#include "renderer/backend/GL.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

TextureCubeGL::TextureCubeGL(const TextureDescriptor& descriptor)
{
    textureType = TextureType::TEXTURE_CUBE;
    updateTextureDescriptor(descriptor);
}

TextureCubeGL::~TextureCubeGL()
{
    info.destroyPlanes();
}

void TextureCubeGL::updateTextureDescriptor(const TextureDescriptor& descriptor, int32_t index)
{
    // The base call comes first because the GL mapping below reads the textureFormat it stores.
    TextureBackend::updateTextureDescriptor(descriptor, index);
    UtilsGL::toGLTypes(textureFormat, info.internalFormat, info.format, info.type, compressed);
    info.applySampler(descriptor.samplerDescriptor, true, mipmaps, GL_TEXTURE_CUBE_MAP);
}

void TextureCubeGL::updateSamplerDescriptor(const SamplerDescriptor& sampler)
{
    info.applySampler(sampler, true, mipmaps, GL_TEXTURE_CUBE_MAP);
}

void TextureCubeGL::generateMipmaps()
{
    if (textureUsage == TextureUsage::RENDER_TARGET || mipmaps)
        return;
    mipmaps = true;
    GLStateCache::current().bindTexture(GL_TEXTURE_CUBE_MAP, info.textures[0]);
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
}

uintptr_t TextureCubeGL::getHandler(int32_t index) const
{
    return index >= 0 && index < TextureInfoGL::kMaxPlanes ? info.textures[index] : 0;
}

void TextureCubeGL::updateFaceData(TextureCubeFace face, const void* data, int32_t index)
{
    if (!info.ensurePlane(index, GL_TEXTURE_CUBE_MAP))
        return;
    // Face codes follow GL's own order: NEGATIVE_Y is 3 and becomes GL_TEXTURE_CUBE_MAP_POSITIVE_X
    // + 3. ensurePlane has already bound the plane this writes to.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(face), 0, GLint(info.internalFormat), GLsizei(width),
                 GLsizei(height), 0, info.format, info.type, data);
    GLStateCache::current().bindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

}
