#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/scheduling/Scheduler.h"
#include "network/HttpClient.h"
#include "platform/RenderViewImpl.h"
#include "platform/UserDefault.h"
#include "platform/linux/DataProtection.h"
#include "shell/commands/GameCommand.h"
#include "ui/fonts/FontAtlasCache.h"
#include "shell/GameManager.h"
#include "shell/MainMenu.h"
#include "shell/TcpClient.h"
#include "shell/wire/MsgpackWriter.h"
#include "support/FakeClock.h"
#include "support/GameServerFixture.h"
#include "support/HttpServerFixture.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"
#include "support/WaitUntil.h"
#include "world/BlockPayload.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace {

using kelvor::GameCommand;
using kelvor::GameManager;

// A command that reports itself done after a given number of executions.
class ScriptedCommand : public GameCommand {
public:
    ScriptedCommand(int runsUntilDone, std::vector<std::string>* journal, std::string name)
        : runsUntilDone(runsUntilDone), journal(journal), name(std::move(name))
    {
    }
    void execute() override
    {
        ++runs;
        journal->push_back(name);
    }
    bool isDone() const override { return runsUntilDone > 0 && runs >= runsUntilDone; }
    const char* descriptor() const override { return ".*"; }

    int runs = 0;

private:
    int runsUntilDone;
    std::vector<std::string>* journal;
    std::string name;
};

std::string hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        out += fmt::format("{:02x}", c);
    return out;
}

class GameManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (home / "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "/config").c_str(), 1);
        ax::UserDefault::destroyInstance();
        manager = GameManager::getInstance();
        ASSERT_NE(manager, nullptr);
        manager->releaseCommands();
    }

    void TearDown() override
    {
        manager->releaseCommands();
        // Ends any wait for the server that a configuration started.
        manager->reset();
        manager->getPlayer()->setChangingZone(false);
        manager->hideOverlay();
        ax::network::HttpClient::destroyInstance();
        ax::UserDefault::destroyInstance();
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

    // The zone exists from the first configuration on.
    kelvor::WorldZone* configuredZone()
    {
        ax::ValueMap configuration;
        manager->configure(configuration);
        return manager->getZone();
    }

    ax::test::TempDirectory home;
    GameManager* manager = nullptr;
};

// Runs first in this executable (and alone under CTest), while all 25 world sheets are still queued.
TEST_F(GameManagerTest, WorldSheetsLoadOnePerFrameWithProgressThenConnect)
{
    ASSERT_EQ(manager->getPendingSheetCount(), 25u);
    ASSERT_TRUE(manager->connectToServer("127.0.0.1:1"));
    ASSERT_TRUE(manager->isConnectPending());
    kelvor::MainMenu* menu = manager->getMainMenu();
    ax::test::LogCapture log;
    for (int frame = 1; frame <= 25; ++frame) {
        manager->update(1.0f / 60.0f);
        std::string expected = frame == 25 ? "Configuring..." : fmt::format("Loading texture {} of 25...", frame - 1);
        EXPECT_EQ(menu->getProgressText(), expected) << frame;
        EXPECT_FLOAT_EQ(menu->getProgressFraction(), float(frame) / 25.0f) << frame;
    }
    EXPECT_FALSE(manager->isConnectPending());
    EXPECT_EQ(manager->getPendingSheetCount(), 0u);
    EXPECT_TRUE(log.contains("[TcpClient] Connecting to 127.0.0.1:1"));
    EXPECT_TRUE(log.contains("[AssetManager] Loaded asset biome-temperate-background+hd2.plist"));
}

TEST_F(GameManagerTest, FrameTimeIsCappedAtAFifthOfASecond)
{
    struct Case {
        float dt;
        float grows;
    } cases[] = {{0.5f, 0.2f}, {0.2f, 0.2f}, {0.05f, 0.05f}};
    for (const auto& c : cases) {
        float before = manager->getElapsedTime();
        manager->update(c.dt);
        EXPECT_FLOAT_EQ(manager->getElapsedTime() - before, c.grows) << c.dt;
    }
}

