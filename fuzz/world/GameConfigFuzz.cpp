// The game section of the server's configuration command in the msgpack form it arrives in (so with NaN,
// infinities and 64-bit integers), turned into values and then into the game configuration, with what
// the zone and the interface do with it afterwards: a biome switch that builds every item's sprites,
// mutable emitter copies, recipes and the unknown-code lookups.
#include <cstddef>
#include <cstdint>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "base/ValueHelpers.h"
#include "shell/wire/MsgpackReader.h"
#include "support/FuzzEnvironment.h"
#include "world/GameConfig.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/EntityConfig.h"
#include "world/definitions/Item.h"
#include "world/definitions/MutableEmitter.h"
#include "world/definitions/Recipe.h"

namespace {

void exercise(kelvor::GameConfig* config)
{
    config->setBiome("temperate");
    static const ax::ValueMap none;
    const ax::ValueMap& biomes = kelvor::ax_util::getValueMap(config->getConfiguration(), "biomes", none);
    if (!biomes.empty())
        config->setBiome(biomes.begin()->first);
    size_t digest = 0;
    for (const auto& [name, emitter] : config->getEmitters())
        digest += kelvor::MutableEmitter::create(emitter) != nullptr;
    for (const auto& [name, item] : config->getItems()) {
        digest += kelvor::Recipe::create(item) != nullptr;
        digest += item->connectsTo(config->getItemOrUnknown(uint16_t(item->code + 1)));
        digest += config->getShape(item->shapeDefinition).size() + config->getDecayFrames(item->material).size();
    }
    for (const auto& [name, entity] : config->getEntities())
        digest += size_t(entity->getAnimationIndex("idle") + 1);
    digest += config->getCraftingCategories().size();
    kelvor::fuzz::FuzzEnvironment::keep(digest);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    ax::ValueMap section;
    try {
        kelvor::msgpack::Reader reader(data, size);
        section = kelvor::msgpack::unpackMap(reader);
    } catch (const kelvor::msgpack::ParseException&) {
        return 0;
    }
    kelvor::GameConfig* config = kelvor::GameConfig::create(section);
    if (config) {
        config->retain();
        exercise(config);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        config->release();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
