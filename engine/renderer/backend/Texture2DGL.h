#pragma once

#include "renderer/backend/TextureBackend.h"
#include "renderer/backend/TextureInfoGL.h"

namespace ax::backend {

// A GL 2D texture of up to two planes. No GL texture exists before the first upload, so textures
// described before their data arrive cost nothing on the GPU.
class Texture2DGL : public Texture2DBackend {
public:
    explicit Texture2DGL(const TextureDescriptor& descriptor);
    ~Texture2DGL() override;

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor, int32_t index = 0) override;
    int32_t getCount() const override { return info.maxIdx + 1; }
    uintptr_t getHandler(int32_t index = 0) const override;

    bool updateData(const void* data, size_t width, size_t height, size_t level, int32_t index = 0) override;
    bool updateCompressedData(const void* data, size_t width, size_t height, size_t dataLength, size_t level,
                              int32_t index = 0) override;
    bool updateSubData(size_t xOffset, size_t yOffset, size_t width, size_t height, size_t level, const void* data,
                       int32_t index = 0) override;
    bool updateCompressedSubData(size_t xOffset, size_t yOffset, size_t width, size_t height, size_t dataLength,
                                 size_t level, const void* data, int32_t index = 0) override;

    const TextureInfoGL& getInfo() const { return info; }

private:
    bool isPow2() const;
    uint32_t unpackAlignment(size_t rowWidth) const;
    void noteLevel(size_t level);

    TextureInfoGL info;
};

}
