#include "CommandFamily.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "shell/GameManager.h"
#include "shell/commands/GameCommand.h"
#include "shell/commands/GameCommandBlocks.h"
#include "support/FakeClock.h"
#include "support/FuzzEnvironment.h"
#include "world/WorldZone.h"

namespace kelvor::fuzz {

namespace {

constexpr uint8_t kConfigureId = 2;

// The harness checks itself: a run that validated commands of its family but executed none of them
// fuzzed nothing but the unpacking, and fails.
size_t validated = 0;
size_t executed = 0;

struct ExecutionCheck {
    ~ExecutionCheck()
    {
        if (validated == 0 || executed > 0)
            return;
        std::fprintf(stderr, "kelvor-fuzz: %zu valid commands, none executed\n", validated);
        std::_Exit(1);
    }
} executionCheck;

ax::Value pair(int32_t a, int32_t b)
{
    return ax::Value(ax::ValueVector{ax::Value(a), ax::Value(b)});
}

// A 256 × 128 zone of 32 × 32 chunks, running; made again when a command left it otherwise.
WorldZone* liveZone(GameManager* manager)
{
    if (!manager->getZone())
        manager->configure({});
    WorldZone* zone = manager->getZone();
    if (zone->getState() == WorldZone::ACTIVE)
        return zone;
    ax::ValueMap section;
    section["id"] = ax::Value("fuzz-zone");
    section["size"] = pair(256, 128);
    section["chunk_size"] = pair(32, 32);
    zone->configure(section);
    zone->enter();
    return zone;
}

}

void CommandFamily::run(std::initializer_list<uint8_t> family, const uint8_t* data, size_t size)
{
    if (size < 1 || size > FuzzEnvironment::kMaxInputBytes || std::find(family.begin(), family.end(), data[0]) == family.end())
        return;
    // A configuration command starts a link: it builds the game configuration and the zone itself.
    FuzzEnvironment& environment = FuzzEnvironment::get();
    GameManager* manager = data[0] == kConfigureId ? environment.freshGameManager() : environment.gameManager();
    if (data[0] != kConfigureId)
        liveZone(manager);
    // Each reading moves 0.4 ms on, so a block command applies one entry per call, as under load.
    static ax::test::FakeClock sliceClock;
    sliceClock.autoStep = 400'000;
    GameCommandBlocks::setClock(&sliceClock);
    GameCommand* command = GameCommand::create(data[0]);
    command->unpack(data + 1, size - 1);
    if (command->validate()) {
        ++validated;
        // As the game loop runs it: execute, then ask whether it is done, with the frame's pool drained
        // after each. Every call applies the entry its slice starts with.
        const size_t calls = command->getData().size() + 1;
        bool done = false;
        for (size_t i = 0; i < calls && !done; ++i) {
            command->execute();
            ++executed;
            done = command->isDone();
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
        if (!done)
            std::abort();
    }
    command->release();
    manager->releaseCommands();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

}