TEST_F(GameManagerTest, CommandsRunOncePerFrameAndLeaveWhenDone)
{
    std::vector<std::string> journal;
    auto* once = new ScriptedCommand(1, &journal, "once");
    auto* never = new ScriptedCommand(0, &journal, "never");
    auto* twice = new ScriptedCommand(2, &journal, "twice");
    for (GameCommand* command : {static_cast<GameCommand*>(once), static_cast<GameCommand*>(never),
                                 static_cast<GameCommand*>(twice)}) {
        manager->queueCommand(command);
        command->release();
    }
    never->retain();
    manager->runCommands();
    EXPECT_EQ(journal, (std::vector<std::string>{"once", "never", "twice"}));
    EXPECT_EQ(manager->getCommandQueue().size(), 2u);
    manager->runCommands();
    manager->runCommands();
    EXPECT_EQ(journal, (std::vector<std::string>{"once", "never", "twice", "never", "twice", "never"}));
    ASSERT_EQ(manager->getCommandQueue().size(), 1u);
    EXPECT_EQ(manager->getCommandQueue()[0], never);
    EXPECT_EQ(never->runs, 3);
    manager->releaseCommands();
    EXPECT_EQ(never->getReferenceCount(), 1u);
    never->release();
}

TEST_F(GameManagerTest, ACommandThatResetsTheManagerEndsTheWalkSafely)
{
    std::vector<std::string> journal;
    struct Resetting : ScriptedCommand {
        using ScriptedCommand::ScriptedCommand;
        void execute() override
        {
            ScriptedCommand::execute();
            GameManager::getInstance()->backToMenu();
        }
    };
    auto* first = new Resetting(1, &journal, "reset");
    auto* behind = new ScriptedCommand(1, &journal, "behind");
    manager->queueCommand(first);
    manager->queueCommand(behind);
    first->release();
    behind->release();
    manager->runCommands();
    EXPECT_EQ(journal, std::vector<std::string>{"reset"});
    EXPECT_TRUE(manager->getCommandQueue().empty());
}

TEST_F(GameManagerTest, AFloodBeyondTheQueueBudgetCutsTheLink)
{
    // A payload of many small integers decodes to far more than it weighs on the wire.
    std::vector<uint8_t> payload;
    ax::ValueVector values(200000, ax::Value(1));
    kelvor::msgpack::packArray(payload, values);
    std::vector<GameCommand*> made;
    uint64_t cost = 0;
    ax::test::LogCapture log;
    for (size_t queued = 0; queued <= GameManager::kCommandQueueBudget + cost; queued += cost) {
        GameCommand* command = GameCommand::create(18);
        command->unpack(payload.data(), payload.size());
        cost = command->getDecodedBytes();
        ASSERT_GT(cost, 0u);
        manager->queueCommand(command);
        made.push_back(command);
    }
    EXPECT_TRUE(log.contains("[GameManager] Server commands exceed the queue's 64 MiB budget; disconnecting"));
    EXPECT_TRUE(log.contains("Socket disconnected"));
    EXPECT_LE(manager->getQueuedDecodedBytes(), GameManager::kCommandQueueBudget);
    EXPECT_LT(manager->getCommandQueue().size(), made.size());
    manager->releaseCommands();
    for (GameCommand* command : made)
        command->release();
}

