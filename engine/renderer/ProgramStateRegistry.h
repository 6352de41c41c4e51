#pragma once

namespace ax {

// Program states registered per (program type, sampler flags). Registration is not built yet.
class ProgramStateRegistry {
public:
    static ProgramStateRegistry* getInstance();
    static void destroyInstance();

private:
    ProgramStateRegistry() = default;
};

}
