#include <gtest/gtest.h>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "network/HttpClient.h"
#include "platform/UserDefault.h"
#include "platform/linux/DataProtection.h"
#include "shell/GameManager.h"
#include "shell/GatewayListener.h"
#include "support/HttpServerFixture.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace {

using kelvor::GameManager;

// Two lowercase digits per byte, so "{}" becomes "7b7d" and an empty string stays empty.
std::string hex(const std::string& bytes)
{
    std::string out;
    // The unsigned type keeps bytes from 0x80 up in the range 0 to 255. A signed char would format
    // as a negative number and break the two-digit form.
    for (unsigned char c : bytes)
        out += fmt::format("{:02x}", c);
    return out;
}

// Turns listener calls into lines of text kept in call order, so comparing the whole list also
// catches an extra or repeated call.
struct RecordingMenu : kelvor::GatewayListener {
    void showError(const std::string& text) override { events.push_back("error " + text); }
    void showResetPasswordMenu() override { events.push_back("reset menu"); }
    void showPlayMenu() override { events.push_back("play menu"); }
    void showNews(const std::vector<kelvor::NewsPost>& posts) override
    {
        std::string line = "news";
        // The bars keep an empty field visible: a post with title U, no content and date E reads
        // "[U||E]". With no posts the line is just "news".
        for (const auto& post : posts)
            line += " [" + post.title + "|" + post.content + "|" + post.publishedAt + "]";
        events.push_back(line);
    }
    std::vector<std::string> events;
};

rapidjson::Document parsed(const char* json)
{
    rapidjson::Document document;
    document.Parse(json);
    return document;
}

// Everything the settings store wrote, as one text.
std::string storedBytes(const std::string& folder)
{
    std::string all;
    // Files come in no fixed order, so the joined text is good for searching but not for
    // comparing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        all += contents.str();
    }
    return all;
}

