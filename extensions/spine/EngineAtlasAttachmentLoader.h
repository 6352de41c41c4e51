#pragma once

#include "spine/runtime/AtlasAttachmentLoader.h"

namespace spine {

// The kit's attachment loader over an atlas whose pages carry engine textures; every attachment is
// made by the kit's own loader.
class EngineAtlasAttachmentLoader : public AtlasAttachmentLoader {
public:
    explicit EngineAtlasAttachmentLoader(Atlas* atlas);
    ~EngineAtlasAttachmentLoader() override;
};

}
