#pragma once

#include "base/Object.h"

namespace ax {

// Textures by key, with an asynchronous loader thread. Caching and loading are not built yet.
class TextureCache : public Object {
public:
    // Stops and joins the loader thread; there is none yet.
    void stopAsyncLoader() {}
};

}
