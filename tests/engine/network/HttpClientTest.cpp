#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "network/HttpClient.h"
#include "support/HttpServerFixture.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace {

using ax::network::HttpClient;
using ax::network::HttpRequest;
using ax::network::HttpResponse;
using Type = HttpRequest::Type;

// What a callback saw.
struct Outcome {
    bool called = false;
    int code = 0;
    int internal = 0;
    int redirects = 0;
    std::string body;
    int frame = -1;
    bool onMainThread = false;
    Type typeAfter = Type::UNKNOWN;
};

std::string encoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += std::isalnum(c) ? std::string(1, char(c)) : fmt::format("%{:02X}", c);
    return out;
}

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        // A new timer only starts counting on its first frame.
        runFrame();
    }

    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return fmt::format("http://{}:{}{}", host, server.port(), path);
    }

    // Sends a request whose callback fills the returned outcome.
    std::shared_ptr<Outcome> send(const std::string& target, Type type = Type::GET, const std::string& data = "",
        const std::vector<std::string>& headers = {})
    {
        auto outcome = std::make_shared<Outcome>();
        auto* request = new HttpRequest();
        request->setUrl(target);
        request->setRequestType(type);
        request->setRequestData(data.data(), data.size());
        request->setHeaders(headers);
        const std::thread::id mainThread = std::this_thread::get_id();
        request->setResponseCallback([this, outcome, mainThread](HttpClient*, HttpResponse* response) {
            outcome->called = true;
            outcome->code = response->getResponseCode();
            outcome->internal = response->getInternalCode();
            outcome->redirects = response->getRedirectCount();
            outcome->body.assign(response->getResponseData().begin(), response->getResponseData().end());
            outcome->frame = frame;
            outcome->onMainThread = std::this_thread::get_id() == mainThread;
            outcome->typeAfter = response->getHttpRequest()->getRequestType();
        });
        client->send(request);
        request->release();
        return outcome;
    }

    void runFrame()
    {
        ax::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
        ++frame;
    }

    bool runFramesUntil(const std::function<bool()>& done)
    {
        return ax::test::waitUntil(done, [this] { runFrame(); });
    }

    std::shared_ptr<Outcome> fetch(const std::string& target, Type type = Type::GET, const std::string& data = "",
        const std::vector<std::string>& headers = {})
    {
        auto outcome = send(target, type, data, headers);
        EXPECT_TRUE(runFramesUntil([&] { return outcome->called; })) << target;
        return outcome;
    }

    ax::test::HttpServerFixture server;
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>();
    int frame = 0;
};

TEST_F(HttpClientTest, RequestsAreByteExactOnTheWire)
{
    const std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", server.port());
    const std::string defaults = "User-Agent: yasio-http\r\nAccept: */*;q=0.8\r\n";
    const std::string form = "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n";
    struct Case {
        const char* name;
        Type type;
        std::string path;
        std::string data;
        std::vector<std::string> headers;
        std::string expected;
    };
    const Case cases[] = {
        {"unset type is GET, the fragment stays home", Type::UNKNOWN, "/echo?x=1#frag", "", {},
            "GET /echo?x=1 HTTP/1.1\r\n" + host + defaults + "\r\n"},
        {"a space cannot end the target", Type::GET, "/echo?q=a b c", "", {},
            "GET /echo?q=a%20b%20c HTTP/1.1\r\n" + host + defaults + "\r\n"},
        {"POST with a JSON body", Type::POST, "/echo", "{\"name\":\"a\"}", {},
            "POST /echo HTTP/1.1\r\n" + host + defaults + form + "Content-Length: 12\r\n\r\n{\"name\":\"a\"}"},
        {"POST without data", Type::POST, "/echo", "", {},
            "POST /echo HTTP/1.1\r\n" + host + defaults + form + "Content-Length: 0\r\n\r\n"},
        {"DELETE sends no body", Type::DELETE, "/echo", "ignored", {}, "DELETE /echo HTTP/1.1\r\n" + host + defaults + "\r\n"},
        {"own headers replace the defaults", Type::PUT, "/echo", "x",
            {"user-agent: kelvor", "ACCEPT: application/json", "Content-Type: application/json", "X-Extra: 1"},
            "PUT /echo HTTP/1.1\r\n" + host +
                "user-agent: kelvor\r\nACCEPT: application/json\r\nContent-Type: application/json\r\nX-Extra: 1\r\n"
                "Content-Length: 1\r\n\r\nx"},
        {"binary body", Type::PATCH, "/echo", std::string("\0\r\n\xff", 4), {},
            "PATCH /echo HTTP/1.1\r\n" + host + defaults + form + "Content-Length: 4\r\n\r\n" + std::string("\0\r\n\xff", 4)},
    };
    for (const Case& c : cases) {
        auto outcome = fetch(url(c.path), c.type, c.data, c.headers);
        EXPECT_EQ(outcome->code, 200) << c.name;
        EXPECT_EQ(outcome->internal, HttpClient::kInternalCodeCompleted) << c.name;
        EXPECT_EQ(outcome->body, c.expected) << c.name;
        EXPECT_TRUE(outcome->onMainThread) << c.name;
    }
}

