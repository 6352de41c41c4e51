/*
 * Turns pairs of shader file names into GPU programs and hands each compiled one out again from a
 * single map, keyed by built-in id or by the hash of a custom pair. Creating the singleton fills
 * the built-in table and tells ProgramStateRegistry which built-ins have a dual-sampler
 * counterpart. Registering only records names and a layout; the files are read and compiled on the
 * first request, which reaches getOrCreateProgram through one of the load methods. The map holds
 * the references, so a returned pointer is borrowed and lasts until destroyInstance.
 */
#include "renderer/ProgramManager.h"

#include <xxhash.h>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramType.h"
#include "renderer/backend/ShaderCache.h"

namespace ax {

namespace {

ProgramManager* instance = nullptr;

// "ab" with "c" and "a" with "bc" would both hash as "abc"; with this byte in between they differ,
// as file names hold no zero byte.
constexpr char kNameSeparator = '\0';

// The names are views of string literals, so the table itself allocates nothing; registerProgram
// copies them into strings.
struct BuiltinEntry {
    uint32_t id;
    std::string_view vertexShader;
    std::string_view fragmentShader;
    int32_t layoutKind;
};

// The 3D programs keep their table entries, but their shader files are not shipped.
constexpr uint32_t kFirstUnshippedProgram = 17;
// Both ends count: ids 17 to 28 are refused, 16 and 29 are not.
constexpr uint32_t kLastUnshippedProgram = 28;

// The id column, not the row's position, picks the slot. Ids stop at 37, so slot 38 keeps empty
// names until something is registered there.
constexpr BuiltinEntry kBuiltins[] = {
    {0, "positionColorLengthTexture_vs", "positionColorLengthTexture_fs", 4},
    {1, "positionColorTextureAsPointsize_vs", "positionColor_fs", 4},
    {2, "positionColor_vs", "positionColor_fs", 8},
    {3, "positionUColor_vs", "positionColor_fs", 1},
    {4, "positionTexture_vs", "positionTexture_fs", 2},
    {5, "positionTextureColor_vs", "positionTextureColor_fs", 3},
    {6, "positionTextureColor_vs", "positionTextureColorAlphaTest_fs", 3},
    {7, "positionTextureColor_vs", "label_normal_fs", 3},
    {8, "positionTextureColor_vs", "label_outline_fs", 3},
    {9, "positionTextureColor_vs", "label_distanceNormal_fs", 3},
    {10, "positionTextureColor_vs", "label_distanceOutline_fs", 3},
    {11, "positionTextureColor_vs", "label_distanceGlow_fs", 3},
    {12, "position_vs", "layer_radialGradient_fs", 1},
    {13, "positionTextureColor_vs", "dualSampler_fs", 3},
    {14, "positionTextureColor_vs", "dualSampler_gray_fs", 3},
    {15, "positionTextureColor_vs", "grayScale_fs", 3},
    {16, "cameraClear_vs", "cameraClear_fs", 3},
    {17, "terrain_vs", "terrain_fs", 9},
    {18, "lineColor_vs", "lineColor_fs", 5},
    {19, "skybox_vs", "skybox_fs", 6},
    {20, "skinPositionTexture_vs", "colorTexture_fs", 0},
    {21, "skinPositionNormalTexture_vs", "colorNormalTexture_fs", 0},
    {22, "positionNormalTexture_vs", "colorNormalTexture_fs", 0},
    {23, "positionNormalTexture_vs", "colorNormal_fs", 0},
    {24, "positionTexture3D_vs", "colorTexture_fs", 0},
    {25, "positionTextureInstance_vs", "colorTexture_fs", 0},
    {26, "position_vs", "color_fs", 0},
    {27, "positionNormalTexture_vs_1", "colorNormalTexture_fs_1", 0},
    {28, "skinPositionNormalTexture_vs_1", "colorNormalTexture_fs_1", 0},
    {29, "particle_vs", "particleTexture_fs", 7},
    {30, "particle_vs", "particleColor_fs", 7},
    {31, "quadColor_vs", "quadColor_fs", 0},
    {32, "quadTexture_vs", "quadTexture_fs", 0},
    {33, "positionTextureColor_vs", "hsv_fs", 3},
    {34, "positionTextureColor_vs", "dualSampler_hsv_fs", 3},
    {35, "positionTextureColor_vs", "videoTextureYUY2_fs", 3},
    {36, "positionTextureColor_vs", "videoTextureNV12_fs", 3},
    {37, "positionTextureColor_vs", "videoTextureI420_fs", 3},
};

// A texture whose alpha lies in a second plane.
constexpr uint32_t kSeparateAlphaPlane = 2;

}

ProgramManager* ProgramManager::getInstance()
{
    if (instance)
        return instance;
    // Set before init runs, so a getInstance call made during init gets this object instead of
    // starting a second one.
    instance = new ProgramManager();
    if (!instance->init())
        destroyInstance();
    return instance;
}

void ProgramManager::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

ProgramManager::ProgramManager() : hashState(XXH64_createState()) {}

ProgramManager::~ProgramManager()
{
    XXH64_freeState(hashState);
    // Drops the reference that came with each program from newProgram, before the shader cache
    // goes.
    for (auto& entry : programs)
        entry.second->release();
    backend::ShaderCache::destroyInstance();
}

bool ProgramManager::init()
{
    FileUtils* files = FileUtils::getInstance();
    // The table holds bare names, which fullPathForFilename can resolve only with this folder
    // among the search paths.
    files->addSearchPath(files->getDefaultResourceRootPath() + "shaders");
    for (const BuiltinEntry& entry : kBuiltins) {
        registerProgram(entry.id, entry.vertexShader, entry.fragmentShader, entry.layoutKind, true);
        // Must follow registerProgram, which puts a fresh Entry with shipped = true into the slot.
        builtins[entry.id].shipped = entry.id < kFirstUnshippedProgram || entry.id > kLastUnshippedProgram;
    }
    ProgramStateRegistry* registry = ProgramStateRegistry::getInstance();
    using namespace backend::ProgramType;
    // A sprite type asked for with sampler flags 2 now resolves to its dual-sampler program; with
    // other flags it stays itself.
    registry->registerProgram(POSITION_TEXTURE_COLOR, kSeparateAlphaPlane, DUAL_SAMPLER);
    registry->registerProgram(GRAY_SCALE, kSeparateAlphaPlane, DUAL_SAMPLER_GRAY);
    registry->registerProgram(HSV, kSeparateAlphaPlane, DUAL_SAMPLER_HSV);
    return true;
}

uint64_t ProgramManager::computeKey(std::string_view vertexShader, std::string_view fragmentShader)
{
    // One state serves all keys, so it is reset first; otherwise a key would depend on the names
    // hashed before it.
    XXH64_reset(hashState, 0);
    XXH64_update(hashState, vertexShader.data(), vertexShader.size());
    XXH64_update(hashState, &kNameSeparator, 1);
    XXH64_update(hashState, fragmentShader.data(), fragmentShader.size());
    return XXH64_digest(hashState);
}

// Compiles nothing. A program already made under the same id stays in the programs map and goes on
// being returned, so an entry takes effect only if it is registered before its first load.
uint64_t ProgramManager::registerProgram(uint32_t id, std::string_view vertexShader, std::string_view fragmentShader,
                                         int32_t layoutKind, bool replace)
{
    Entry entry{std::string(vertexShader), std::string(fragmentShader), layoutKind};
    if (id < kBuiltinSlots) {
        builtins[id] = std::move(entry);
        return id;
    }
    const uint64_t key = computeKey(vertexShader, fragmentShader);
    auto found = customs.find(key);
    if (found == customs.end()) {
        customs.emplace(key, std::move(entry));
    } else {
        if (!replace)
            return 0;
        // A robin_map iterator gives its value as const, so changing it in place goes through
        // value().
        found.value() = std::move(entry);
    }
    return key;
}

backend::Program* ProgramManager::getBuiltinProgram(uint32_t type)
{
    if (type >= kBuiltinSlots)
        return nullptr;
    const Entry& entry = builtins[type];
    if (!entry.shipped) {
        if (!refusedBuiltins.test(type))
            logError("{}[ProgramManager] built-in program {} has no shader files (\"{}\", \"{}\"); it is not made\n", type,
                     entry.vertexShader, entry.fragmentShader);
        // Keeps the message to one per id, however often the program is asked for.
        refusedBuiltins.set(type);
        return nullptr;
    }
    return getOrCreateProgram(entry, type, type);
}

backend::Program* ProgramManager::loadProgram(uint64_t id)
{
    if (id < kBuiltinSlots)
        return getBuiltinProgram(uint32_t(id));
    // loadCustomProgram does not add to customs, so a key is found here only after
    // registerProgram.
    auto found = customs.find(id);
    if (found == customs.end())
        return nullptr;
    return getOrCreateProgram(found->second, backend::ProgramType::CUSTOM_PROGRAM, id);
}

backend::Program* ProgramManager::loadCustomProgram(std::string_view vertexShader, std::string_view fragmentShader,
                                                    int32_t layoutKind)
{
    // The same key registerProgram computes, so both ways share one compiled program. The layout
    // is not part of the key: whichever request compiles the program first decides it.
    const uint64_t key = computeKey(vertexShader, fragmentShader);
    return getOrCreateProgram({std::string(vertexShader), std::string(fragmentShader), layoutKind},
                              backend::ProgramType::CUSTOM_PROGRAM, key);
}

backend::Program* ProgramManager::getOrCreateProgram(const Entry& entry, uint32_t type, uint64_t id)
{
    if (auto found = programs.find(id); found != programs.end())
        return found->second;
    // The built-in slot without shaders makes no program.
    if (entry.vertexShader.empty() || entry.fragmentShader.empty())
        return nullptr;
    FileUtils* files = FileUtils::getInstance();
    const std::string vertexSource = files->getStringFromFile(files->fullPathForFilename(entry.vertexShader));
    const std::string fragmentSource = files->getStringFromFile(files->fullPathForFilename(entry.fragmentShader));
    backend::Program* program = backend::DriverBase::getInstance()->newProgram(vertexSource, fragmentSource);
    // A failure is not remembered; the next request reads the files and tries again.
    if (!program)
        return nullptr;
    program->setProgramIds(type, id);
    // A kind outside the enum, such as -1, is accepted and leaves the layout as newProgram made
    // it.
    if (entry.layoutKind >= 0 && entry.layoutKind < int32_t(backend::VertexLayoutKind::COUNT))
        program->setupVertexLayout(backend::VertexLayoutKind(entry.layoutKind));
    programs.emplace(id, program);
    return program;
}

}
