/*
 * Declares the GL cube map: the base classes hold size, format and usage, while one TextureInfoGL
 * holds the plane names and sampler state that uploads and binding share.
 */
#pragma once

#include "renderer/backend/TextureBackend.h"
#include "renderer/backend/TextureInfoGL.h"

namespace ax::backend {

// A GL cube map; each face is uploaded at the texture's size.
class TextureCubeGL : public TextureCubemapBackend {
public:
    explicit TextureCubeGL(const TextureDescriptor& descriptor);
    ~TextureCubeGL() override;

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor, int32_t index = 0) override;
    // maxIdx starts at 0, so the count is 1 even before any upload.
    int32_t getCount() const override { return info.maxIdx + 1; }
    uintptr_t getHandler(int32_t index = 0) const override;
    void updateFaceData(TextureCubeFace face, const void* data, int32_t index = 0) override;

    const TextureInfoGL& getInfo() const { return info; }

private:
    TextureInfoGL info;
};

}
