/*
 * Checks the HTTP helper functions against a scripted local server: how a reply turns into an
 * error text and a JSON object, what a POST sends, and what reaches the log. A test scripts a
 * path, starts a request with a recording callback, and pumps the scheduler until the callback has
 * run. Bodies are exchanged with the server as hex so that arbitrary bytes fit into its one-line
 * commands.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "network/HttpClient.h"
#include "shell/HttpFetcher.h"
#include "support/HttpServerFixture.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

namespace {

namespace http = kelvor::http;

// The unsigned loop variable matters here: the byte-order mark EF BB BF must become "efbbbf", not
// negative numbers.
std::string hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        out += fmt::format("{:02x}", c);
    return out;
}

// What one callback received, copied into plain values so that a test can look at it after the
// callback has returned.
struct Reply {
    bool called = false;
    std::string error;
    std::string name;
    bool isObject = false;
    size_t members = 0;
};

class HttpFetcherTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()); }
    // Runs before the server member is destroyed, so the client is gone first.
    void TearDown() override { ax::network::HttpClient::destroyInstance(); }

    std::string url(const std::string& path) const { return fmt::format("http://127.0.0.1:{}{}", server.port(), path); }

    void script(const std::string& path, int status, const std::string& body)
    {
        ASSERT_EQ(server.ask(fmt::format("reply {} {} {}", path, status, hex(body))), "ok");
    }

    http::JsonCallback recorder(std::shared_ptr<Reply> reply)
    {
        // The callback holds its own share of the record, so one that arrives after a failed wait
        // still writes to live memory.
        return [reply](const std::string& error, const rapidjson::Document& document) {
            reply->called = true;
            reply->error = error;
            reply->isObject = document.IsObject();
            if (reply->isObject) {
                reply->members = document.MemberCount();
                auto name = document.FindMember("name");
                // A missing or non-string name leaves the field empty, since GetString may be
                // called only on a string value.
                if (name != document.MemberEnd() && name->value.IsString())
                    reply->name = name->value.GetString();
            }
        };
    }

    bool wait(const Reply& reply)
    {
        // The scheduler is advanced by hand while waiting, because no game loop runs in the test.
        return ax::test::waitUntil([&] { return reply.called; },
                                   [] { ax::Director::getInstance()->getScheduler()->update(1.0f / 60.0f); });
    }

    ax::test::HttpServerFixture server;
};

TEST_F(HttpFetcherTest, RepliesBecomeAnErrorTextAndAnObject)
{
    struct Case {
        const char* label;
        int status;
        std::string body;
        std::string error;
        std::string name;
    };
    // A parser that called itself for each bracket would need 200000 nested calls and could
    // exhaust the stack, so these bodies check that deep input ends in an ordinary result.
    const std::string deep(200000, '[');
    const std::string closed(200000, ']');
    // An empty body counts as an empty object, and a byte-order mark is skipped. A failing status
    // wins over the body, so "hidden" is not shown. Depth alone is no error: the nested array
    // fails as a root that isn't an object, but passes as a member of one.
    const Case cases[] = {
        {"object", 200, R"({"name":"ann"})", "", "ann"},
        {"empty body", 200, "", "", ""},
        {"byte-order mark", 200, "\xEF\xBB\xBF{\"name\":\"bom\"}", "", "bom"},
        {"array root", 200, "[]", "Oops - received an invalid response", ""},
        {"not JSON", 200, "{name", "Oops - received an invalid response", ""},
        {"server error", 500, R"({"error":"hidden"})", "Oops - a server error occured (500)", ""},
        {"error text", 200, R"({"error":"Wrong password"})", "Wrong password", ""},
        {"error of another kind", 200, R"({"error":5})", "Oops - an error occured", ""},
        {"deeply nested array", 200, deep + closed, "Oops - received an invalid response", ""},
        {"deeply nested unclosed array", 200, deep, "Oops - received an invalid response", ""},
        {"deep nesting in an object", 200, R"({"name":"deep","posts":)" + deep + closed + "}", "", "deep"},
    };
    for (const auto& c : cases) {
        // The loop variable is a reference into the array, so the subtraction gives the row's
        // index and each row its own path, from /case0 to /case10.
        std::string path = fmt::format("/case{}", &c - cases);
        script(path, c.status, c.body);
        auto reply = std::make_shared<Reply>();
        http::get(url(path), recorder(reply));
        ASSERT_TRUE(wait(*reply)) << c.label;
        EXPECT_EQ(reply->error, c.error) << c.label;
        EXPECT_EQ(reply->name, c.name) << c.label;
        // Only successful replies are required to deliver an object; what comes along with an
        // error is left open.
        if (c.error.empty()) {
            EXPECT_TRUE(reply->isObject) << c.label;
        }
    }
}

TEST_F(HttpFetcherTest, UnreachableOrInvalidAddressCannotConnect)
{
    // One address can't be parsed and the other is well formed but expected to refuse the
    // connection. Both must still reach the callback, with the same text.
    for (std::string address : {std::string("not a url"), std::string("http://127.0.0.1:1/none")}) {
        auto reply = std::make_shared<Reply>();
        http::get(address, recorder(reply));
        ASSERT_TRUE(wait(*reply)) << address;
        EXPECT_EQ(reply->error, "Couldn't connect to the server.") << address;
    }
}

TEST_F(HttpFetcherTest, PostJsonSendsOneCompactLineInMemberOrder)
{
    script("/sessions", 200, "{}");
    rapidjson::Document document;
    // A new document is null, and members can be added only to an object.
    document.SetObject();
    auto& allocator = document.GetAllocator();
    // The order of these calls is the order expected in the body, and the quotes in the password
    // must arrive escaped.
    document.AddMember("name", "zed", allocator);
    document.AddMember("password", "p \"q\"", allocator);
    document.AddMember("version", "2.11.1", allocator);
    auto reply = std::make_shared<Reply>();
    ax::test::LogCapture log;
    http::postJson(url("/sessions"), document, recorder(reply));
    ASSERT_TRUE(wait(*reply));
    EXPECT_EQ(reply->error, "");
    EXPECT_EQ(server.ask("last"),
              "POST /sessions " + hex(R"({"name":"zed","password":"p \"q\"","version":"2.11.1"})"));
    EXPECT_TRUE(log.contains("[HttpFetcher] Sending POST request: " + url("/sessions")));
}

TEST_F(HttpFetcherTest, LogLinesShowNoUserInformationOrQuery)
{
    script("/news", 200, "{}");
    const std::string authority = fmt::format("127.0.0.1:{}", server.port());
    auto reply = std::make_shared<Reply>();
    ax::test::LogCapture log;
    // The address carries a user name with password, a query and a fragment, so each part that
    // must stay out of the log is present.
    http::get("http://player:hunter2@" + authority + "/news?token=s3cret#frag", recorder(reply));
    // No callback is given here, so the test waits for the GET alone and checks this request by
    // its log line.
    http::post("http://" + authority + "/sessions?key=s3cret", "{}", 2, nullptr);
    ASSERT_TRUE(wait(*reply));
    // The newline in the expected text shows that the line ends right after the path, with nothing
    // left of the query or fragment.
    EXPECT_TRUE(log.contains("[HttpFetcher] Sending GET request: http://" + authority + "/news\n"));
    EXPECT_TRUE(log.contains("[HttpFetcher] Sending POST request: http://" + authority + "/sessions\n"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_FALSE(log.contains("frag"));
}

}