TEST_F(GameManagerTest, NotificationsBecomeEventsTextsOrEnteringTheGame)
{
    std::vector<std::string> events;
    auto* dispatcher = manager->getEventDispatcher();
    // Only a window view switches the dispatcher on.
    dispatcher->setEnabled(true);
    std::vector<ax::EventListenerCustom*> listeners;
    for (const char* name : {"alert", "bigAlert", "accomplishmentAlert"})
        listeners.push_back(dispatcher->addCustomEventListener(name, [&events, name](ax::EventCustom* event) {
            const auto* value = static_cast<const ax::Value*>(event->getUserData());
            std::string text = value->getType() == ax::Value::Type::MAP
                                   ? value->asValueMap().at("t").asString() + "|" + value->asValueMap().at("t2").asString()
                                   : value->asString();
            events.push_back(std::string(name) + " " + text);
        }));
    manager->notify(1, ax::Value("look out"));
    manager->notify(10, ax::Value("First dig"));
    manager->notify(7, ax::Value("ignored"));
    EXPECT_EQ(events, (std::vector<std::string>{"alert look out", "accomplishmentAlert First dig"}));

    kelvor::Player* player = manager->getPlayer();
    manager->notify(3, ax::Value(5));
    EXPECT_EQ(player->getFloatingText(), "5");
    EXPECT_EQ(player->getFloatingTextColor(), ax::Color3B(255, 255, 255));
    manager->notify(4, ax::Value("gold"));
    EXPECT_EQ(player->getFloatingTextColor(), ax::Color3B(255, 229, 30));

    kelvor::WorldZone* zone = configuredZone();
    ASSERT_NE(zone, nullptr);
    struct Case {
        int others;
        const char* text;
    } cases[] = {{0, "You are alone at the moment."},
                 {1, "You are joining 1 other player."},
                 {3, "You are joining 3 other players."}};
    for (const auto& c : cases) {
        zone->configure({});
        zone->addEntity(player->getEntityId(), 0, "me", {});
        for (int i = 0; i < c.others; ++i)
            zone->addEntity(100 + i, 0, "other", {});
        zone->addEntity(900, 7, "a crow", {});
        events.clear();
        manager->notify(333, ax::Value("Meadow"));
        EXPECT_EQ(events, std::vector<std::string>{std::string("bigAlert Meadow|") + c.text}) << c.others;
        EXPECT_EQ(zone->getState(), kelvor::WorldZone::ACTIVE);
    }
    manager->backToMenu();
    EXPECT_EQ(zone->getState(), kelvor::WorldZone::LEAVING);
    for (auto* listener : listeners)
        dispatcher->removeEventListener(listener);
}

TEST_F(GameManagerTest, OverlayIsShownOnceAndGoesWhenTheZoneRuns)
{
    manager->showOverlay(true);
    ax::Node* overlay = manager->getOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getParent(), manager);
    EXPECT_EQ(overlay->getLocalZOrder(), 80);
    manager->showOverlay(false);
    EXPECT_EQ(manager->getOverlay(), overlay);
    // Without a window there is nothing to snapshot: the black backing, the fading tint and the gear.
    std::vector<int32_t> orders;
    for (ax::Node* child : overlay->getChildren())
        orders.push_back(child->getLocalZOrder());
    EXPECT_EQ(orders, (std::vector<int32_t>{0, 2, 3}));
    ax::Node* tint = overlay->getChildren().at(1);
    EXPECT_EQ(tint->getOpacity(), 0);
    EXPECT_EQ(tint->getNumberOfRunningActions(), 1u) << "the fade to half opacity";

    kelvor::WorldZone* zone = configuredZone();
    ax::ValueMap section;
    section["size"] = ax::Value(ax::ValueVector{ax::Value(20), ax::Value(20)});
    section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(20), ax::Value(20)});
    ASSERT_TRUE(zone->configure(section));
    manager->enterGame("Meadow");
    manager->update(1.0f / 60.0f);
    EXPECT_EQ(manager->getOverlay(), overlay) << "the overlay stays while chunks in view are missing";
    // The zone's one chunk arrives.
    ASSERT_TRUE(kelvor::BlockPayload::apply(zone, ax::ValueVector{ax::Value(0), ax::Value(0), ax::Value(20),
        ax::Value(20), ax::Value(ax::ValueVector(3 * 20 * 20, ax::Value(0)))}));
    manager->update(1.0f / 60.0f);
    EXPECT_EQ(manager->getOverlay(), nullptr);
    manager->backToMenu();
    EXPECT_FALSE(zone->getState() == kelvor::WorldZone::ACTIVE);
}

