// The real program under the test's display, against the fake gateway and game server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/DataProtection.h"
#include "support/ChildProcess.h"
#include "support/FakeServers.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace {

using kelvor::test::readWholeFile;

const std::string kClient = KELVOR_CLIENT;
const std::string kAssetScript = KELVOR_ASSET_SCRIPT;
const std::string kWriteSettings = KELVOR_SERVERS_DIR "write_settings.py";

// Entries of a settings file as the store reads it: later entries replace earlier ones.
std::map<std::string, std::string> readSettings(const std::string& path)
{
    const std::string data = readWholeFile(path);
    std::map<std::string, std::string> entries;
    if (data.size() < 4)
        return entries;
    size_t at = 4;
    auto text = [&]() {
        uint64_t length = 0;
        for (int shift = 0; at < data.size(); shift += 7) {
            const uint8_t byte = uint8_t(data[at++]);
            length |= uint64_t(byte & 0x7f) << shift;
            if (byte < 0x80)
                break;
        }
        std::string out = data.substr(at, size_t(length));
        at += size_t(length);
        return out;
    };
    const uint32_t count = uint32_t(uint8_t(data[0])) << 24 | uint32_t(uint8_t(data[1])) << 16 |
                           uint32_t(uint8_t(data[2])) << 8 | uint32_t(uint8_t(data[3]));
    for (uint32_t i = 0; i < count && at < data.size(); ++i) {
        std::string key = text();
        entries[key] = text();
    }
    return entries;
}

template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit = ax::test::kHangTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

class ClientEndToEnd : public testing::Test {
protected:
    std::string path(const std::string& name) const { return home / name; }

    std::vector<std::pair<std::string, std::string>> environment() const
    {
        return {{"XDG_DATA_HOME", path("data")}, {"XDG_CONFIG_HOME", path("config")}};
    }

    std::string settingsPath() const { return path("data") + "/kelvor/UserDefault.bin"; }

    int runTool(const std::vector<std::string>& arguments)
    {
        return ax::test::runChildProcess("/usr/bin/python3", arguments, home.path(), {});
    }

    // Presses Enter in the client's window (found by its process, so other clients on the display do not
    // matter) until the title screen's Play has sent the sign-in.
    bool playAsTheStoredUser(int client, const std::string& log)
    {
        const std::string script = "w=$(xdotool search --pid " + std::to_string(client) +
                                   " | head -1); [ -n \"$w\" ] && xdotool windowfocus \"$w\"; sleep 0.2; "
                                   "xdotool key --window \"$w\" Return";
        return waitFor([&] {
            if (readWholeFile(log).find("[HttpFetcher] Sending POST request") != std::string::npos)
                return true;
            ax::test::runChildProcess("/bin/sh", {"-c", script}, home.path(), {});
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return false;
        });
    }

    ax::test::TempDirectory home;
};

