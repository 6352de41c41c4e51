#pragma once

#include <cstdint>

#include <tsl/robin_map.h>

namespace ax {

namespace backend {
class ProgramState;
}

// Which program draws a built-in program type for a texture's sampler flags (a texture with its
// alpha in a second plane needs a dual-sampler program), and the maker of program states for it.
class ProgramStateRegistry {
public:
    static ProgramStateRegistry* getInstance();
    static void destroyInstance();

    void registerProgram(uint32_t programType, uint32_t samplerFlags, int32_t programId);
    // The registered id when there is a non-zero one, else the program type itself.
    int32_t getProgramId(uint32_t programType, uint32_t samplerFlags) const;
    // A new state (one reference, the caller's) for that program, or null without one.
    backend::ProgramState* newProgramState(int32_t programType, uint32_t samplerFlags);

private:
    ProgramStateRegistry() = default;

    static uint32_t key(uint32_t programType, uint32_t samplerFlags) { return (programType << 16) | samplerFlags; }

    tsl::robin_map<uint32_t, int32_t> programIds;
};

}
