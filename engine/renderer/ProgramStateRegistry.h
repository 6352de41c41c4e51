#pragma once

#include <cstdint>

namespace ax {

namespace backend {
class ProgramState;
}

// Program states registered per (program type, sampler flags). Registration is not built yet.
class ProgramStateRegistry {
public:
    static ProgramStateRegistry* getInstance();
    static void destroyInstance();

    // A new state (one reference, the caller's) for the program of the type, or null without one.
    backend::ProgramState* newProgramState(int32_t programType, uint32_t samplerFlags);

private:
    ProgramStateRegistry() = default;
};

}
