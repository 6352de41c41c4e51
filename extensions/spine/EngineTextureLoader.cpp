/*
 * Gives atlas pages their textures. Loading checks the page name, fetches the image through the
 * texture cache, applies the page's filters and wraps, and stores the retained texture in the page
 * as a plain pointer; unloading takes that pointer back and drops the reference.
 */
#include "spine/EngineTextureLoader.h"

#include "base/Director.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "spine/runtime/Atlas.h"

namespace spine {

namespace {

// The engine samples without mipmaps, so the mipmapped kit filters fall back to their base filter.
ax::backend::SamplerFilter samplerFilter(TextureFilter filter)
{
    switch (filter) {
    case TextureFilter::Nearest:
    case TextureFilter::MipMapNearestNearest:
    case TextureFilter::MipMapLinearNearest:
        return ax::backend::SamplerFilter::NEAREST;
    default:
        return ax::backend::SamplerFilter::LINEAR;
    }
}

ax::backend::SamplerAddressMode addressMode(TextureWrap wrap)
{
    // Any other wrap mode, mirrored repeat included, becomes plain repeat.
    return wrap == TextureWrap::ClampToEdge ? ax::backend::SamplerAddressMode::CLAMP_TO_EDGE
                                            : ax::backend::SamplerAddressMode::REPEAT;
}

}

void EngineTextureLoader::load(AtlasPage& page, const std::string& path)
{
    // Page names come from the atlas file: they may name images beside it, never outside its folder.
    if (!ax::FileUtils::isSafeExternalName(page.name)) {
        ax::logWarn("{}[EngineTextureLoader] Refused atlas page image '{}'\n", page.name);
        return;
    }
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage(path);
    if (!texture)
        return;
    // The page keeps a bare pointer, so this reference, released in unload, keeps the texture
    // alive if the cache lets go.
    texture->retain();
    ax::backend::SamplerDescriptor sampler;
    sampler.magFilter = samplerFilter(page.magFilter);
    sampler.minFilter = samplerFilter(page.minFilter);
    sampler.sAddressMode = addressMode(page.uWrap);
    sampler.tAddressMode = addressMode(page.vWrap);
    // The cache shares textures by image, so these settings reach other users of the same image
    // too.
    texture->updateSamplerDescriptor(sampler);
    page.texture = texture;
    page.width = texture->getPixelsWide();
    page.height = texture->getPixelsHigh();
}

void EngineTextureLoader::unload(void* texture)
{
    if (texture)
        static_cast<ax::Texture2D*>(texture)->release();
}

}
