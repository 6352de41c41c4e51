#pragma once

#include "base/Object.h"
#include "renderer/PixelFormat.h"

namespace ax {

// A GPU texture. Textures themselves are not built yet; this holds the process-wide default format.
class Texture2D : public Object {
public:
    // The format that images with alpha are turned into when no format is asked for.
    static void setDefaultAlphaPixelFormat(backend::PixelFormat format);
    static backend::PixelFormat getDefaultAlphaPixelFormat();
};

}
