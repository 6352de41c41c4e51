#pragma once

namespace ax {

// Built-in and custom shader programs by id. Programs are not built yet.
class ProgramManager {
public:
    static ProgramManager* getInstance();
    static void destroyInstance();

private:
    ProgramManager() = default;
};

}
