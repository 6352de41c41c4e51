#pragma once

#include <cstdint>

namespace ax {

namespace backend {
class Program;
}

// Built-in and custom shader programs by id. Programs are not built yet.
class ProgramManager {
public:
    static ProgramManager* getInstance();
    static void destroyInstance();

    // Null when no program has the id; none is built yet.
    backend::Program* loadProgram(uint64_t) { return nullptr; }
    // The built-in program of the type (below 39); null when it has none.
    backend::Program* getBuiltinProgram(uint32_t type) { return loadProgram(type); }

private:
    ProgramManager() = default;
};

}