TEST_F(GameManagerTest, AZoneThatCannotBeShownReturnsToTheMenuWithTheReason)
{
    ax::ValueMap zoneSection;
    zoneSection["name"] = ax::Value("Broken");
    zoneSection["size"] = ax::Value(ax::ValueVector{ax::Value(64), ax::Value(64)});
    zoneSection["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(0), ax::Value(32)});
    std::vector<uint8_t> payload;
    kelvor::msgpack::packArray(payload, ax::ValueVector{ax::Value(5), ax::Value(ax::ValueMap()),
        ax::Value(ax::ValueMap()), ax::Value(zoneSection)});
    GameCommand* command = GameCommand::create(2);
    command->unpack(payload.data(), payload.size());
    ASSERT_TRUE(command->validate());
    command->execute();
    command->release();
    kelvor::MainMenu* menu = manager->getMainMenu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY);
    EXPECT_EQ(menu->getErrorText(), "The server sent a zone this client cannot show.");
    EXPECT_EQ(manager->getOverlay(), nullptr);
    EXPECT_NE(manager->getZone()->getZoneName(), "Broken");
}

TEST_F(GameManagerTest, KickWithoutReconnectShowsTheReasonInThePlayMenu)
{
    manager->onKick("Server restart", false);
    manager->runCommands();
    kelvor::MainMenu* menu = manager->getMainMenu();
    EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY);
    EXPECT_EQ(menu->getErrorText(), "Server restart");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(manager->getPlayer()->isChangingZone());
}

// The manager's own link to the fixture server on 127.0.0.1, driven frame by frame.
class GameManagerLink : public GameManagerTest {
protected:
    void SetUp() override
    {
        GameManagerTest::SetUp();
        ASSERT_TRUE(server.started());
    }
    void TearDown() override
    {
        manager->reset();
        // The menus rebuilt here leave atlases only the cache holds; its map goes before the leak check.
        ax::FontAtlasCache::purgeCachedData();
        ax::Director::getInstance()->setClock(nullptr);
        GameManagerTest::TearDown();
    }

    void frame()
    {
        manager->update(1.0f / 60.0f);
        manager->runCommands();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    bool runFramesUntil(const std::function<bool()>& done)
    {
        return ax::test::waitUntil(done, [this] { frame(); });
    }
    std::string ask(const std::string& line)
    {
        server.request(line);
        std::optional<std::string> reply;
        runFramesUntil([&] { return (reply = server.pollReply()).has_value(); });
        return reply.value_or("no reply");
    }
    // The first connect of a run loads the world's sheets before it opens the channel.
    void connect()
    {
        ASSERT_TRUE(manager->connectToServer(fmt::format("127.0.0.1:{}", server.port())));
        ASSERT_TRUE(runFramesUntil([this] { return manager->getTcpClient()->isOpen(); }));
    }

    kelvor::test::GameServerFixture server;
    ax::test::FakeClock clock;
};

TEST_F(GameManagerLink, KickWithoutReconnectEndsTheLinkTheServerKeepsOpen)
{
    kelvor::WorldZone* zone = configuredZone();
    ASSERT_NE(zone, nullptr);
    manager->enterGame("Meadow");
    ASSERT_EQ(zone->getState(), kelvor::WorldZone::ACTIVE);
    connect();
    ax::test::LogCapture log;
    ASSERT_EQ(ask(R"(frame 255 ["Bye",0])"), "ok");
    ASSERT_TRUE(runFramesUntil([this] { return !manager->getTcpClient()->isOpen(); }));
    EXPECT_EQ(ask("wait-closed"), "closed");
    EXPECT_EQ(zone->getState(), kelvor::WorldZone::LEAVING);
    kelvor::MainMenu* menu = manager->getMainMenu();
    EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY);
    EXPECT_EQ(menu->getErrorText(), "Bye");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(log.contains("[GameManager] Leaving the game server after a kick\n"));
}

TEST_F(GameManagerLink, ServerThatSendsNoConfigurationIsLeftAfterTheTimeLimit)
{
    ax::Director::getInstance()->setClock(&clock);
    connect();
    ax::test::LogCapture log;
    clock.advance(GameManager::kConfigurationTimeLimit - 1'000'000);
    frame();
    EXPECT_TRUE(manager->getTcpClient()->isOpen());
    clock.advance(2'000'000);
    frame();
    EXPECT_FALSE(manager->getTcpClient()->isOpen());
    EXPECT_TRUE(log.contains("[GameManager] No configuration from the game server within 30 s; disconnecting\n"));
    EXPECT_EQ(ask("wait-closed"), "closed");
    kelvor::MainMenu* menu = manager->getMainMenu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->isLoading());
    EXPECT_EQ(menu->getErrorText(), GameManager::kNoConfigurationError);
}

