#pragma once

namespace ax::backend {
class Program;
}

namespace kelvor {

// The program of every masked draw, built from "custom/Mask_vs" and "custom/Mask_fs". The program
// manager keeps it once built; a program that cannot be built is reported once.
class MaskProgram {
public:
    static constexpr const char* kVertexShader = "custom/Mask_vs";
    static constexpr const char* kFragmentShader = "custom/Mask_fs";

    // Null when the shaders are missing or do not compile.
    static ax::backend::Program* get();
};

}
