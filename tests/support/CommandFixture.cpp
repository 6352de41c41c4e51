/*
 * Takes commands through packing, unpacking, validation and execution against the process-wide
 * game manager. SetUp makes sure that a zone exists, and a test that needs terrain then calls
 * configureZone before enterZone. As the manager, its player and its zone outlive each test,
 * TearDown puts them back by hand.
 */
#include "support/CommandFixture.h"

#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "shell/GameManager.h"
#include "shell/commands/GameCommand.h"
#include "shell/wire/MsgpackWriter.h"
#include "support/GameFixture.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {

ax::Value array(ax::ValueVector values)
{
    return ax::Value(std::move(values));
}

ax::Value map(ax::ValueMap values)
{
    return ax::Value(std::move(values));
}

void CommandFixture::SetUp()
{
    manager = GameManager::getInstance();
    ASSERT_NE(manager, nullptr);
    manager->releaseCommands();
    // The zone exists from the first configuration on.
    manager->configure({});
    zone = manager->getZone();
    ASSERT_NE(zone, nullptr);
    config = GameConfig::create(loadGameFixture());
    ASSERT_NE(config, nullptr);
    config->retain();
    player = manager->getPlayer();
    manager->getEventDispatcher()->setEnabled(true);
}

void CommandFixture::TearDown()
{
    auto* dispatcher = manager->getEventDispatcher();
    // The listeners capture this fixture, so one left registered would write to a destroyed events
    // vector.
    for (ax::EventListenerCustom* listener : listeners)
        dispatcher->removeEventListener(listener);
    listeners.clear();
    leaveZone();
    player->reset();
    // The maximum is read after the reset, so the health matches the player's state once reset.
    player->setHealth(player->getMaxHealth());
    manager->releaseCommands();
    // Null when SetUp stopped at the failed creation, since TearDown runs even then.
    if (config)
        config->release();
}

// A refused payload is only recorded as a failure: the command still comes back and must still be
// released. Null is returned just when no command could be created for the id.
GameCommand* CommandFixture::decode(int messageId, const ax::ValueVector& payload)
{
    GameCommand* command = GameCommand::create(messageId);
    EXPECT_NE(command, nullptr) << messageId;
    if (!command)
        return nullptr;
    std::vector<uint8_t> bytes;
    msgpack::packArray(bytes, payload);
    command->unpack(bytes.data(), bytes.size());
    EXPECT_TRUE(command->validate()) << messageId << ": " << (command->getErrors().empty() ? "" : command->getErrors()[0]);
    return command;
}

bool CommandFixture::run(int messageId, const ax::ValueVector& payload)
{
    GameCommand* command = decode(messageId, payload);
    if (!command)
        return false;
    command->execute();
    // Read before the release, which may destroy the command. A command that needs more than one
    // execute gives false here, and is released all the same.
    bool done = command->isDone();
    command->release();
    return done;
}

void CommandFixture::recordEvents(std::vector<std::string> names)
{
    auto* dispatcher = manager->getEventDispatcher();
    // The name is captured by copy because the names vector is gone when the events arrive.
    for (const std::string& name : names)
        listeners.push_back(dispatcher->addCustomEventListener(name, [this, name](ax::EventCustom*) { events.push_back(name); }));
}

void CommandFixture::configureZone()
{
    ax::ValueMap section;
    section["id"] = ax::Value("z0123abcd99");
    section["name"] = ax::Value("Command Zone");
    section["biome"] = ax::Value("plain");
    section["size"] = array({ax::Value(64), ax::Value(64)});
    section["chunk_size"] = array({ax::Value(32), ax::Value(32)});
    // The surface has 64 entries, as many as the zone is wide, all at 20, so the ground is flat.
    ax::ValueVector surface(64, ax::Value(20));
    section["surface"] = array(std::move(surface));
    ASSERT_TRUE(zone->configure(section));
}

void CommandFixture::enterZone()
{
    zone->enter();
}

void CommandFixture::leaveZone()
{
    zone->leave();
}

}