TEST_F(GameManagerLink, ServerThatConfiguresButNeverLetsThePlayerInIsLeftAfterTheTimeLimit)
{
    ax::Director::getInstance()->setClock(&clock);
    connect();
    clock.advance(GameManager::kConfigurationTimeLimit - 1'000'000);
    configuredZone();
    ASSERT_NE(manager->getOverlay(), nullptr);
    ax::test::LogCapture log;
    clock.advance(GameManager::kConfigurationTimeLimit - 1'000'000);
    frame();
    EXPECT_TRUE(manager->getTcpClient()->isOpen()) << "the wait starts again at the configuration";
    clock.advance(2'000'000);
    frame();
    EXPECT_FALSE(manager->getTcpClient()->isOpen());
    EXPECT_TRUE(log.contains("[GameManager] The game server did not let the player into the zone within 30 s; disconnecting\n"));
    kelvor::MainMenu* menu = manager->getMainMenu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getErrorText(), GameManager::kNoConfigurationError);
    EXPECT_EQ(manager->getOverlay(), nullptr);
    EXPECT_FALSE(manager->getZone()->isVisible());
}

TEST_F(GameManagerLink, EnteringTheZoneInTimeEndsTheWait)
{
    ax::Director::getInstance()->setClock(&clock);
    connect();
    configuredZone();
    manager->enterGame("Meadow");
    clock.advance(GameManager::kConfigurationTimeLimit * 2);
    frame();
    EXPECT_TRUE(manager->getTcpClient()->isOpen());
    configuredZone();
    clock.advance(GameManager::kConfigurationTimeLimit * 2);
    frame();
    EXPECT_TRUE(manager->getTcpClient()->isOpen()) << "a configuration repeated in the zone starts no wait";
}

TEST_F(GameManagerLink, AfterASignInThroughTheLoginFormALaterErrorShowsInThePlayMenu)
{
    kelvor::MainMenu* menu = manager->getMainMenu();
    menu->showLoginMenu();
    menu->showBusy();
    rapidjson::Document reply;
    reply.Parse(fmt::format(R"({{"server":"127.0.0.1:{}","name":"ann","auth_token":"t"}})", server.port()).c_str());
    manager->handleAuthentication("", reply);
    EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY);
    EXPECT_TRUE(menu->isLoading()) << "still busy signing in";
    ASSERT_TRUE(runFramesUntil([this] { return manager->getTcpClient()->isOpen(); }));
    menu->showError("Oops! Failed to load asset:\nsheet.plist");
    EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY);
    EXPECT_TRUE(menu->getTextFields().empty()) << "the login form is not built again";
}

TEST_F(GameManagerTest, UnusableServerAddressLogsTheInvalidHostLineAndConnectsNowhere)
{
    for (const char* address : {"no-port-here", "host:", "host:abc", "host:70000"}) {
        ax::test::LogCapture log;
        rapidjson::Document reply;
        reply.Parse(fmt::format(R"({{"server":"{}","name":"ann","auth_token":"t"}})", address).c_str());
        manager->handleAuthentication("", reply);
        EXPECT_TRUE(log.contains(fmt::format("[GameManager] Invalid server host: {}\n", address))) << address;
        EXPECT_FALSE(log.contains("lacks")) << address;
        EXPECT_EQ(manager->getMainMenu()->getErrorText(), "Oops - received an invalid response") << address;
        EXPECT_EQ(ax::UserDefault::getInstance()->getStringForKey("currentUser.username", ""), "") << address;
        EXPECT_FALSE(manager->connectToServer(address)) << address;
        EXPECT_FALSE(manager->isConnectPending()) << address;
    }
}