TEST_F(HttpClientTest, BodiesFramedEachWayArriveWhole)
{
    struct Case {
        const char* path;
        int code;
        int internal;
        std::string body;
    };
    const Case cases[] = {
        {"/chunked", 200, HttpClient::kInternalCodeCompleted, "Hello, chunked world"},
        {"/eof", 200, 0, "body until the end"},
        {"/continue", 200, HttpClient::kInternalCodeCompleted, "final"},
        {"/repeated", 201, HttpClient::kInternalCodeCompleted, "ok"},
        {"/truncated", -1, HttpClient::kInternalCodeIncomplete, "only ten b"},
        {"/garbage", -1, HPE_INVALID_CONSTANT, ""},
        {"/headers?bytes=70000", -1, HPE_USER, ""},
        {"/announce?bytes=16777217", -1, HPE_USER, ""},
        {"/body?bytes=16777217", -1, HPE_USER, ""},
    };
    for (const Case& c : cases) {
        auto outcome = fetch(url(c.path));
        EXPECT_EQ(outcome->code, c.code) << c.path;
        EXPECT_EQ(outcome->internal, c.internal) << c.path;
        EXPECT_EQ(outcome->body.substr(0, 64), c.body) << c.path;
    }
    auto largest = fetch(url("/body?bytes=16777216"));
    EXPECT_EQ(largest->code, 200);
    EXPECT_EQ(largest->body.size(), 16777216u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedThreeTimesAtMost)
{
    auto chain = [&](int hops) {
        std::string target = url("/echo");
        for (int i = 0; i < hops; ++i)
            target = url("/redirect/302?to=" + encoded(target));
        return target;
    };
    auto three = fetch(chain(3));
    EXPECT_EQ(three->code, 200);
    EXPECT_EQ(three->redirects, 3);
    auto four = fetch(chain(4));
    EXPECT_EQ(four->code, 302);
    EXPECT_EQ(four->redirects, 3);
    EXPECT_EQ(fetch(url("/no-location"))->code, 302);
}

TEST_F(HttpClientTest, ControlCharactersInTheUrlSendNothing)
{
    ax::test::LogCapture capture;
    for (const char* path : {"/echo?q=1\r\nX-Injected: yes", "/echo\n", "/echo?q=\t"}) {
        auto outcome = fetch(url(path));
        EXPECT_EQ(outcome->code, -1) << outcome->body;
        EXPECT_EQ(outcome->internal, 0) << outcome->body;
    }
}

TEST_F(HttpClientTest, RelativeRedirectsResolveAndOtherSchemesAreDeliveredAsReceived)
{
    auto relative = fetch(url("/redirect/302?to=" + encoded("/echo?r=1")));
    EXPECT_EQ(relative->code, 200);
    EXPECT_EQ(relative->redirects, 1);
    EXPECT_TRUE(relative->body.starts_with("GET /echo?r=1 HTTP/1.1\r\n")) << relative->body;
    auto dotted = fetch(url("/redirect/301?to=" + encoded("../echo")));
    EXPECT_TRUE(dotted->body.starts_with("GET /echo HTTP/1.1\r\n")) << dotted->body;

    const std::string port = std::to_string(server.port());
    const std::string targets[] = {"file:///etc/passwd", "ftp://127.0.0.1:" + port + "/echo",
        "gopher://127.0.0.1:" + port + "/echo", "mailto:someone@127.0.0.1"};
    for (const std::string& target : targets) {
        auto outcome = fetch(url("/redirect/302?to=" + encoded(target)));
        EXPECT_EQ(outcome->code, 302) << target;
        EXPECT_EQ(outcome->internal, HttpClient::kInternalCodeCompleted) << target;
        EXPECT_EQ(outcome->redirects, 0) << target;
    }
}

TEST_F(HttpClientTest, PostRedirectedBy302BecomesAGetWithoutBody)
{
    auto outcome = fetch(url("/redirect/302?to=" + encoded(url("/echo", "localhost"))), Type::POST, "secret=1");
    EXPECT_EQ(outcome->code, 200);
    EXPECT_EQ(outcome->typeAfter, Type::GET);
    EXPECT_EQ(outcome->body.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << outcome->body;
    EXPECT_EQ(outcome->body.find("secret"), std::string::npos);
    EXPECT_NE(outcome->body.find(fmt::format("Host: localhost:{}\r\n", server.port())), std::string::npos);

    auto same = fetch(url("/redirect/307?to=" + encoded(url("/echo"))), Type::POST, "secret=1");
    EXPECT_EQ(same->code, 200);
    EXPECT_TRUE(same->body.starts_with("POST /echo HTTP/1.1\r\n"));
    EXPECT_TRUE(same->body.ends_with("\r\n\r\nsecret=1"));

    auto elsewhere = fetch(url("/redirect/307?to=" + encoded(url("/echo", "localhost"))), Type::POST, "secret=1");
    EXPECT_EQ(elsewhere->code, 307);
}

TEST_F(HttpClientTest, FailuresReachTheCallbackWithTheirCodes)
{
    uint16_t closedPort = 0;
    {
        ax::test::HttpServerFixture gone;
        closedPort = gone.port();
    }
    auto refused = fetch(fmt::format("http://127.0.0.1:{}/", closedPort));
    EXPECT_EQ(refused->code, -1);
    EXPECT_NE(refused->internal, 0);

    client->setReadTimeout(std::chrono::milliseconds(200));
    auto silent = fetch(url("/silent"));
    EXPECT_EQ(silent->code, -1);
    EXPECT_EQ(silent->internal, HttpClient::kInternalCodeTimedOut);
}

TEST_F(HttpClientTest, UnparsableUrlIsAnsweredOnALaterFrameWithoutLoggingItsUser)
{
    ax::test::LogCapture capture;
    auto outcome = send("http://player:hunter2@host:70000/");
    EXPECT_FALSE(outcome->called);
    runFrame();
    EXPECT_TRUE(outcome->called);
    EXPECT_EQ(outcome->code, -1);
    EXPECT_EQ(outcome->internal, 0);
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_FALSE(capture.contains("hunter2"));
    EXPECT_FALSE(capture.contains("player"));
}

TEST_F(HttpClientTest, ResponsesFinishedTogetherArriveOnConsecutiveFrames)
{
    auto first = send(url("/echo?n=1"));
    auto second = send(url("/echo?n=2"));
    ASSERT_TRUE(ax::test::waitUntil([&] { return client->getFinishedCount() == 2; }));
    runFrame();
    EXPECT_TRUE(first->called || second->called);
    EXPECT_FALSE(first->called && second->called);
    runFrame();
    EXPECT_TRUE(first->called && second->called);
    EXPECT_EQ(std::abs(first->frame - second->frame), 1);
}

TEST_F(HttpClientTest, RequestBeyondTheChannelsWaitsForTheFirstToEnd)
{
    std::vector<std::shared_ptr<Outcome>> held;
    for (int i = 0; i < HttpClient::kChannelCount; ++i)
        held.push_back(send(url("/hold")));
    ASSERT_EQ(server.ask("held 21"), "21");
    auto waiting = send(url("/echo"));
    for (int i = 0; i < 20; ++i)
        runFrame();
    EXPECT_FALSE(waiting->called);

    ASSERT_EQ(server.ask("release 1"), "ok");
    ASSERT_TRUE(runFramesUntil([&] { return waiting->called; }));
    int releasedCount = 0;
    for (const auto& outcome : held) {
        if (!outcome->called)
            continue;
        ++releasedCount;
        EXPECT_LT(outcome->frame, waiting->frame);
    }
    EXPECT_EQ(releasedCount, 1);
    EXPECT_EQ(waiting->code, 200);
    ASSERT_EQ(server.ask("release 20"), "ok");
}

TEST_F(HttpClientTest, ClientEndedWithExchangesInFlightCallsNobodyBack)
{
    ax::test::LogCapture capture;
    auto inFlight = send(url("/hold"));
    auto queued = send("not a url at all:99999");
    ASSERT_EQ(server.ask("held 1"), "1");
    client.reset();
    runFrame();
    EXPECT_FALSE(inFlight->called);
    EXPECT_FALSE(queued->called);
    ASSERT_EQ(server.ask("release 1"), "ok");
}

TEST_F(HttpClientTest, CookiesSetByResponsesGoWithLaterRequestsAndIntoTheFile)
{
    ax::test::TempDirectory folder;
    client->enableCookies(folder / "cookies.txt");
    EXPECT_EQ(fetch(url("/repeated"))->code, 201);
    auto echo = fetch(url("/echo"));
    EXPECT_NE(echo->body.find("\r\nCookie: session=abc\r\n"), std::string::npos) << echo->body;
    client.reset();
    EXPECT_NE(folder.readFile("cookies.txt").find("127.0.0.1\tTRUE\t/\tFALSE\t9223372036854775807\tsession\tabc\n"),
        std::string::npos);
}

// Certificates come from a test authority that OpenSSL is pointed at instead of the system store.
class HttpsClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(made);
        ASSERT_TRUE(trusted.started());
        ASSERT_TRUE(rogue.started());
        ASSERT_TRUE(plain.started());
        ASSERT_TRUE(expired.started());
        ASSERT_TRUE(future.started());
    }

    std::shared_ptr<Outcome> fetch(const std::string& target)
    {
        auto outcome = std::make_shared<Outcome>();
        auto* request = new HttpRequest();
        request->setUrl(target);
        request->setResponseCallback([outcome](HttpClient*, HttpResponse* response) {
            outcome->called = true;
            outcome->code = response->getResponseCode();
            outcome->internal = response->getInternalCode();
            outcome->body.assign(response->getResponseData().begin(), response->getResponseData().end());
        });
        client->send(request);
        request->release();
        EXPECT_TRUE(ax::test::waitUntil([&] { return outcome->called; },
            [] { ax::Director::getInstance()->getScheduler()->update(0.0f); }));
        return outcome;
    }

    ax::test::TempDirectory folder;
    bool made = ax::test::TestCertificates::make(folder.path());
    ax::test::ScopedEnvironment trustStore{"SSL_CERT_FILE", folder / "ca.pem"};
    ax::test::HttpServerFixture trusted{{folder / "server.pem", folder / "server.key"}};
    ax::test::HttpServerFixture rogue{{folder / "rogue.pem", folder / "rogue.key"}};
    ax::test::HttpServerFixture plain;
    ax::test::HttpServerFixture expired{{folder / "expired.pem", folder / "expired.key"}};
    ax::test::HttpServerFixture future{{folder / "future.pem", folder / "future.key"}};
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>();
};

