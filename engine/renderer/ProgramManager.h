#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

struct XXH64_state_s;

namespace ax {

namespace backend {
class Program;
}

// The one maker of GPU programs: the built-in programs by id (below 39) and custom programs by the
// key of their two shader file names, each compiled once and kept for the rest of the run. Shader
// files are looked up in the resource root's "shaders" folder. Main thread only.
class ProgramManager {
public:
    static constexpr uint32_t kBuiltinSlots = 39;

    static ProgramManager* getInstance();
    static void destroyInstance();

    // An id below 39 overwrites that built-in entry and is returned; otherwise the key of the two
    // names, or 0 when the key exists and replace is false.
    uint64_t registerProgram(uint32_t id, std::string_view vertexShader, std::string_view fragmentShader,
                             int32_t layoutKind, bool replace);
    // Built-in ids and registered custom keys; null for anything else.
    backend::Program* loadProgram(uint64_t id);
    backend::Program* getBuiltinProgram(uint32_t type);
    backend::Program* loadCustomProgram(std::string_view vertexShader, std::string_view fragmentShader,
                                        int32_t layoutKind);
    // The key of a custom program: the two names with a separator, so that moving bytes from one
    // name to the other gives another key.
    uint64_t computeKey(std::string_view vertexShader, std::string_view fragmentShader);

private:
    struct Entry {
        std::string vertexShader;
        std::string fragmentShader;
        int32_t layoutKind = 0;
        // False for a built-in entry whose shader files are not shipped; registering over it sets it.
        bool shipped = true;
    };

    ProgramManager();
    ~ProgramManager();
    bool init();
    backend::Program* getOrCreateProgram(const Entry& entry, uint32_t type, uint64_t id);

    std::array<Entry, kBuiltinSlots> builtins;
    // Built-in ids already reported as having no shader files.
    std::bitset<kBuiltinSlots> refusedBuiltins;
    tsl::robin_map<uint64_t, Entry> customs;
    tsl::robin_map<uint64_t, backend::Program*> programs;
    XXH64_state_s* hashState = nullptr;
};

}