TEST_F(GameManagerTest, LostConnectionWhileChangingZonesSignsInAgainWithTheStoredToken)
{
    ax::test::HttpServerFixture gateway;
    ASSERT_TRUE(gateway.started());
    ax::UserDefault* settings = ax::UserDefault::getInstance();
    settings->setStringForKey("currentUser.username", "ann");
    settings->setStringForKey("currentUser.token", *ax::platform::DataProtection().protect("tok-9"));
    const std::string reply = R"({"error":"stop here"})";
    ASSERT_EQ(gateway.ask("reply /gw/sessions 200 " + hex(reply)), "ok");
    settings->setStringForKey("gatewayServer", fmt::format("http://127.0.0.1:{}/gw", gateway.port()));
    manager->fetchClientInfo();
    const std::string expected =
        R"({"name":"ann","token":"tok-9","version":"2.11.1","platform":"engine"})";
    struct Case {
        const char* label;
        void (*leave)(GameManager*);
    } cases[] = {
        {"kick asking for a reconnect", [](GameManager* m) { m->onKick("Moving you", true); }},
        {"teleport", [](GameManager* m) { m->getPlayer()->setChangingZone(true); }},
    };
    for (const auto& c : cases) {
        manager->getMainMenu()->showPlayMenu();
        c.leave(manager);
        ax::test::LogCapture log;
        manager->onSocketDisconnected();
        ASSERT_TRUE(ax::test::waitUntil([&] { return manager->getMainMenu()->getErrorText() == "stop here"; },
                                        [] { ax::Director::getInstance()->getScheduler()->update(1.0f / 60.0f); }))
            << c.label;
        EXPECT_EQ(gateway.ask("last"), "POST /gw/sessions " + hex(expected)) << c.label;
        EXPECT_FALSE(log.contains("tok-9")) << c.label;
        manager->getPlayer()->setChangingZone(false);
        manager->hideOverlay();
    }
}

TEST_F(GameManagerTest, LostConnectionOutsideAZoneChangeEndsTheBusyMenu)
{
    kelvor::MainMenu* menu = manager->getMainMenu();
    menu->showBusy();
    menu->setVisible(false);
    manager->onSocketDisconnected();
    EXPECT_FALSE(menu->isLoading());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY);
}

TEST_F(GameManagerTest, ZoneChangeWhoseServerStaysAwayGivesUpAfterItsRetries)
{
    kelvor::MainMenu* menu = manager->getMainMenu();
    menu->showBusy();
    manager->getPlayer()->setChangingZone(true);
    ax::test::LogCapture log;
    for (int attempt = 0; attempt < GameManager::kMaxZoneChangeRetries; ++attempt) {
        manager->onSocketDisconnected(kelvor::TcpClient::kConnectFailedError);
        ASSERT_TRUE(manager->getPlayer()->isChangingZone()) << attempt;
    }
    manager->onSocketDisconnected(kelvor::TcpClient::kConnectFailedError);
    EXPECT_FALSE(manager->getPlayer()->isChangingZone());
    EXPECT_TRUE(log.contains("[GameManager] The game server stayed away for the zone change; giving up\n"));
    EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY);
    EXPECT_EQ(menu->getErrorText(), kelvor::TcpClient::kConnectFailedError);
    ax::Director::getInstance()->getScheduler()->unscheduleKey("zoneChangeRetry", manager);
}

// Every reconnect kick here arrives before the zone is entered; each sign-in it causes goes to a gateway that
// never answers in this test, since nothing runs the HTTP client's replies.
TEST_F(GameManagerTest, ReconnectKicksThatNeverLetThePlayerInAreGivenUpWithTheReason)
{
    kelvor::MainMenu* menu = manager->getMainMenu();
    menu->showBusy();
    menu->setVisible(false);
    ax::test::LogCapture log;
    for (int attempt = 0; attempt < GameManager::kMaxZoneChangeRetries; ++attempt) {
        manager->onKick("Moving you along", true);
        manager->onSocketDisconnected("The connection to the game server was lost.");
        ASSERT_TRUE(manager->getPlayer()->isChangingZone()) << attempt;
        ASSERT_NE(manager->getOverlay(), nullptr) << attempt;
    }
    manager->onKick("Moving you along", true);
    manager->onSocketDisconnected("The connection to the game server was lost.");
    EXPECT_FALSE(manager->getPlayer()->isChangingZone());
    EXPECT_EQ(manager->getOverlay(), nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->isLoading());
    EXPECT_EQ(menu->getErrorText(), GameManager::kZoneChangeFailedError);
    const std::vector<std::string> lines = log.texts();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("[HttpFetcher] Sending POST request") != std::string::npos; }),
              GameManager::kMaxZoneChangeRetries);

    // Entering a zone starts the count again.
    manager->enterGame("Meadow");
    manager->onKick("Moving you along", true);
    manager->onSocketDisconnected("The connection to the game server was lost.");
    EXPECT_TRUE(manager->getPlayer()->isChangingZone());
    // The sign-in's refusal ends this zone change too.
    manager->handleAuthentication("stop here", rapidjson::Document());
    EXPECT_FALSE(manager->getPlayer()->isChangingZone());
}

