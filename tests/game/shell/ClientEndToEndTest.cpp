// The real program under the test's display, against the fake gateway and game server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "platform/linux/DataProtection.h"
#include "support/ChildProcess.h"
#include "support/FakeServers.h"
#include "support/GameFixture.h"
#include "support/PrivateXServer.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace {

using kelvor::test::readWholeFile;

const std::string kClient = KELVOR_CLIENT;
const std::string kAssetScript = KELVOR_ASSET_SCRIPT;
// The macro is joined to the name by literal concatenation, so it must be a string literal that
// ends with a slash.
const std::string kWriteSettings = KELVOR_SERVERS_DIR "write_settings.py";

// Entries of a settings file as the store reads it: later entries replace earlier ones.
std::map<std::string, std::string> readSettings(const std::string& path)
{
    const std::string data = readWholeFile(path);
    std::map<std::string, std::string> entries;
    if (data.size() < 4)
        return entries;
    // The first four bytes hold the entry count; the entries start right after them.
    size_t at = 4;
    auto text = [&]() {
        uint64_t length = 0;
        // A length is stored seven bits to a byte, lowest bits first, and a byte below 0x80 is the
        // last. The bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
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
    // The count is big-endian: the bytes 0, 0, 1, 2 give 258. Each char goes through uint8_t
    // first, since a negative char would otherwise spread its sign into the higher bits.
    const uint32_t count = uint32_t(uint8_t(data[0])) << 24 | uint32_t(uint8_t(data[1])) << 16 |
                           uint32_t(uint8_t(data[2])) << 8 | uint32_t(uint8_t(data[3]));
    for (uint32_t i = 0; i < count && at < data.size(); ++i) {
        // The key is read in a statement of its own because an assignment evaluates its right side
        // first: entries[text()] = text() would take the value for the key.
        std::string key = text();
        entries[key] = text();
    }
    return entries;
}

// Polls done about every 100 ms until it holds or the limit has passed. done is called at least
// once, and it may have side effects: several tests click or take a new screenshot in it.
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

// Window points of the title screen's play menu at the window's own size of 1536 x 864, from the placeholder
// fonts' line heights: each big item takes a line of "menu.fnt", each small one half a line of "console+hd.fnt".
constexpr int kMenuX = 1240;
// What stands first depends on the stored settings: Play when a user is stored, registration when
// there is none.
constexpr int kFirstItemY = 528;
constexpr int kLogInY = 598;
constexpr int kForgotPasswordWithoutUserY = 728;
// The music switch is 22 points from the right edge and 22 from the top, since 1536 - 1514 = 22.
constexpr int kMusicX = 1514;
constexpr int kMusicY = 22;

// The client runs on an X server of the test's own, so that the pointer and keyboard that xdotool drives
// meet no other test's window.
class ClientEndToEnd : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // display.
    void SetUp() override { ASSERT_TRUE(server.valid()); }

    std::string path(const std::string& name) const { return home / name; }

    std::vector<std::pair<std::string, std::string>> environment() const
    {
        // Both XDG folders lie in the temporary home, so the settings and the protection key
        // belong to this test alone. The null driver lets OpenAL Soft run without a sound device.
        return {{"XDG_DATA_HOME", path("data")}, {"XDG_CONFIG_HOME", path("config")}, {"DISPLAY", server.getDisplay()},
                {"ALSOFT_DRIVERS", "null"}};
    }

    // The client from its build folder, with the test's environment and its output in log.
    int startClient(const std::string& log)
    {
        const std::string build = std::filesystem::path(kClient).parent_path().string();
        // Returns the process id, which the tests require to be above 0 before they use it.
        return ax::test::spawnChildProcess(kClient, {}, build, environment(), log);
    }

    // Runs xdotool commands against the client's window (found by its process).
    int xdotool(int client, const std::string& commands)
    {
        // search --sync blocks until the process has a window, and head keeps the first one found.
        // The commands then refer to it as "$w". With no window the test in brackets fails, so the
        // script ends with a nonzero status and the commands don't run.
        const std::string script = "w=$(xdotool search --sync --pid " + std::to_string(client) +
                                   " | head -1); [ -n \"$w\" ] && " + commands;
        return ax::test::runChildProcess("/bin/sh", {"-c", script}, home.path(), {{"DISPLAY", server.getDisplay()}});
    }

    int clickAt(int client, int x, int y)
    {
        // The point is relative to the window, wherever it stands on the display. --sync lets the
        // pointer arrive before the button is pressed.
        return xdotool(client, "xdotool mousemove --sync --window \"$w\" " + std::to_string(x) + " " +
                                   std::to_string(y) + " click 1");
    }

    bool screenshot(int client, const std::string& file)
    {
        // The file name stands in single quotes within the shell script, so it must not contain
        // one itself.
        return xdotool(client, "import -window \"$w\" '" + file + "'") == 0;
    }

    int typeText(int client, const std::string& text)
    {
        // The text is single-quoted for the shell, so it can't hold a single quote. Return is sent
        // only if the typing succeeded.
        return xdotool(client, "xdotool type --delay 60 '" + text + "' && xdotool key Return");
    }

    // Waits for the title screen, then clicks a play-menu item until the log shows what it leads to.
    bool clickUntil(int client, const std::string& log, int x, int y, const std::string& expected)
    {
        if (!waitFor([&] { return readWholeFile(log).find("[MainMenu] Play menu") != std::string::npos; }))
            return false;
        // The log is read before each click, so clicking stops as soon as the expected line is
        // there, and a line that is already present means no click at all. Clicks are repeated
        // because one may come before the menu can take it; the second of sleep gives each click
        // time to show its effect.
        return waitFor([&] {
            if (readWholeFile(log).find(expected) != std::string::npos)
                return true;
            clickAt(client, x, y);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return false;
        });
    }

    std::string settingsPath() const { return path("data") + "/kelvor/UserDefault.bin"; }

    int runTool(const std::vector<std::string>& arguments)
    {
        return ax::test::runChildProcess("/usr/bin/python3", arguments, home.path(), {});
    }

    // Settings naming the fake gateway, with "player" and a plain stored token.
    int storeThePlayerFor(const kelvor::test::FakeServers& servers)
    {
        // The gateway's address is known only once the servers run, so this comes after they have
        // started and before the client does.
        return runTool({kWriteSettings, settingsPath(), "gatewayServer=" + servers.gatewayUrl(),
            "currentUser.username=player", "currentUser.token=token-of-player"});
    }

    // Clicks the title screen's Play until it has sent the sign-in.
    bool playAsTheStoredUser(int client, const std::string& log)
    {
        // The POST line marks only that the request went out; whether the gateway accepted it is
        // left to the waits that follow.
        return clickUntil(client, log, kMenuX, kFirstItemY, "[HttpFetcher] Sending POST request");
    }

    // Members are destroyed in reverse order, so the folder goes first and the display last. A
    // FakeServers object is local to its test body and is gone before both.
    ax::test::PrivateXServer server;
    ax::test::TempDirectory home;
};

