#pragma once

#include <cstdint>

#include "base/Object.h"
#include "renderer/PixelFormat.h"

namespace ax {

namespace backend {
class TextureBackend;
}

// A GPU texture. Textures themselves are not built yet; this holds the process-wide default format.
class Texture2D : public Object {
public:
    // The format that images with alpha are turned into when no format is asked for.
    static void setDefaultAlphaPixelFormat(backend::PixelFormat format);
    static backend::PixelFormat getDefaultAlphaPixelFormat();

    // May be null.
    backend::TextureBackend* getBackendTexture() const { return backendTexture; }
    // A bit marks a separate alpha plane.
    uint16_t getSamplerFlags() const { return samplerFlags; }

private:
    backend::TextureBackend* backendTexture = nullptr;
    uint16_t samplerFlags = 0;
};

}
