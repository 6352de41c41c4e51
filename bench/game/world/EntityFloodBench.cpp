/*
 * Two benchmarks run inside FloodWorld, a loaded zone of open air with the view and the player
 * centred on block (128, 64). The frame benchmark adds crates straight to the zone and times its
 * updates. The message benchmark packs player entries into msgpack bytes and takes them through a
 * GameCommand, from unpack through validate to execute, with the heap read on either side. Both
 * clear the autorelease pool themselves, since no director loop runs here to do it.
 */
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "render/WorldRenderer.h"
#include "shell/commands/GameCommand.h"
#include "shell/wire/MsgpackWriter.h"
#include "support/BenchZone.h"
#include "support/JsonValues.h"
#include "world/Entity.h"
#include "world/Player.h"
#include "world/WorldZone.h"

// What a flood of entities costs the client: a frame of many skeleton entities standing at one point, and
// the heap that one entity status message of many players leaves behind.
namespace {

// The entity codes here must agree with kCrateCode and kPlayerCode below: 7 for the crate, 0 for
// the avatar.
constexpr const char* kSection = R"({"items": {"air": {"code": 0, "visible": false},
    "base/earth": {"code": 2, "layer": "base"}},
  "entities": {"avatar": {"code": 0, "class": "avatar", "spine": "player"},
    "crate": {"code": 7, "spine": "player"}}})";
constexpr int32_t kCrateCode = 7;
constexpr int32_t kPlayerCode = 0;

ax::ValueMap gameSection()
{
    ax::Value section;
    kelvor::test::parseJsonValue(kSection, section);
    return section.asValueMap();
}

kelvor::bench::CellWords openAir(int32_t, int32_t)
{
    return {2, 0, 0};
}

class FloodWorld : public kelvor::bench::BenchZone {
public:
    FloodWorld()
        : BenchZone(gameSection(), zoneSection(256, 128, 32, 32),
              [] { ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false); })
    {
        enter();
        loadChunks(openAir);
        centre = kelvor::WorldZone::blockToPoint(128, 64);
        // The renderer's offset is half the view minus the zone point, so that point lands in the
        // middle of the view.
        zone->getWorldRenderer()->setPosition(ax::Vec2(kViewWidth / 2, kViewHeight / 2) - centre);
        player->setPosition(centre);
    }

    ax::Vec2 centre;
};

// Counts the bytes in use in glibc's arenas, so a difference of two readings tells what was kept
// between them.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_EntitiesAtOnePointFrame(benchmark::State& state)
{
    FloodWorld world;
    for (int32_t id = 1; id <= int32_t(state.range(0)); ++id) {
        if (kelvor::Entity* entity = world.zone->addEntity(id, kCrateCode, "", {}))
            entity->spawnAt(world.centre);
    }
    // Ten untimed frames take the work of the first updates out of the measurement.
    for (int i = 0; i < 10; ++i)
        world.zone->update(1.0f / 60.0f);
    for (auto _ : state) {
        world.zone->update(1.0f / 60.0f);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Asks the zone for the same ids, 1 to the argument, so an entity that was refused or removed
    // shows as a counter below the argument.
    int32_t kept = 0;
    for (int32_t id = 1; id <= int32_t(state.range(0)); ++id)
        kept += world.zone->getEntity(id) ? 1 : 0;
    state.counters["entities"] = double(kept);
    state.SetLabel("one zone frame, all skeleton entities at the view's centre");
}
BENCHMARK(BM_EntitiesAtOnePointFrame)->Arg(100)->Arg(300)->Arg(500)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> playersMessage(int32_t count)
{
    ax::ValueVector entries;
    entries.reserve(size_t(count));
    for (int32_t id = 1; id <= count; ++id) {
        // An entry is positional: id, entity code, name, the number 1 and an empty map. Id 3 gives
        // 3, 0, "player 3", 1, {}.
        ax::ValueVector entry{ax::Value(id), ax::Value(kPlayerCode), ax::Value("player " + std::to_string(id)),
            ax::Value(1), ax::Value(ax::ValueMap{})};
        entries.emplace_back(std::move(entry));
    }
    std::vector<uint8_t> bytes;
    kelvor::msgpack::packArray(bytes, entries);
    return bytes;
}

void BM_PlayersInOneMessage(benchmark::State& state)
{
    const std::vector<uint8_t> message = playersMessage(int32_t(state.range(0)));
    double megabytes = 0.0;
    int32_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FloodWorld world;
        // Read after the world is built, so its own memory is not part of the difference.
        const size_t before = heapInUse();
        state.ResumeTiming();
        kelvor::GameCommand* command = kelvor::GameCommand::create(7);
        command->unpack(message.data(), message.size());
        if (command->validate())
            command->execute();
        // The command is released and the pool emptied before the second reading; otherwise the
        // message's temporary objects would count as heap that the world keeps.
        command->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        state.PauseTiming();
        megabytes = double(heapInUse() - before) / (1024.0 * 1024.0);
        kept = world.zone->getOtherPlayerCount();
        state.ResumeTiming();
    }
    state.counters["MB"] = megabytes;
    state.counters["players"] = double(kept);
    state.SetLabel("heap kept after one entity status message");
}
// One iteration per size, so each reading comes from a single fresh world.
BENCHMARK(BM_PlayersInOneMessage)->Arg(250)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}