TEST_F(ClientEndToEnd, SignsInStoresTheTokenProtectedConnectsAndRunsTheConfiguration)
{
    kelvor::test::FakeServers servers(home.path());
    ASSERT_TRUE(servers.started());
    // The plain token an older client stored; signing in must leave it only in protected form.
    ASSERT_EQ(storeThePlayerFor(servers), 0);
    const std::string log = path("client.log");
    int client = startClient(log);
    ASSERT_GT(client, 0);
    ASSERT_TRUE(waitFor([&] { return readWholeFile(log).find("[MainMenu] Play menu") != std::string::npos; }));
    EXPECT_NE(readWholeFile(log).find("[GameManager] Gateway server: " + servers.gatewayUrl() + "\n"), std::string::npos);
    EXPECT_TRUE(playAsTheStoredUser(client, log));
    // The outcome is kept in a bool and asserted only after killChild, so that a wait that runs
    // out doesn't end the test with the client still running.
    bool entered = waitFor([&] { return readWholeFile(log).find("[GameManager] Entering game") != std::string::npos; });
    // The zone asks for the chunks in view once it runs.
    bool requested = waitFor([&] { return servers.gameServerLog().find(R"({"id": 16, "payload": [[)") != std::string::npos; });
    ax::test::killChild(client);
    // Read after the client has been killed, so the checks below all look at one log that no
    // longer grows.
    const std::string output = readWholeFile(log);
    ASSERT_TRUE(entered) << output;
    EXPECT_TRUE(requested) << servers.gameServerLog();

    // The log line is JSON whose body is itself JSON text, so the inner quotes carry backslashes,
    // which the raw string keeps as they are. The fake gateway writes <token> in place of the
    // token it received.
    EXPECT_NE(servers.gatewayLog().find(
                  R"({"method": "POST", "path": "/sessions", "body": "{\"name\":\"player\",\"token\":\"<token>\",\"version\":\"2.11.1\",\"platform\":\"engine\"}"})"),
        std::string::npos)
        << servers.gatewayLog();
    // Only the first line is compared, so this message must be the very first thing the client
    // sends to the game server. "initial" is true here and false after a reconnect.
    EXPECT_EQ(servers.gameServerLog().substr(0, servers.gameServerLog().find('\n')),
        R"({"id": 1, "payload": ["2.11.1", "player", "<token>", {"initial": true}]})");
    // The fake gateway takes only the right token, so signing in shows that it was sent.
    for (const std::string name : {"gateway.log", "game-server.log"}) {
        EXPECT_EQ(std::filesystem::status(path(name)).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
        // The logs must not hold the token anywhere, not just in the messages compared above.
        EXPECT_EQ(readWholeFile(path(name)).find("token-of-player"), std::string::npos) << name;
    }
    EXPECT_NE(output.find("[GameManager] Authentication status: OK"), std::string::npos);
    EXPECT_NE(output.find("Player's entity ID is 1001"), std::string::npos);
    // The fixture's items and the door's two change items.
    const size_t items = kelvor::test::loadGameFixture().at("items").asValueMap().size() + 2;
    EXPECT_NE(output.find("[GameConfig] Configured " + std::to_string(items) + " items in "), std::string::npos)
        << output;
    EXPECT_NE(output.find("[WorldZone] Configured zone Fake Meadow"), std::string::npos);
    EXPECT_EQ(output.find("token-of-player"), std::string::npos) << "the token is never logged";

    auto settings = readSettings(settingsPath());
    EXPECT_EQ(settings["currentUser.username"], "player");
    // The entry must be in protected form, and the key file in the config folder must turn it back
    // into the very token that was stored. Either check alone would pass for a token that was
    // protected but spoiled, or for one that was kept apart from its key.
    EXPECT_TRUE(ax::platform::DataProtection::isProtected(settings["currentUser.token"]));
    ax::platform::DataProtection protection(path("config") + "/kelvor/protection.key");
    EXPECT_EQ(protection.unprotect(settings["currentUser.token"]), "token-of-player");
    // Searching the raw file also finds a plain copy under another key, or in an earlier entry
    // that readSettings would have replaced.
    EXPECT_EQ(readWholeFile(settingsPath()).find("token-of-player"), std::string::npos);
}

TEST_F(ClientEndToEnd, AKickAskingForAReconnectSignsInAgainWithTheStoredTokenAndRejoins)
{
    // The session sends one message, then after 0.3 seconds a kick with a reason and true, and
    // then closes the connection. The file is written before the servers are given its path.
    home.writeFile("kick.json", R"([{"id": 33, "payload": ["Fake Meadow", 333]},
        {"delay": 0.3, "id": 255, "payload": ["Moving you along", true]}, {"close": true}])");
    kelvor::test::FakeServers servers(home.path(), path("kick.json"));
    ASSERT_TRUE(servers.started());
    ASSERT_EQ(storeThePlayerFor(servers), 0);
    const std::string log = path("client.log");
    int client = startClient(log);
    ASSERT_GT(client, 0);
    ASSERT_TRUE(waitFor([&] { return readWholeFile(log).find("[MainMenu] Play menu") != std::string::npos; }));
    EXPECT_TRUE(playAsTheStoredUser(client, log));
    // With "initial" false this message can't be mistaken for the one from the first sign-in, so
    // finding it shows that the client came back.
    const std::string hello = R"({"id": 1, "payload": ["2.11.1", "player", "<token>", {"initial": false}]})";
    bool rejoined = waitFor([&] { return servers.gameServerLog().find(hello) != std::string::npos; });
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    ASSERT_TRUE(rejoined) << output;
    EXPECT_NE(output.find("[GameManager] Kick wants reconnect: Moving you along"), std::string::npos);
    const std::string signIn = R"("body": "{\"name\":\"player\",\"token\":\"<token>\",\"version\":\"2.11.1\",\"platform\":\"engine\"}")";
    const std::string requests = servers.gatewayLog();
    // The second search starts one character after the first match, so it needs another request
    // with the same body. Both sign-ins are identical in the log, and only their number tells the
    // reconnect apart.
    const size_t first = requests.find(signIn);
    ASSERT_NE(first, std::string::npos) << requests;
    EXPECT_NE(requests.find(signIn, first + 1), std::string::npos) << "the reconnect signs in with the token";
}

