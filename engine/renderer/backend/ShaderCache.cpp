/*
 * Hands out shader modules by a hash of their source, asking the driver for one only on the first
 * request. Modules stay in the map until destroyInstance, which releases the cache's references; a
 * module that a program has retained outlives it.
 */
#include "renderer/backend/ShaderCache.h"

#include "renderer/backend/DriverBase.h"
#include "renderer/backend/ShaderModule.h"

namespace ax::backend {

namespace {

ShaderCache* instance = nullptr;

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

}

ShaderCache* ShaderCache::getInstance()
{
    if (!instance)
        instance = new ShaderCache();
    return instance;
}

void ShaderCache::destroyInstance()
{
    delete instance;
    // A later getInstance then starts a new, empty cache.
    instance = nullptr;
}

ShaderCache::~ShaderCache()
{
    for (auto& entry : modules)
        entry.second->release();
}

uint64_t ShaderCache::computeKey(std::string_view source)
{
    uint64_t hash = kFnvOffsetBasis;
    for (const char byte : source) {
        // The cast keeps a negative char from being sign-extended over the upper 56 bits.
        hash ^= uint8_t(byte);
        hash *= kFnvPrime;
    }
    return hash;
}

ShaderModule* ShaderCache::newVertexShaderModule(std::string_view source)
{
    return newShaderModule(ShaderStage::VERTEX, source);
}

ShaderModule* ShaderCache::newFragmentShaderModule(std::string_view source)
{
    return newShaderModule(ShaderStage::FRAGMENT, source);
}

ShaderModule* ShaderCache::newShaderModule(ShaderStage stage, std::string_view source)
{
    const uint64_t key = computeKey(source);
    if (auto found = modules.find(key); found != modules.end())
        return found->second;
    ShaderModule* module = DriverBase::getInstance()->newShaderModule(stage, source);
    // A null result is not stored, so the next request asks the driver again.
    if (!module)
        return nullptr;
    module->setHashValue(key);
    modules.emplace(key, module);
    return module;
}

}
