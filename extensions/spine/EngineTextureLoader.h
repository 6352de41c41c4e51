#pragma once

#include <string>

#include "spine/runtime/TextureLoader.h"

namespace spine {

// Atlas pages load their images through the director's texture cache; each page holds one reference
// to its texture while its atlas exists.
class EngineTextureLoader : public TextureLoader {
public:
    ~EngineTextureLoader() override = default;
    // A page whose image does not load keeps no texture (the cache logs why), and so does one whose
    // name would reach outside the atlas's folder.
    void load(AtlasPage& page, const std::string& path) override;
    void unload(void* texture) override;
};

}