TEST_F(ClientEndToEnd, EveryServerCommandOfTheScenarioIsTakenAndTheDialogDeclined)
{
    kelvor::test::FakeServers servers(home.path(), KELVOR_SERVERS_DIR "scenarios/every-command.json");
    ASSERT_TRUE(servers.started());
    ASSERT_EQ(storeThePlayerFor(servers), 0);
    const std::string log = path("client.log");
    int client = startClient(log);
    ASSERT_GT(client, 0);
    EXPECT_TRUE(playAsTheStoredUser(client, log));
    // The test sends no input after Play, so this "cancel" comes from the client without anyone
    // pressing a button.
    const std::string reply = R"({"id": 45, "payload": [3, ["cancel"]]})";
    bool declined = waitFor([&] { return servers.gameServerLog().find(reply) != std::string::npos; });
    bool kicked = waitFor([&] { return readWholeFile(log).find("Leaving the game server after a kick") != std::string::npos; });
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    EXPECT_TRUE(declined) << servers.gameServerLog();
    EXPECT_TRUE(kicked) << output;
    // That these lines are absent means something only if the scenario was really worked through,
    // which the two waits above establish.
    EXPECT_EQ(output.find("Command error in"), std::string::npos) << output;
    EXPECT_EQ(output.find("arriving early"), std::string::npos) << output;
}