// The manager is a singleton that TearDown does not destroy, so it can outlive a test, while the
// menu, server and folder belong to one test.
class GatewayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        // The environment has to change before the old store is dropped, so that the store created
        // next is made under the new folders.
        setenv("XDG_DATA_HOME", (home / "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "/config").c_str(), 1);
        ax::UserDefault::destroyInstance();
        // A manager made here asks for the news at start-up: at an address that fails at once, so the one
        // answer the menu sees is the one asked for below.
        ax::UserDefault::getInstance()->setStringForKey("gatewayServer", "not a gateway");
        // An empty posts list is enough, because it still produces one "news" event for the wait
        // below.
        ASSERT_EQ(server.ask("reply /gw/clients 200 " + hex(R"({"posts":[]})")), "ok");
        manager = GameManager::getInstance();
        manager->setGatewayListener(&menu);
        // From here on the manager's requests go to the scripted server. The address is set after
        // the manager exists, so a start-up request can't use it.
        ax::UserDefault::getInstance()->setStringForKey("gatewayServer", gatewayUrl());
        manager->fetchClientInfo();
        ASSERT_TRUE(waitFor([&] { return !menu.events.empty(); }));
        // The waits in the tests end as soon as this list is not empty, so the start-up event must
        // not be left in it.
        menu.events.clear();
    }

    void TearDown() override
    {
        // The menu is a member of the fixture and dies with it, so the manager must let go of the
        // pointer first.
        manager->setGatewayListener(nullptr);
        // Fixture members are destroyed after TearDown, so the client goes away while the server
        // still exists.
        ax::network::HttpClient::destroyInstance();
        ax::UserDefault::destroyInstance();
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

    std::string gatewayUrl() const { return fmt::format("http://127.0.0.1:{}/gw", server.port()); }

    void script(const std::string& path, int status, const std::string& body)
    {
        // A failed ASSERT returns from this helper alone; the calling test goes on and is still
        // reported as failed.
        ASSERT_EQ(server.ask(fmt::format("reply {} {} {}", path, status, hex(body))), "ok");
    }

    template <typename Done>
    bool waitFor(Done done)
    {
        // The test runs no game loop, so the wait itself advances the scheduler, by a sixtieth of
        // a second per step.
        return ax::test::waitUntil(done, [] { ax::Director::getInstance()->getScheduler()->update(1.0f / 60.0f); });
    }

    // These two read the settings store directly, not through the manager, so the token comes back
    // in its stored, protected form.
    std::string storedName() { return std::string(ax::UserDefault::getInstance()->getStringForKey("currentUser.username")); }
    std::string storedToken() { return std::string(ax::UserDefault::getInstance()->getStringForKey("currentUser.token")); }

    // Waits until the sign-in was answered: a log line on success, a menu event on failure.
    bool answered(ax::test::LogCapture& log)
    {
        // True means that an answer came, not that it was a success. The capture must exist before
        // the request starts, and the event list must be empty, or the wait misses the log line or
        // ends too early.
        return waitFor([&] { return !menu.events.empty() || log.contains("[GameManager] Authentication status: OK"); });
    }

    ax::test::TempDirectory home;
    ax::test::HttpServerFixture server;
    RecordingMenu menu;
    GameManager* manager = nullptr;
};

TEST_F(GatewayTest, SignInSendsOneLineInOrderAndStoresTheTokenProtected)
{
    // The reply spells the name "Ann" while the requests send "ann" or "newbie", so the stored
    // name can only have come from the server.
    const std::string reply = R"({"server":"127.0.0.1:1","name":"Ann","auth_token":"tok-secret-123"})";
    script("/gw/sessions", 200, reply);
    script("/gw/players", 200, reply);
    struct Case {
        const char* label;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"password", [&] { manager->login("ann", "p\"w d"); },
         R"(POST /gw/sessions {"name":"ann","password":"p\"w d","version":"2.11.1","platform":"engine"})"},
        {"token", [&] { manager->loginWithToken("ann", "t0k"); },
         R"(POST /gw/sessions {"name":"ann","token":"t0k","version":"2.11.1","platform":"engine"})"},
        {"registration", [&] { manager->registerPlayer("newbie"); },
         R"(POST /gw/players {"name":"newbie","current_client_version":"2.11.1","platform":"engine"})"},
    };
    for (const auto& c : cases) {
        ax::test::LogCapture log;
        c.call();
        ASSERT_TRUE(answered(log)) << c.label;
        // The text after the check is built only on failure, when the list has an event, so
        // front() is never called on an empty list.
        EXPECT_TRUE(menu.events.empty()) << c.label << ": " << menu.events.front();
        std::string expected = c.expected;
        // The search starts at index 5, just past "POST ", and so finds the space after the path.
        // For "POST /gw/sessions {" that space is at 17 and the body starts at 18. Spaces inside
        // the JSON come later and don't matter.
        size_t body = expected.find(' ', 5) + 1;
        EXPECT_EQ(server.ask("last"), expected.substr(0, body) + hex(expected.substr(body))) << c.label;
        EXPECT_TRUE(log.contains("[GameManager] Authentication status: OK")) << c.label;
        EXPECT_FALSE(log.contains("tok-secret-123")) << c.label;
        EXPECT_EQ(storedName(), "Ann") << c.label;
        EXPECT_TRUE(ax::platform::DataProtection::isProtected(storedToken())) << c.label;
        // A separate protection object must be able to read the token back, so decryption can't
        // depend on state held inside the manager.
        EXPECT_EQ(ax::platform::DataProtection().unprotect(storedToken()), "tok-secret-123") << c.label;
    }
    // Values still held in memory would escape the search of the files, so they are written out
    // first.
    ax::UserDefault::getInstance()->flush();
    EXPECT_EQ(storedBytes(home.path()).find("tok-secret-123"), std::string::npos);
    kelvor::User user = manager->getCurrentUser();
    EXPECT_EQ(user.userName, "Ann");
    EXPECT_EQ(user.token, "tok-secret-123");
    // A new capture is needed because an earlier success line would end the wait before the
    // resumed session was answered.
    ax::test::LogCapture log;
    manager->resumeSession();
    ASSERT_TRUE(answered(log));
    // Resuming sends the stored name and the decrypted token in the same form as a token sign-in.
    EXPECT_EQ(server.ask("last"), "POST /gw/sessions " + hex(R"({"name":"Ann","token":"tok-secret-123","version":"2.11.1","platform":"engine"})"));
    manager->logout();
    EXPECT_EQ(manager->getCurrentUser().token, "");
    EXPECT_EQ(storedName(), "");
    EXPECT_EQ(storedToken(), "");
}