TEST_F(HttpsClientTest, VerifiedServerAnswersOverTls)
{
    auto outcome = fetch(fmt::format("https://localhost:{}/echo", trusted.port()));
    EXPECT_EQ(outcome->code, 200);
    EXPECT_EQ(outcome->internal, HttpClient::kInternalCodeCompleted);
    EXPECT_TRUE(outcome->body.starts_with(fmt::format("GET /echo HTTP/1.1\r\nHost: localhost:{}\r\n", trusted.port())));
}

TEST_F(HttpsClientTest, WrongHostOrUnknownAuthorityFailsTheConnection)
{
    for (const std::string& target : {fmt::format("https://127.0.0.1:{}/echo", trusted.port()),
             fmt::format("https://localhost:{}/echo", rogue.port())}) {
        auto outcome = fetch(target);
        EXPECT_EQ(outcome->code, -1) << target;
        EXPECT_NE(outcome->internal, 0) << target;
        EXPECT_NE(outcome->internal, HttpClient::kInternalCodeCompleted) << target;
    }
}

TEST_F(HttpsClientTest, ExpiredOrNotYetValidCertificateFailsTheConnection)
{
    for (const ax::test::HttpServerFixture* server : {&expired, &future}) {
        auto outcome = fetch(fmt::format("https://localhost:{}/echo", server->port()));
        EXPECT_EQ(outcome->code, -1) << server->port();
        EXPECT_NE(outcome->internal, 0) << server->port();
        EXPECT_NE(outcome->internal, HttpClient::kInternalCodeCompleted) << server->port();
        EXPECT_TRUE(outcome->body.empty());
    }
}

