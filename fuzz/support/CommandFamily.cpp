#include "CommandFamily.h"

#include <algorithm>

#include "shell/GameManager.h"
#include "shell/commands/GameCommand.h"
#include "shell/commands/GameCommandBlocks.h"
#include "support/FakeClock.h"
#include "support/FuzzEnvironment.h"
#include "world/WorldZone.h"

namespace kelvor::fuzz {

namespace {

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
    GameManager* manager = FuzzEnvironment::get().gameManager();
    liveZone(manager);
    // Each reading moves 0.4 ms on, so a block command applies one entry per call, as under load.
    static ax::test::FakeClock sliceClock;
    sliceClock.autoStep = 400'000;
    GameCommandBlocks::setClock(&sliceClock);
    GameCommand* command = GameCommand::create(data[0]);
    command->unpack(data + 1, size - 1);
    if (command->validate()) {
        // Every call applies the entry its slice starts with.
        const size_t calls = command->getData().size() + 1;
        for (size_t i = 0; i < calls && !command->isDone(); ++i)
            command->execute();
        if (!command->isDone())
            std::abort();
    }
    command->release();
    manager->releaseCommands();
}

}