TEST_F(GatewayTest, ALegacyPlainTokenLeavesTheFileWhenReplaced)
{
    ax::UserDefault::getInstance()->setStringForKey("currentUser.token", "legacy-plain-token");
    ax::UserDefault::getInstance()->flush();
    // Proves that the plain token really is on disk; otherwise its absence later would mean
    // nothing.
    ASSERT_NE(storedBytes(home.path()).find("legacy-plain-token"), std::string::npos);
    // An IPv6 host is accepted when it stands in brackets, which separate its colons from the one
    // before the port.
    script("/gw/sessions", 200, R"({"server":"[::1]:5000","name":"Ann","auth_token":"fresh"})");
    ax::test::LogCapture log;
    manager->loginWithToken("Ann", "legacy-plain-token");
    ASSERT_TRUE(answered(log));
    // The test does not flush here, so the new value must already have replaced the old one on
    // disk when the success is logged.
    EXPECT_EQ(storedBytes(home.path()).find("legacy-plain-token"), std::string::npos);
    EXPECT_EQ(ax::platform::DataProtection().unprotect(storedToken()), "fresh");

    // A protected token that no longer decrypts (another key) gives no identity rather than garbage.
    ax::UserDefault::getInstance()->setStringForKey("currentUser.token", "dp1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    // The name is withheld along with the token, although "Ann" was stored by the sign-in above.
    EXPECT_EQ(manager->getCurrentUser().userName, "");
    EXPECT_EQ(manager->getCurrentUser().token, "");
}

TEST_F(GatewayTest, BadSignInRepliesShowAnErrorAndStoreNothing)
{
    // The rows break one thing at a time: an empty body, a missing server, a wrong type for each
    // of the three fields, ports 0 and 70000 outside 1 to 65535, and an IPv6 host without
    // brackets. The last two carry the server's own error text and a failing status.
    struct Case {
        int status;
        std::string body;
        std::string shown;
    } cases[] = {
        {200, "", "Oops - received an invalid response"},
        {200, R"({"name":"Ann","auth_token":"t"})", "Oops - received an invalid response"},
        {200, R"({"server":5000,"name":"Ann","auth_token":"t"})", "Oops - received an invalid response"},
        {200, R"({"server":"127.0.0.1:1","name":["Ann"],"auth_token":"t"})", "Oops - received an invalid response"},
        {200, R"({"server":"127.0.0.1:1","name":"Ann","auth_token":7})", "Oops - received an invalid response"},
        {200, R"({"server":"127.0.0.1:0","name":"Ann","auth_token":"t"})", "Oops - received an invalid response"},
        {200, R"({"server":"127.0.0.1:70000","name":"Ann","auth_token":"t"})", "Oops - received an invalid response"},
        {200, R"({"server":"::1:5000","name":"Ann","auth_token":"t"})", "Oops - received an invalid response"},
        {200, R"({"error":"Wrong password"})", "Wrong password"},
        {503, "", "Oops - a server error occured (503)"},
    };
    for (const auto& c : cases) {
        script("/gw/sessions", c.status, c.body);
        menu.events.clear();
        ax::test::LogCapture log;
        // The manager may still hold an address from an earlier sign-in, so the check is that it
        // stays unchanged, not that it is empty.
        const std::string hostBefore = manager->getServerHost();
        const uint16_t portBefore = manager->getServerPort();
        manager->login("ann", "pw");
        ASSERT_TRUE(answered(log)) << c.body;
        // Comparing the whole list requires exactly one error and no other menu call.
        EXPECT_EQ(menu.events, std::vector<std::string>{"error " + c.shown}) << c.body;
        EXPECT_EQ(manager->getServerHost(), hostBefore) << c.body;
        EXPECT_EQ(manager->getServerPort(), portBefore) << c.body;
        EXPECT_EQ(storedName(), "") << c.body;
        EXPECT_EQ(storedToken(), "") << c.body;
    }
}

TEST_F(GatewayTest, PasswordFormsPostTheirFieldsAndOpenTheNextMenu)
{
    script("/gw/passwords/request", 200, "{}");
    manager->sendForgotPasswordRequest("a@b.c");
    ASSERT_TRUE(waitFor([&] { return !menu.events.empty(); }));
    EXPECT_EQ(menu.events, std::vector<std::string>{"reset menu"});
    EXPECT_EQ(server.ask("last"), "POST /gw/passwords/request " + hex(R"({"email":"a@b.c"})"));

    // Without this the next wait would end at once on the old event.
    menu.events.clear();
    script("/gw/passwords/reset", 200, "{}");
    manager->sendResetPasswordRequest("a@b.c", "123", "new pw");
    ASSERT_TRUE(waitFor([&] { return !menu.events.empty(); }));
    EXPECT_EQ(menu.events, std::vector<std::string>{"play menu"});
    EXPECT_EQ(server.ask("last"),
              "POST /gw/passwords/reset " + hex(R"({"email":"a@b.c","token":"123","password":"new pw"})"));

    menu.events.clear();
    // Scripting the same path again replaces its earlier reply. An error text in a 200 reply must
    // show the error and not open the play menu.
    script("/gw/passwords/reset", 200, R"({"error":"Bad token"})");
    manager->sendResetPasswordRequest("a@b.c", "999", "x");
    ASSERT_TRUE(waitFor([&] { return !menu.events.empty(); }));
    EXPECT_EQ(menu.events, std::vector<std::string>{"error Bad token"});
}

TEST_F(GatewayTest, NewsIsShownOnlyWhenEveryPostHasItsThreeStrings)
{
    // An empty expected list means that the menu isn't called at all. An empty posts array still
    // shows news and empty content is allowed, but a number as content or a post that isn't an
    // object holds the news back.
    struct Case {
        const char* reply;
        std::vector<std::string> shown;
    } cases[] = {
        {R"({"posts":[{"title":"T","content":"C","published_at":"D"},{"title":"U","content":"","published_at":"E"}]})",
         {"news [T|C|D] [U||E]"}},
        {R"({"posts":[]})", {"news"}},
        {R"({})", {}},
        {R"({"posts":{"title":"T"}})", {}},
        {R"({"posts":[{"title":"T","content":5,"published_at":"D"}]})", {}},
        {R"({"posts":["T"]})", {}},
    };
    for (const auto& c : cases) {
        menu.events.clear();
        // The handler is called directly and reports before it returns, so no wait is needed. An
        // empty first argument means that the fetch succeeded.
        manager->handleClientData("", parsed(c.reply));
        EXPECT_EQ(menu.events, c.shown) << c.reply;
    }
    ax::test::LogCapture log;
    manager->handleClientData("Couldn't connect to the server.", parsed("{}"));
    EXPECT_TRUE(log.contains("[GameManager] Couldn't fetch client data: Couldn't connect to the server."));
}

TEST_F(GatewayTest, OnlyAReleaseTagOtherThanOurVersionFlagsAnUpdate)
{
    // The checks below expect the flag to stay down, so they prove something only if it starts
    // that way.
    ASSERT_FALSE(manager->isUpdateAvailable());
    // A leading "v" makes no difference to the comparison, and a tag that is missing or not a
    // string is ignored.
    for (const char* same : {R"({"tag_name":"v0.4.1"})", R"({"tag_name":"0.4.1"})", R"({"tag_name":5})", "{}"}) {
        manager->handleReleaseInfo("", parsed(same));
        EXPECT_FALSE(manager->isUpdateAvailable()) << same;
    }
    ax::test::LogCapture log;
    manager->handleReleaseInfo("Oops - a server error occured (404)", parsed("{}"));
    EXPECT_TRUE(log.contains("[GameManager] Couldn't fetch release info: Oops - a server error occured (404)"));
    EXPECT_FALSE(manager->isUpdateAvailable());
    // The suffix alone makes the tag differ. A release candidate would normally rank before 0.4.1,
    // so this shows that being different is enough, without being newer.
    manager->handleReleaseInfo("", parsed(R"({"tag_name":"v0.4.1-rc"})"));
    EXPECT_TRUE(log.contains("[GameManager] Fetched latest release: v0.4.1-rc"));
    EXPECT_TRUE(manager->isUpdateAvailable());
}

}
