/*
 * Hands the atlas to the base loader and adds nothing else.
 */
#include "spine/EngineAtlasAttachmentLoader.h"

namespace spine {

EngineAtlasAttachmentLoader::EngineAtlasAttachmentLoader(Atlas* atlas) : AtlasAttachmentLoader(atlas) {}

EngineAtlasAttachmentLoader::~EngineAtlasAttachmentLoader() = default;

}
