/*
 * Measures two commands that change blocks, each taken from packed bytes through unpacking to
 * execution on a loaded zone. The first applies a long list of single-layer changes that needs
 * repeated execute() calls, and reports how many entries each call gets through. The second
 * decodes one complete chunk. Commands are created and released in every pass, and the redraw
 * queue is emptied each time because nothing here draws from it and it would otherwise keep
 * growing.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "render/WorldRenderer.h"
#include "shell/commands/GameCommand.h"
#include "shell/wire/MsgpackWriter.h"
#include "support/BenchZone.h"
#include "world/WorldZone.h"

namespace {

ax::ValueMap gameSection()
{
    // No sprite or other keys are given, since these benchmarks change blocks and never draw them.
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
class EarthZone : public kelvor::bench::BenchZone {
public:
    // The zone is entered before its chunks are loaded, and the lambda ignores the position, so
    // each block starts with base earth and empty back and front.
    EarthZone() : BenchZone(gameSection(), zoneSection(256, 128, 32, 32))
    {
        enter();
        loadChunks([](int32_t, int32_t) { return kelvor::bench::CellWords{2, 0, 0}; });
    }
};

// Each entry is position, layer 2, an empty value, the new code and another empty value.
std::vector<uint8_t> blockChanges(int32_t count, int32_t code)
{
    ax::ValueVector entries;
    // Fills the zone row by row: entry 300 is at (44, 1). The 20000 entries end in row 78, so no
    // block appears twice; a repeat would only start after 256 × 128 = 32768.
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
    EarthZone world;
    const std::vector<uint8_t> bricks = blockChanges(20000, 131);
    const std::vector<uint8_t> air = blockChanges(20000, 0);
    int64_t applied = 0;
    int64_t slices = 0;
    // Bricks and air take turns, so every entry really changes its block instead of setting the
    // code it already has.
    bool toBrick = true;
    for (auto _ : state) {
        kelvor::GameCommand* command = kelvor::GameCommand::create(9);
        const std::vector<uint8_t>& payload = toBrick ? bricks : air;
        command->unpack(payload.data(), payload.size());
        command->execute();
        applied += int64_t(command->getData().size());
        while (!command->isDone()) {
            command->execute();
            // Counts the calls after the first, and the line below the loop adds the first one. A
            // command finished at once counts as 1 slice, and one that needs two more calls counts
            // as 3.
            ++slices;
        }
        ++slices;
        command->release();
        world.zone->getWorldRenderer()->clearRedrawQueue();
        toBrick = !toBrick;
    }
    // An average over the whole run, including each command's last slice, which may be only partly
    // used.
    state.counters["entries_per_slice"] = benchmark::Counter(double(applied) / double(slices));
    state.SetItemsProcessed(applied);
}
BENCHMARK(BM_BlockChangeEntriesPerSlice)->Unit(benchmark::kMillisecond);

// One chunk from its bytes as the server sends them: unpacked, checked and decoded into the zone's blocks.
void BM_BlocksCommandOfOneChunk(benchmark::State& state)
{
    // The target chunk is already loaded, so every pass decodes over existing blocks and none pays
    // for creating the chunk.
    EarthZone world;
    // The back brick follows diagonals, where x + y is a multiple of 5, and the front brick
    // depends on the row, so the words vary from block to block.
    const ax::ValueVector element = world.chunkElement(3, 1, [](int32_t x, int32_t y) {
        return kelvor::bench::CellWords{2, (x + y) % 5 == 0 ? 131 : 0, y > 40 ? 131 : 0};
    });
    std::vector<uint8_t> payload;
    // The command takes a list of chunks, so the single element is wrapped in an outer array.
    kelvor::msgpack::packArray(payload, ax::ValueVector{ax::Value(element)});
    for (auto _ : state) {
        kelvor::GameCommand* command = kelvor::GameCommand::create(3);
        command->unpack(payload.data(), payload.size());
        // Validation comes between unpacking and execution and is part of the timed cost.
        command->validate();
        command->execute();
        benchmark::DoNotOptimize(command->isDone());
        command->release();
        world.zone->getWorldRenderer()->clearRedrawQueue();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel("per chunk of 32 x 32, no masks");
}
BENCHMARK(BM_BlocksCommandOfOneChunk)->Unit(benchmark::kMicrosecond);

}