TEST_F(ClientEndToEnd, TheClientTakesEveryHostileFrameAndKeepsItsEntityBounds)
{
    // An empty scenario path leaves the choice to the session name "frames", which makes the game
    // server send the hostile frames.
    kelvor::test::FakeServers servers(home.path(), "", "frames");
    ASSERT_TRUE(servers.started());
    ASSERT_EQ(storeThePlayerFor(servers), 0);
    const std::string log = path("client.log");
    int client = startClient(log);
    ASSERT_GT(client, 0);
    EXPECT_TRUE(playAsTheStoredUser(client, log));
    const bool allSent = waitFor([&] {
        return servers.gameServerLog().find("hostile frame sent: untracked players piling up") != std::string::npos;
    });
    // A loaded machine's sanitized client may be many frames behind the server: wait for what the
    // floods make it say, then give the last frames a moment before asking whether it still runs.
    auto said = [&](const char* line) { return readWholeFile(log).find(line) != std::string::npos; };
    // Both bounds must have been reached: a message of 1000 entries is cut to 512, and the zone
    // stops at 1024 entities. Without these lines a client that had not yet got to the floods
    // would pass as well.
    const bool bounded = waitFor([&] {
        return said("1000 entries in one message; the first 512 are taken") && said("The zone keeps at most 1024 entities");
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int exitStatus = 0;
    // With WNOHANG waitpid doesn't block: it returns 0 while the child still runs and its process
    // id once it has ended. It has to be asked before killChild, which ends the client in either
    // case.
    const bool running = ::waitpid(client, &exitStatus, WNOHANG) == 0;
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    EXPECT_TRUE(allSent) << output;
    EXPECT_TRUE(running) << output;
    EXPECT_TRUE(bounded) << output;
}

TEST_F(ClientEndToEnd, WithoutTheTitleSheetTheProgramEndsWithCodeOne)
{
    const std::string assets = path("assets");
    // The script builds an asset folder that lacks just this sheet, and the client below is
    // started there instead of in its build folder, so it finds that set.
    ASSERT_EQ(runTool({kAssetScript, assets, "--without", "title.plist"}), 0);
    const std::string log = path("client.log");
    int client = ax::test::spawnChildProcess(kClient, {}, assets, environment(), log);
    ASSERT_GT(client, 0);
    // No kill is needed here: the program must end by itself, and its exit code is what the test
    // is about.
    EXPECT_EQ(ax::test::waitChild(client), 1);
    const std::string output = readWholeFile(log);
    size_t loaded = output.find("[AssetManager] Loaded asset guiv2.plist");
    size_t failed = output.find("[AssetManager] Failed to load asset title.plist");
    // Both positions are asserted before they are compared, since npos is the largest size_t and
    // would make the order meaningless.
    ASSERT_NE(loaded, std::string::npos) << output;
    ASSERT_NE(failed, std::string::npos) << output;
    EXPECT_LT(loaded, failed);
    EXPECT_NE(output.find("Failed to load base game assets.\nThe application will close."), std::string::npos);
}

}

namespace {

// The end of a sign-in body as the gateway log shows it, with the inner quotes escaped. It follows
// directly on the name and password, so a match also shows that no other field stands between
// them.
constexpr const char* kSignInTail = R"(,\"version\":\"2.11.1\",\"platform\":\"engine\"}")";

TEST_F(ClientEndToEnd, TheLoginFormPostsWhatIsTypedAndShowsTheGatewayErrorUnderTheRebuiltForm)
{
    kelvor::test::FakeServers servers(home.path());
    ASSERT_TRUE(servers.started());
    ASSERT_EQ(runTool({kWriteSettings, settingsPath(), "gatewayServer=" + servers.gatewayUrl()}), 0);
    const std::string log = path("client.log");
    int client = startClient(log);
    ASSERT_GT(client, 0);
    // The settings name only the gateway, so the client starts with no stored user and its play
    // menu offers the login.
    ASSERT_TRUE(clickUntil(client, log, kMenuX, kLogInY, "[MainMenu] Showing the login form"));
    // Return in the name moves to the password; Return there submits.
    EXPECT_EQ(typeText(client, "player"), 0);
    EXPECT_EQ(typeText(client, "wrong"), 0);
    const bool refused = waitFor([&] { return readWholeFile(log).find("[MainMenu] Invalid name or password") != std::string::npos; });
    // Both fields are typed again into the rebuilt form. Anything left over from the first attempt
    // would show up in the second request body, which is checked below.
    EXPECT_EQ(typeText(client, "player"), 0);
    EXPECT_EQ(typeText(client, "secret"), 0);
    const bool entered = waitFor([&] { return readWholeFile(log).find("[GameManager] Entering game") != std::string::npos; });
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    ASSERT_TRUE(refused) << output;
    ASSERT_TRUE(entered) << output;
    const size_t error = output.find("[MainMenu] Invalid name or password");
    const size_t first = output.find("[MainMenu] Showing the login form");
    // If the form were not shown a second time, again would be npos, and the comparison below
    // would fail as it should.
    const size_t again = output.find("[MainMenu] Showing the login form", first + 1);
    EXPECT_LT(again, error) << "the error comes with the form built again";
    const std::string requests = servers.gatewayLog();
    EXPECT_NE(requests.find(std::string(R"("body": "{\"name\":\"player\",\"password\":\"wrong\")") + kSignInTail),
              std::string::npos)
        << requests;
    EXPECT_NE(requests.find(std::string(R"("body": "{\"name\":\"player\",\"password\":\"secret\")") + kSignInTail),
              std::string::npos)
        << requests;
    // Only the name that the gateway accepted in the end is looked up; the refused attempt used
    // the same one.
    EXPECT_EQ(readSettings(settingsPath())["currentUser.username"], "player");
}

TEST_F(ClientEndToEnd, APasswordResetAndARegistrationGoRoundTheGateway)
{
    kelvor::test::FakeServers servers(home.path());
    ASSERT_TRUE(servers.started());
    ASSERT_EQ(runTool({kWriteSettings, settingsPath(), "gatewayServer=" + servers.gatewayUrl()}), 0);
    const std::string log = path("client.log");
    int client = startClient(log);
    ASSERT_GT(client, 0);
    ASSERT_TRUE(clickUntil(client, log, kMenuX, kForgotPasswordWithoutUserY, "[MainMenu] Showing the forgot-password form"));
    // The form has a single field, so Return submits it at once.
    EXPECT_EQ(typeText(client, "player@example.invalid"), 0);
    const bool asked = waitFor([&] { return readWholeFile(log).find("[MainMenu] Showing the reset-password form") != std::string::npos; });
    // The reset form takes the token first and the new password second. The token appears as
    // <token> in the request looked for below, while the password is logged as typed.
    EXPECT_EQ(typeText(client, "reset-player@example.invalid"), 0);
    EXPECT_EQ(typeText(client, "fresh"), 0);
    const std::string reset = R"({"method": "POST", "path": "/passwords/reset", "body": "{\"email\":\"player@example.invalid\",\"token\":\"<token>\",\"password\":\"fresh\"}"})";
    const bool wasReset = waitFor([&] { return servers.gatewayLog().find(reset) != std::string::npos; });
    const size_t menus = readWholeFile(log).rfind("[MainMenu] Play menu");
    // The play menu's line has been in the log since the start, so clickUntil begins clicking at
    // once, and its repeated clicks cover the time until the menu is back. The && skips another
    // full wait when the reset never reached the gateway.
    const bool registering = wasReset && clickUntil(client, log, kMenuX, kFirstItemY, "[MainMenu] Showing the registration form");
    // Registration needs just a name: this one Return leads to the game.
    EXPECT_EQ(typeText(client, "newbie"), 0);
    const bool entered = waitFor([&] { return readWholeFile(log).find("[GameManager] Entering game") != std::string::npos; });
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    ASSERT_TRUE(asked) << output;
    ASSERT_TRUE(wasReset) << servers.gatewayLog();
    EXPECT_NE(menus, std::string::npos) << "a finished reset returns to the play menu";
    ASSERT_TRUE(registering) << output;
    ASSERT_TRUE(entered) << output;
    const std::string requests = servers.gatewayLog();
    EXPECT_NE(requests.find(R"({"method": "POST", "path": "/passwords/request", "body": "{\"email\":\"player@example.invalid\"}"})"),
              std::string::npos)
        << requests;
    // The pattern ends after the name, so whatever follows it in the body is left unchecked.
    EXPECT_NE(requests.find(R"("path": "/players", "body": "{\"name\":\"newbie\")"), std::string::npos) << requests;
    EXPECT_EQ(readSettings(settingsPath())["currentUser.username"], "newbie");
}

// What ImageMagick says of a region of a screenshot, in its -format language; "" when it fails.
std::string describeRegion(const std::string& shot, int x, int y, int width, int height, const std::string& format)
{
    // The child process gives back only its exit status, so the answer goes through a file next to
    // the screenshot.
    const std::string out = shot + ".info";
    // A region at x 1300, y 850 that is 200 wide and 1 high becomes "-crop 200x1+1300+850".
    // +repage then drops the offset that the crop leaves behind. The format stands in single
    // quotes, so it can't contain one.
    const std::string command = "convert '" + shot + "' -crop " + std::to_string(width) + "x" + std::to_string(height) +
                                "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage -format '" + format +
                                "' info: > '" + out + "'";
    if (ax::test::runChildProcess("/bin/sh", {"-c", command}, ".", {}) != 0)
        return "";
    return readWholeFile(out);
}

size_t coloursIn(const std::string& shot, int x, int y, int width, int height)
{
    // %k is the number of unique colours. When the conversion fails the text is empty and atoi
    // gives 0, which no caller's lower bound accepts.
    return size_t(std::atoi(describeRegion(shot, x, y, width, height, "%k").c_str()));
}

// Number of colours in a one-pixel-high strip of a screenshot.
size_t coloursInRow(const std::string& shot, int x, int y, int width)
{
    return coloursIn(shot, x, y, width, 1);
}

// The RGB bytes of a row segment of a screenshot.
std::string rowPixels(const std::string& shot, int x, int y, int width)
{
    const std::string out = shot + ".row";
    // The rgb: output is bare samples without a header, three bytes for each pixel, so a strip 200
    // wide gives 600 bytes.
    const std::string command = "convert '" + shot + "' -crop " + std::to_string(width) + "x1+" + std::to_string(x) +
                                "+" + std::to_string(y) + " +repage -depth 8 rgb:'" + out + "'";
    if (ax::test::runChildProcess("/bin/sh", {"-c", command}, ".", {}) != 0)
        return {};
    return readWholeFile(out);
}

// The title's cave backdrop tiles across the window by its lattice images, so where nothing is drawn over it
// a row repeats one lattice width to the right.
bool onlyBackdrop(const std::string& shot, int x, int y, int width, int period)
{
    // For x 40 and width 200 this compares the pixels 40 to 239 with those one period further
    // right. The second strip must itself be free of other drawing. A failed conversion gives an
    // empty row, which counts as not being backdrop, since two empty rows would be equal.
    const std::string here = rowPixels(shot, x, y, width);
    return !here.empty() && here == rowPixels(shot, x + period, y, width);
}

// Text is light; the backdrop's lattice is grey and half see-through over a dark gradient, so it stays dim.
bool hasLightPixel(const std::string& shot, int x, int y, int width)
{
    const std::string row = rowPixels(shot, x, y, width);
    // The three channels must add up to 600, a mean of 200 out of 255: a grey of 200 counts, a
    // grey of 128 gives 384 and doesn't. The uint8_t casts matter where char is signed, as a byte
    // of 200 would otherwise read as -56.
    for (size_t at = 0; at + 2 < row.size(); at += 3)
        if (int(uint8_t(row[at])) + int(uint8_t(row[at + 1])) + int(uint8_t(row[at + 2])) >= 600)
            return true;
    return false;
}

int imageWidth(const std::string& image)
{
    const std::string out = image + ".width";
    const std::string command = "identify -format %w '" + image + "' > '" + out + "'";
    // A width of 0 makes onlyBackdrop compare a strip with itself, so it holds, and a missing
    // image can't make the logo or the news seem to show.
    if (ax::test::runChildProcess("/bin/sh", {"-c", command}, ".", {}) != 0)
        return 0;
    return std::atoi(readWholeFile(out).c_str());
}

// One lattice width of the title's backdrop, in points.
int backdropPeriod()
{
    // Measured from the image the client itself loads, so the comparison follows the asset if its
    // size changes.
    return imageWidth(std::filesystem::path(kClient).parent_path().string() + "/Content/cavern-lattice-v2.png");
}

// The mean of each channel over the whole window, from 0 to 1.
struct MeanColour {
    // Real means lie between 0 and 1, so -1 marks a colour that was not read and is far from any
    // real one at the small tolerance used here.
    double red = -1.0;
    double green = -1.0;
    double blue = -1.0;

    double brightness() const { return (red + green + blue) / 3.0; }
    bool near(const MeanColour& other, double tolerance) const
    {
        // Each channel must be close by itself; a mean over the three would let a shift from red
        // to blue go unnoticed. With a tolerance of 0.06, 0.30 and 0.35 are near, 0.30 and 0.37
        // are not.
        return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance &&
               std::abs(blue - other.blue) <= tolerance;
    }
};

MeanColour meanColour(const std::string& shot)
{
    MeanColour mean;
    const std::string text = describeRegion(shot, 0, 0, 1536, 864, "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]");
    // After a partial read mean would hold a mix of real and unset channels, so a fresh value is
    // returned instead.
    if (std::sscanf(text.c_str(), "%lf %lf %lf", &mean.red, &mean.green, &mean.blue) != 3)
        return {};
    return mean;
}

bool logoShows(const std::string& shot)
{
    // The strip runs from x 40 to 239 at y 100, where the logo stands in the wide layout. Callers
    // look at it only after screenshot has succeeded.
    return !onlyBackdrop(shot, 40, 100, 200, backdropPeriod());
}

bool newsShows(const std::string& shot)
{
    // A shorter strip, x 80 to 139 at y 307, below the logo.
    return !onlyBackdrop(shot, 80, 307, 60, backdropPeriod());
}

bool logoAndNewsShow(const std::string& shot)
{
    return logoShows(shot) && newsShows(shot);
}

TEST_F(ClientEndToEnd, TheTitleScreenShowsVersionLogoAndNewsWhenWideAndTheMusicSwitchIsStored)
{
    kelvor::test::FakeServers servers(home.path());
    ASSERT_TRUE(servers.started());
    ASSERT_EQ(runTool({kWriteSettings, settingsPath(), "gatewayServer=" + servers.gatewayUrl()}), 0);
    const std::string log = path("client.log");
    int client = startClient(log);
    ASSERT_GT(client, 0);
    ASSERT_TRUE(waitFor([&] { return readWholeFile(log).find("[MainMenu] Play menu") != std::string::npos; }));
    // The logo's letters fade in and the news arrives: shots are taken until the logo and the news show.
    const std::string wide = path("wide.png");
    // Each round takes the shot anew, so wide.png ends up as the very picture that passed, and the
    // checks further down use it.
    const bool wideShown = waitFor([&] { return screenshot(client, wide) && logoAndNewsShow(wide); });
    EXPECT_EQ(clickAt(client, kMusicX, kMusicY), 0);
    // The settings written above have no such entry, so its mere presence shows that the click was
    // stored. Its value is checked after the client has ended.
    const bool stored = waitFor([&] { return readSettings(settingsPath()).count("musicEnabled") != 0; });
    EXPECT_EQ(xdotool(client, "xdotool windowsize --sync \"$w\" 1000 864"), 0);
    // Until the version label stands at the new right edge, the shot is not of the new layout.
    const std::string narrow = path("narrow.png");
    // The strip from x 800 to 989 lies at the right end of the window, now 1000 wide. All the
    // conditions must hold in the same shot, so one taken halfway through the new layout is not
    // accepted.
    const bool narrowShown = waitFor([&] {
        return screenshot(client, narrow) && coloursInRow(narrow, 800, 850, 190) > 1 && !logoShows(narrow) &&
               !hasLightPixel(narrow, 80, 307, 60);
    });
    ax::test::killChild(client);
    const std::string output = readWholeFile(log);
    ASSERT_TRUE(stored) << output;
    EXPECT_EQ(readSettings(settingsPath())["musicEnabled"], "false");

    EXPECT_TRUE(wideShown) << "the logo shows top left and the news under it";
    EXPECT_GT(coloursInRow(wide, 1300, 850, 200), 1u) << "the version label sits bottom right";
    // At the same height as the version label, the left side must show nothing but backdrop.
    EXPECT_TRUE(onlyBackdrop(wide, 100, 850, 220, backdropPeriod()));
    EXPECT_TRUE(narrowShown) << "a narrow window hides the logo and the news";
}

// Each hostile server ends the attempt to play; the client must come back to its title screen, drawn, with
// the reason in the play menu. The configuration followed by silence keeps the overlay up until the client
// gives up, which shows the overlay's snapshot of the menu as well.
TEST_F(ClientEndToEnd, EveryHostileSessionEndsAtTheDrawnTitleScreenWithTheReason)
{
    // session and hostileGateway choose which fake server misbehaves and how, reason is the text
    // the play menu must show, and overlay marks the case that stays connecting long enough for
    // the overlay to be photographed.
    struct Case {
        const char* label;
        const char* session;
        bool hostileGateway;
        const char* reason;
        bool overlay;
    } cases[] = {
        {"kick-loop", "kick-loop", false, "The game server did not let you into the zone.", false},
        {"drop-before-entry", "drop-before-entry", false, "The connection to the game server was lost.", false},
        {"silence", "silence", false, "The game server did not respond.", true},
        {"nested-gateway", "", true, "Oops - received an invalid response", false},
    };
    for (const Case& c : cases) {
        // Each case has a folder of its own for its servers, so the game server log counted below
        // holds one session only. The client's settings are shared and are written again for each
        // new gateway.
        std::filesystem::create_directories(path(c.label));
        kelvor::test::FakeServers servers(path(c.label), "", c.session, c.hostileGateway);
        ASSERT_TRUE(servers.started()) << c.label;
        ASSERT_EQ(storeThePlayerFor(servers), 0);
        // A log for each case keeps the lines of an earlier client from satisfying the waits of
        // this one.
        const std::string log = path(std::string(c.label) + ".log");
        int client = startClient(log);
        ASSERT_GT(client, 0);
        const std::string title = path(std::string(c.label) + "-title.png");
        // A hostile gateway sends no news.
        const bool titleShown = waitFor([&] {
            return screenshot(client, title) && logoShows(title) && (c.hostileGateway || newsShows(title));
        });
        // Taken before Play is clicked, this is the measure for both the darkened overlay and the
        // title screen that must come back.
        const MeanColour titleColour = meanColour(title);
        const bool signedIn = playAsTheStoredUser(client, log);
        bool overlayShown = false;
        const std::string overlay = path(std::string(c.label) + "-overlay.png");
        if (c.overlay) {
            // The overlay's tint darkens the snapshot as it fades in.
            waitFor([&] { return readWholeFile(log).find("Player's entity ID is") != std::string::npos; });
            // A title with a mean brightness of 0.20 needs a shot below 0.16, so a small change on
            // the title screen is not taken for the overlay.
            overlayShown = waitFor([&] {
                return screenshot(client, overlay) && meanColour(overlay).brightness() < 0.8 * titleColour.brightness();
            });
        }
        const bool reasonShown = waitFor([&] { return readWholeFile(log).find("[MainMenu] " + std::string(c.reason)) != std::string::npos; });
        const std::string back = path(std::string(c.label) + "-back.png");
        // The reason in the log doesn't yet prove that anything is drawn, so the picture must
        // match the first title screen as well and show the version label. Shots are repeated
        // because the screen may still be changing. Without a reason the && saves a second long
        // wait.
        const bool titleAgain = reasonShown && waitFor([&] {
            return screenshot(client, back) && meanColour(back).near(titleColour, 0.06) &&
                   coloursInRow(back, 1300, 850, 200) > 1;
        });
        ax::test::killChild(client);
        const std::string output = readWholeFile(log);
        ASSERT_TRUE(titleShown) << c.label;
        ASSERT_TRUE(signedIn) << c.label << output;
        EXPECT_TRUE(reasonShown) << c.label << output;
        EXPECT_TRUE(titleAgain) << c.label << ": the title screen is drawn, not a zone never entered";
        // The client's log also holds what the sanitizers report, so a fault that didn't stop the
        // client still fails the case.
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << c.label << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << c.label << output;
        const std::string frames = servers.gameServerLog();
        size_t hellos = 0;
        // Counts the first messages of all connections; starting one character after each match
        // keeps the same one from being found again. Six is the most allowed: one sign-in and five
        // tries at the zone change.
        for (size_t at = frames.find(R"({"id": 1, )"); at != std::string::npos; at = frames.find(R"({"id": 1, )", at + 1))
            ++hellos;
        EXPECT_LE(hellos, 6u) << c.label << ": a first sign-in and at most five for the zone change";
        if (!c.overlay)
            continue;
        // Asserted before the quarters are looked at, since otherwise the last shot may show
        // something other than the overlay. The corners 0 or 768 and 0 or 432 with regions of 768
        // x 432 cover the whole 1536 x 864 window, and a plain black quarter would have far fewer
        // than 17 colours.
        ASSERT_TRUE(overlayShown) << c.label;
        // The snapshot fills the window: every quarter shows the menu, none is left black.
        for (int x : {0, 768})
            for (int y : {0, 432})
                EXPECT_GT(coloursIn(overlay, x, y, 768, 432), 16u) << "the quarter at " << x << ", " << y;
    }
}

}