TEST_F(GameManagerTest, AKickThatEndsTheLinkWinsOverAReconnectKickInEitherOrder)
{
    auto kick = [](const char* reason, bool reconnect) {
        std::vector<uint8_t> payload;
        kelvor::msgpack::packArray(payload, ax::ValueVector{ax::Value(reason), ax::Value(reconnect)});
        GameCommand* command = GameCommand::create(255);
        command->unpack(payload.data(), payload.size());
        EXPECT_TRUE(command->validate());
        return command;
    };
    for (bool endingFirst : {true, false}) {
        kelvor::WorldZone* zone = configuredZone();
        manager->enterGame("Meadow");
        ASSERT_EQ(zone->getState(), kelvor::WorldZone::ACTIVE);
        GameCommand* ending = kick("Bye", false);
        GameCommand* moving = kick("Moving you along", true);
        manager->queueCommand(endingFirst ? ending : moving);
        manager->queueCommand(endingFirst ? moving : ending);
        ending->release();
        moving->release();
        ax::test::LogCapture log;
        manager->onSocketDisconnected("The connection to the game server was lost.");
        EXPECT_FALSE(manager->getPlayer()->isChangingZone()) << endingFirst;
        EXPECT_FALSE(log.contains("[HttpFetcher] Sending POST request")) << endingFirst;
        EXPECT_EQ(manager->getOverlay(), nullptr) << endingFirst;
        EXPECT_TRUE(manager->getMainMenu()->isVisible()) << endingFirst;
        EXPECT_EQ(manager->getMainMenu()->getErrorText(), "Bye") << endingFirst;
    }
}

TEST_F(GameManagerTest, ARefusedSignInForAZoneChangeLeavesTheOverlayWithTheReason)
{
    struct Case {
        const char* error;
        const char* reply;
        const char* shown;
    } cases[] = {
        {"Oops - a server error occured (500)", "{}", "Oops - a server error occured (500)"},
        {"Couldn't connect to the server.", "{}", "Couldn't connect to the server."},
        {"", R"({"name":"ann","auth_token":"t"})", "Oops - received an invalid response"},
        {"", R"({"server":"nowhere","name":"ann","auth_token":"t"})", "Oops - received an invalid response"},
    };
    for (const Case& c : cases) {
        kelvor::MainMenu* menu = manager->getMainMenu();
        menu->setVisible(false);
        manager->onKick("Moving you along", true);
        ASSERT_NE(manager->getOverlay(), nullptr);
        rapidjson::Document reply;
        reply.Parse(c.reply);
        manager->handleAuthentication(c.error, reply);
        EXPECT_FALSE(manager->getPlayer()->isChangingZone()) << c.reply;
        EXPECT_EQ(manager->getOverlay(), nullptr) << c.reply;
        EXPECT_TRUE(menu->isVisible()) << c.reply;
        EXPECT_EQ(menu->getCurrentMenu(), kelvor::MainMenu::PLAY) << c.reply;
        EXPECT_EQ(menu->getErrorText(), c.shown) << c.reply;
    }
}