TEST_F(HttpsClientTest, RedirectFromTlsToPlainTextIsDeliveredAsItIs)
{
    std::string target = fmt::format("http://127.0.0.1:{}/echo", plain.port());
    auto outcome = fetch(fmt::format("https://localhost:{}/redirect/302?to={}", trusted.port(), encoded(target)));
    EXPECT_EQ(outcome->code, 302);
}

}

namespace {

TEST(HttpClientLifetime, DirectorResetEndsTheClientsConnectionsWithoutCallbacks)
{
    ax::test::HttpServerFixture server;
    ASSERT_TRUE(server.started());
    bool called = false;
    auto* request = new HttpRequest();
    request->setUrl(fmt::format("http://127.0.0.1:{}/silent", server.port()));
    request->setResponseCallback([&](HttpClient*, HttpResponse*) { called = true; });
    HttpClient* client = HttpClient::getInstance();
    client->send(request);
    request->release();
    ASSERT_EQ(server.ask("silent 1"), "1");

    ax::Director::getInstance()->reset();
    EXPECT_EQ(server.ask("closed 1"), "1");
    ax::Director::getInstance()->getScheduler()->update(0.0f);
    ax::Director::getInstance()->getScheduler()->update(0.0f);
    EXPECT_FALSE(called);
    HttpClient::destroyInstance();
}

}
