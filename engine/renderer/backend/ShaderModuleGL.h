#pragma once

#include <cstdint>
#include <string_view>

#include "renderer/backend/ShaderModule.h"

namespace ax::backend {

// One GL shader stage, compiled when made; a failed compilation is logged and leaves the name 0.
class ShaderModuleGL : public ShaderModule {
public:
    ShaderModuleGL(ShaderStage stage, std::string_view source);
    ~ShaderModuleGL() override;

    uint32_t getShader() const { return shader; }

private:
    void compile(std::string_view source);

    uint32_t shader = 0;
};

}
