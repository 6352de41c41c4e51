#pragma once

#include <cstdint>

#include "renderer/backend/Types.h"

namespace ax::backend {

class TextureBackend;

// The GL side shared by 2D and cube textures: sampler state, the GL pixel triple and up to two
// plane textures, each made by its first upload.
struct TextureInfoGL {
    static constexpr int32_t kMaxPlanes = 2;

    // Maps the sampler into GL values and applies them to every plane that exists.
    void applySampler(const SamplerDescriptor& sampler, bool isPow2, bool hasMipmaps, uint32_t target);
    // Creates the plane on first use, binds it and sets its sampler; 0 for an unusable plane.
    uint32_t ensurePlane(int32_t index, uint32_t target);
    // Binds the plane (plane 0 for an index of 2 or more) to the unit.
    void bindToUnit(uint32_t unit, int32_t index, uint32_t target) const;
    // Whether the min or the mag filter is one of the mipmap filters.
    bool samplesMipmaps() const;
    // Deletes every plane and makes the state cache forget them.
    void destroyPlanes();

    uint32_t magFilter;
    uint32_t minFilter;
    uint32_t wrapS;
    uint32_t wrapT;
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    // Planes 0 and 1 and a terminating 0.
    uint32_t textures[kMaxPlanes + 1] = {0, 0, 0};
    int32_t maxIdx = 0;

    TextureInfoGL();

private:
    void applyParameters(uint32_t target) const;
};

// Binds a 2D or cube texture's plane to a texture unit; what the command buffer calls per draw.
void bindTextureToUnit(const TextureBackend& texture, uint32_t unit, int32_t plane);

}
