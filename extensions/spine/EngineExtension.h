#pragma once

#include <string>

#include "spine/runtime/DefaultSpineExtension.h"

namespace spine {

// The kit's memory stays on the C heap; its files are read through the engine's file service, so
// search paths and the resource root apply to skeleton and atlas files.
class EngineExtension : public DefaultSpineExtension {
public:
    // Null, and the length untouched, for a missing or empty file.
    char* readFile(const std::string& path, int* length) override;
};

}