// The link drops after the configuration, before the server let the player in.
TEST_F(GameManagerTest, ALinkLostBeforeTheEntryDropsItsCommandsAndShowsTheMenuWithTheReason)
{
    kelvor::MainMenu* menu = manager->getMainMenu();
    menu->showBusy();
    kelvor::WorldZone* zone = configuredZone();
    ASSERT_NE(manager->getOverlay(), nullptr);
    ASSERT_FALSE(menu->isVisible());
    EXPECT_FALSE(zone->isVisible()) << "a zone not entered is not drawn";
    std::vector<std::string> journal;
    auto* queued = new ScriptedCommand(1, &journal, "block change");
    manager->queueCommand(queued);
    queued->release();
    ax::test::LogCapture log;
    manager->onSocketDisconnected("The connection to the game server was lost.");
    manager->runCommands();
    EXPECT_TRUE(journal.empty()) << "the dead link's commands do not run";
    EXPECT_TRUE(manager->getCommandQueue().empty());
    EXPECT_TRUE(log.contains("[Player] reset"));
    EXPECT_EQ(manager->getOverlay(), nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(zone->isVisible());
    EXPECT_EQ(menu->getErrorText(), "The connection to the game server was lost.");
}

TEST_F(GameManagerTest, LogLinesHideTheGatewaysUserInformationAndClipServerTexts)
{
    ax::test::LogCapture log;
    ax::UserDefault::getInstance()->setStringForKey("gatewayServer", "http://alice:hunter2@127.0.0.1:9/gw?key=s3cret");
    manager->fetchClientInfo();
    EXPECT_TRUE(log.contains("[GameManager] Gateway server: http://127.0.0.1:9/gw\n"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("s3cret"));
    const std::string huge(500000, 'k');
    manager->onKick(huge, true);
    manager->getMainMenu()->showError(huge);
    manager->handleClientData(huge, rapidjson::Document());
    EXPECT_TRUE(log.contains("[GameManager] Kick wants reconnect: kkk"));
    EXPECT_TRUE(log.contains("[MainMenu] kkk"));
    EXPECT_FALSE(log.contains(std::string(1000, 'k')));
}

constexpr const char* kWindowChildVariable = "KELVOR_GAME_WINDOW_TEST";

// The pointer entering and leaving the real window, moved by xdotool on an X server of the test's own.
// The test runs in a process of its own: the manager made there is the first and hooks the window, and
// the window ends with its X server instead of being left to the director of the other tests.
TEST(GameManagerWindow, CursorEnteringAndLeavingTheWindowIsDispatched)
{
    if (!std::getenv(kWindowChildVariable)) {
        ax::test::TempDirectory home;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        EXPECT_EQ(ax::test::runChildProcess(ax::test::currentExecutable(), {filter}, std::filesystem::current_path(),
                                            {{kWindowChildVariable, "1"},
                                             {"XDG_DATA_HOME", home / "data"},
                                             {"XDG_CONFIG_HOME", home / "config"}}),
                  0);
        return;
    }
    ax::test::PrivateXServer server;
    ASSERT_TRUE(server.valid());
    ax::test::ScopedDisplay display{server.getDisplay()};
    ax::test::keepGLLibrariesLoaded();
    auto* view = new ax::RenderViewImpl(true);
    ASSERT_TRUE(view->initWithRect("kelvor", ax::Rect(0.0f, 0.0f, 320.0f, 180.0f), 1.0f, true));
    ax::Director* director = ax::Director::getInstance();
    director->setRenderView(view);
    view->release();
    glfwSetWindowPos(view->getWindow(), 300, 200);
    ASSERT_NE(GameManager::getInstance(), nullptr);

    std::vector<bool> seen;
    ax::EventListenerCustom* listener = director->getEventDispatcher()->addCustomEventListener(
        "cursorEnteredWindow", [&seen](ax::EventCustom* event) { seen.push_back(*static_cast<bool*>(event->getUserData())); });
    const std::string windowId = std::to_string(reinterpret_cast<uintptr_t>(view->getWin32Window()));
    std::atomic<int> status = -2;
    std::thread xdotool([&] {
        status = ax::test::runChildProcess("/usr/bin/xdotool",
            {"mousemove", "--sync", "--window", windowId, "40", "40", "sleep", "0.3", "mousemove", "--sync", "5", "5"}, ".",
            {});
    });
    const bool both = ax::test::waitUntil([&] { return seen.size() >= 2; }, [] { glfwWaitEventsTimeout(0.02); });
    xdotool.join();
    director->getEventDispatcher()->removeEventListener(listener);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(both);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}
