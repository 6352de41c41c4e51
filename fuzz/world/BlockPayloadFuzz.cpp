// The Blocks command's elements as the zone reads them: the input is one msgpack array of elements
// [x, y, w, h, words], each applied to a configured 256 × 128 zone of 32 × 32 chunks, whose blocks are
// then drawn (masks and collision shapes) as a frame would. Each input starts from a zone with no chunk
// loaded.
#include <cstddef>
#include <cstdint>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "render/WorldRenderer.h"
#include "shell/wire/MsgpackReader.h"
#include "support/FuzzEnvironment.h"
#include "world/BlockPayload.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace {

ax::ValueMap zoneSection()
{
    ax::ValueMap section;
    section["id"] = ax::Value("fuzz-zone");
    section["size"] = ax::Value(ax::ValueVector{ax::Value(256), ax::Value(128)});
    section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(32), ax::Value(32)});
    return section;
}

// Codes the decoder meets: empty, earth and a boxed item, so masks join and shapes get built.
ax::ValueMap gameSection()
{
    auto item = [](int code, const char* layer, const char* shape) {
        ax::ValueMap definition;
        definition["code"] = ax::Value(code);
        definition["layer"] = ax::Value(layer);
        if (shape)
            definition["shape"] = ax::Value(shape);
        return ax::Value(std::move(definition));
    };
    ax::ValueMap items;
    items["air"] = item(0, "front", nullptr);
    items["base/earth"] = item(2, "base", nullptr);
    items["ground/earth"] = item(3, "front", "box");
    items["liquid/water"] = item(190, "liquid", nullptr);
    ax::ValueMap section;
    section["items"] = ax::Value(std::move(items));
    return section;
}

kelvor::WorldZone* fuzzZone()
{
    static kelvor::WorldZone* zone = [] {
        kelvor::fuzz::FuzzEnvironment::get().gameManager();
        kelvor::GameConfig::create(gameSection())->retain();
        if (!kelvor::Player::getCurrent())
            kelvor::Player::create(nullptr)->retain();
        kelvor::WorldZone* made = kelvor::WorldZone::create(nullptr);
        made->retain();
        made->setUp();
        made->configure(zoneSection());
        made->enter();
        return made;
    }();
    return zone;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    ax::ValueVector elements;
    try {
        kelvor::msgpack::Reader reader(data, size);
        elements = kelvor::msgpack::unpackArray(reader);
    } catch (const kelvor::msgpack::ParseException&) {
        return 0;
    }
    kelvor::WorldZone* zone = fuzzZone();
    for (const ax::Value& element : elements)
        kelvor::BlockPayload::apply(zone, element.asValueVector());
    zone->getWorldRenderer()->update(0.0f);
    // Configuring again hands every loaded chunk back to the pool, as the next zone would.
    zone->configure(zoneSection());
    // The frame's pool goes as the director's loop drains it, and the physics spaces with it.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
