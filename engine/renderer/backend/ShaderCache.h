#pragma once

#include <cstdint>
#include <string_view>

#include <tsl/robin_map.h>

#include "renderer/backend/Types.h"

namespace ax::backend {

class ShaderModule;

// Shares compiled shader modules between programs, keyed by the source text alone. The cache holds
// one reference to each module for the rest of its life; main thread only.
class ShaderCache {
public:
    static ShaderCache* getInstance();
    static void destroyInstance();

    // Owned by the cache; a user that keeps the module retains it. Null when no device makes one.
    ShaderModule* newVertexShaderModule(std::string_view source);
    ShaderModule* newFragmentShaderModule(std::string_view source);
    // A module cached under the same source is returned whatever its stage.
    ShaderModule* newShaderModule(ShaderStage stage, std::string_view source);

    // 64-bit FNV-1a of the bytes.
    static uint64_t computeKey(std::string_view source);

private:
    ShaderCache() = default;
    ~ShaderCache();

    tsl::robin_map<uint64_t, ShaderModule*> modules;
};

}