TEST_F(ClientEndToEnd, SignsInStoresTheTokenProtectedConnectsAndRunsTheConfiguration)
{
    kelvor::test::FakeServers servers(home.path());
    ASSERT_TRUE(servers.started());
    // The plain token an older client stored; signing in must leave it only in protected form.
    ASSERT_EQ(runTool({kWriteSettings, settingsPath(), "gatewayServer=" + servers.gatewayUrl(),
                  "currentUser.username=player", "currentUser.token=token-of-player"}),
        0);
    const std::string log = path("client.log");
    const std::string build = std::filesystem::path(kClient).parent_path().string();
    int client = ax::test::spawnChildProcess(kClient, {}, build, environment(), log);
    ASSERT_GT(client, 0);
    ASSERT_TRUE(waitFor([&] { return readWholeFile(log).find("[MainMenu] Play menu") != std::string::npos; }));
    EXPECT_NE(readWholeFile(log).find("[GameManager] Gateway server: " + servers.gatewayUrl() + "\n"), std::string::npos);
    EXPECT_TRUE(playAsTheStoredUser(client, log));
    bool entered = waitFor([&] { return readWholeFile(log).find("[GameManager] Entering game") != std::string::npos; });
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    ASSERT_TRUE(entered) << output;

    EXPECT_NE(servers.gatewayLog().find(
                  R"({"method": "POST", "path": "/sessions", "body": "{\"name\":\"player\",\"token\":\"<token>\",\"version\":\"2.11.1\",\"platform\":\"engine\"}"})"),
        std::string::npos)
        << servers.gatewayLog();
    EXPECT_EQ(servers.gameServerLog().substr(0, servers.gameServerLog().find('\n')),
        R"({"id": 1, "payload": ["2.11.1", "player", "<token>", {"initial": true}]})");
    // The fake gateway takes only the right token, so signing in shows that it was sent.
    for (const std::string name : {"gateway.log", "game-server.log"}) {
        EXPECT_EQ(std::filesystem::status(path(name)).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
        EXPECT_EQ(readWholeFile(path(name)).find("token-of-player"), std::string::npos) << name;
    }
    EXPECT_NE(output.find("[GameManager] Authentication status: OK"), std::string::npos);
    EXPECT_NE(output.find("Player's entity ID is 1001"), std::string::npos);
    EXPECT_NE(output.find("[WorldZone] Configured zone Fake Meadow"), std::string::npos);
    EXPECT_EQ(output.find("token-of-player"), std::string::npos) << "the token is never logged";

    auto settings = readSettings(settingsPath());
    EXPECT_EQ(settings["currentUser.username"], "player");
    EXPECT_TRUE(ax::platform::DataProtection::isProtected(settings["currentUser.token"]));
    ax::platform::DataProtection protection(path("config") + "/kelvor/protection.key");
    EXPECT_EQ(protection.unprotect(settings["currentUser.token"]), "token-of-player");
    EXPECT_EQ(readWholeFile(settingsPath()).find("token-of-player"), std::string::npos);
}

TEST_F(ClientEndToEnd, AKickAskingForAReconnectSignsInAgainWithTheStoredTokenAndRejoins)
{
    home.writeFile("kick.json", R"([{"id": 33, "payload": ["Fake Meadow", 333]},
        {"delay": 0.3, "id": 255, "payload": ["Moving you along", true]}, {"close": true}])");
    kelvor::test::FakeServers servers(home.path(), path("kick.json"));
    ASSERT_TRUE(servers.started());
    ASSERT_EQ(runTool({kWriteSettings, settingsPath(), "gatewayServer=" + servers.gatewayUrl(),
                  "currentUser.username=player", "currentUser.token=token-of-player"}),
        0);
    const std::string log = path("client.log");
    const std::string build = std::filesystem::path(kClient).parent_path().string();
    int client = ax::test::spawnChildProcess(kClient, {}, build, environment(), log);
    ASSERT_GT(client, 0);
    ASSERT_TRUE(waitFor([&] { return readWholeFile(log).find("[MainMenu] Play menu") != std::string::npos; }));
    EXPECT_TRUE(playAsTheStoredUser(client, log));
    const std::string hello = R"({"id": 1, "payload": ["2.11.1", "player", "<token>", {"initial": false}]})";
    bool rejoined = waitFor([&] { return servers.gameServerLog().find(hello) != std::string::npos; });
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    ASSERT_TRUE(rejoined) << output;
    EXPECT_NE(output.find("[GameManager] Kick wants reconnect: Moving you along"), std::string::npos);
    const std::string signIn = R"("body": "{\"name\":\"player\",\"token\":\"<token>\",\"version\":\"2.11.1\",\"platform\":\"engine\"}")";
    const std::string requests = servers.gatewayLog();
    const size_t first = requests.find(signIn);
    ASSERT_NE(first, std::string::npos) << requests;
    EXPECT_NE(requests.find(signIn, first + 1), std::string::npos) << "the reconnect signs in with the token";
}

TEST_F(ClientEndToEnd, WithoutTheTitleSheetTheProgramEndsWithCodeOne)
{
    const std::string assets = path("assets");
    ASSERT_EQ(runTool({kAssetScript, assets, "--without", "title.plist"}), 0);
    const std::string log = path("client.log");
    int client = ax::test::spawnChildProcess(kClient, {}, assets, environment(), log);
    ASSERT_GT(client, 0);
    EXPECT_EQ(ax::test::waitChild(client), 1);
    const std::string output = readWholeFile(log);
    size_t loaded = output.find("[AssetManager] Loaded asset guiv2.plist");
    size_t failed = output.find("[AssetManager] Failed to load asset title.plist");
    ASSERT_NE(loaded, std::string::npos) << output;
    ASSERT_NE(failed, std::string::npos) << output;
    EXPECT_LT(loaded, failed);
    EXPECT_NE(output.find("Failed to load base game assets.\nThe application will close."), std::string::npos);
}

}
