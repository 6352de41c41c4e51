#pragma once

#include <cstdint>

#include "base/Object.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

// One compiled shader stage.
class ShaderModule : public Object {
public:
    explicit ShaderModule(ShaderStage stage) : stage(stage) {}

    ShaderStage getShaderStage() const { return stage; }
    // The 64-bit FNV-1a hash of the source, set by the shader cache; 0 until then.
    uint64_t getHashValue() const { return hash; }
    void setHashValue(uint64_t value) { hash = value; }

protected:
    ShaderStage stage;
    uint64_t hash = 0;
};

}
