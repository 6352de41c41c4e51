#pragma once

#include <string>

#include "spine/runtime/SpineObject.h"

namespace spine {

struct AtlasPage;

// The engine's hook that turns an atlas page's image into a texture: load() stores it as the page's
// renderer texture and sets the page's size; unload() gets that texture back when the atlas goes.
class TextureLoader : public SpineObject {
public:
    virtual ~TextureLoader() = default;
    virtual void load(AtlasPage& page, const std::string& path) = 0;
    virtual void unload(void* texture) = 0;
};

}
