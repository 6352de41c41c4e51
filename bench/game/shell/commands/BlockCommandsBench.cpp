#include <benchmark/benchmark.h>

#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "render/WorldRenderer.h"
#include "shell/commands/GameCommand.h"
#include "shell/wire/MsgpackWriter.h"
#include "support/RecordingRenderView.h"
#include "world/BlockPayload.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace {

class QuietLog : public ax::LogSink {
public:
    QuietLog() { ax::setLogSink(this); }
    ~QuietLog() override { ax::setLogSink(nullptr); }
    void write(const ax::LogItem&, std::string_view) override {}
};

ax::Value pair(int32_t a, int32_t b)
{
    return ax::Value(ax::ValueVector{ax::Value(a), ax::Value(b)});
}

ax::ValueMap gameSection()
{
    auto item = [](int code, const char* layer) {
        ax::ValueMap definition;
        definition["code"] = ax::Value(code);
        definition["layer"] = ax::Value(layer);
        return ax::Value(std::move(definition));
    };
    ax::ValueMap items;
    items["air"] = item(0, "front");
    items["base/earth"] = item(2, "base");
    items["building/brick"] = item(131, "front");
    ax::ValueMap section;
    section["items"] = ax::Value(std::move(items));
    return section;
}

// One zone of 256 × 128 blocks in 32 × 32 chunks, every chunk loaded with earth.
class BenchZone {
public:
    BenchZone()
    {
        auto* view = new ax::test::RecordingRenderView(calls, 1536, 864);
        ax::Director::getInstance()->setRenderView(view);
        view->release();
        config = kelvor::GameConfig::create(gameSection());
        config->retain();
        player = kelvor::Player::create(nullptr);
        player->retain();
        zone = kelvor::WorldZone::create(nullptr);
        zone->retain();
        zone->setUp();
        ax::ValueMap section;
        section["id"] = ax::Value("bench-zone");
        section["size"] = pair(256, 128);
        section["chunk_size"] = pair(32, 32);
        zone->configure(section);
        zone->enter();
        ax::ValueVector words(3 * 1024, ax::Value(0));
        for (size_t i = 0; i < words.size(); i += 3)
            words[i] = ax::Value(2);
        for (int32_t chunkY = 0; chunkY < 4; ++chunkY)
            for (int32_t chunkX = 0; chunkX < 8; ++chunkX)
                kelvor::BlockPayload::apply(zone, ax::ValueVector{ax::Value(chunkX * 32), ax::Value(chunkY * 32),
                    ax::Value(32), ax::Value(32), ax::Value(words)});
    }

    ~BenchZone()
    {
        zone->leave();
        zone->release();
        player->release();
        config->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }

    QuietLog quiet;
    ax::test::CallLog calls;
    kelvor::GameConfig* config = nullptr;
    kelvor::Player* player = nullptr;
    kelvor::WorldZone* zone = nullptr;
};

std::vector<uint8_t> blockChanges(int32_t count, int32_t code)
{
    ax::ValueVector entries;
    for (int32_t i = 0; i < count; ++i)
        entries.emplace_back(ax::ValueVector{ax::Value(i % 256), ax::Value(i / 256 % 128), ax::Value(2), ax::Value(),
            ax::Value(code), ax::Value()});
    std::vector<uint8_t> bytes;
    kelvor::msgpack::packArray(bytes, entries);
    return bytes;
}

// How many single-layer changes one frame's 0.75 ms slice applies, on the wall clock as in play.
void BM_BlockChangeEntriesPerSlice(benchmark::State& state)
{
    BenchZone world;
    const std::vector<uint8_t> bricks = blockChanges(20000, 131);
    const std::vector<uint8_t> air = blockChanges(20000, 0);
    int64_t applied = 0;
    int64_t slices = 0;
    bool toBrick = true;
    for (auto _ : state) {
        kelvor::GameCommand* command = kelvor::GameCommand::create(9);
        const std::vector<uint8_t>& payload = toBrick ? bricks : air;
        command->unpack(payload.data(), payload.size());
        command->execute();
        applied += int64_t(command->getData().size());
        while (!command->isDone()) {
            command->execute();
            ++slices;
        }
        ++slices;
        command->release();
        world.zone->getWorldRenderer()->clearRedrawQueue();
        toBrick = !toBrick;
    }
    state.counters["entries_per_slice"] = benchmark::Counter(double(applied) / double(slices));
    state.SetItemsProcessed(applied);
}
BENCHMARK(BM_BlockChangeEntriesPerSlice)->Unit(benchmark::kMillisecond);

}
