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

private:
    ProgramManager() = default;
};

}
