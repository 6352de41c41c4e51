#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "network/Uri.h"
#include "support/LogCapture.h"

namespace {

using ax::network::Uri;

TEST(Uri, SplitsUrlsIntoTheirParts)
{
    struct Case {
        std::string text;
        std::string scheme, host, hostName, authority, path, query, fragment, pathEtc;
        uint16_t port;
        bool secure, customPort;
    };
    const Case cases[] = {
        {"http://example.com", "http", "example.com", "example.com", "example.com", "/", "", "", "/", 80, false, false},
        {"HTTPS://Example.COM/a/b?x=1&y=2#top", "https", "Example.COM", "Example.COM", "Example.COM", "/a/b", "x=1&y=2",
            "top", "/a/b?x=1&y=2#top", 443, true, false},
        {"http://127.0.0.1:5001/sessions", "http", "127.0.0.1", "127.0.0.1", "127.0.0.1:5001", "/sessions", "", "",
            "/sessions", 5001, false, true},
        {"https://[::1]:8443/p", "https", "[::1]", "::1", "[::1]:8443", "/p", "", "", "/p", 8443, true, true},
        {"http://[fe80::1]/", "http", "[fe80::1]", "fe80::1", "[fe80::1]", "/", "", "", "/", 80, false, false},
        {"http://user:pass@host:81/", "http", "host", "host", "user:pass@host:81", "/", "", "", "/", 81, false, true},
        {"http://user@host/", "http", "host", "host", "user@host", "/", "", "", "/", 80, false, false},
        {"wss://host/socket", "wss", "host", "host", "host", "/socket", "", "", "/socket", 443, true, false},
        {"ftp://host/file", "ftp", "host", "host", "host", "/file", "", "", "/file", 21, false, false},
        {"gopher://host/", "gopher", "host", "host", "host", "/", "", "", "/", 0, false, false},
        {"http://host:0/", "http", "host", "host", "host", "/", "", "", "/", 80, false, false},
        {"http://host:65535/", "http", "host", "host", "host:65535", "/", "", "", "/", 65535, false, true},
        {"http://host/p#frag?not-query", "http", "host", "host", "host", "/p", "", "frag?not-query",
            "/p#frag?not-query", 80, false, false},
        // Without "://" there is no scheme: not secure, and only a given port is a custom one.
        {"localhost:5001/path", "", "localhost", "localhost", "localhost:5001", "/path", "", "", "/path", 5001, false,
            true},
        {"localhost", "", "localhost", "localhost", "localhost", "/", "", "", "/", 0, false, false},
    };
    ax::test::LogCapture capture;
    for (const Case& c : cases) {
        Uri uri = Uri::parse(c.text);
        ASSERT_TRUE(uri.isValid()) << c.text;
        EXPECT_EQ(uri.getScheme(), c.scheme) << c.text;
        EXPECT_EQ(uri.getHost(), c.host) << c.text;
        EXPECT_EQ(uri.getHostName(), c.hostName) << c.text;
        EXPECT_EQ(uri.getAuthority(), c.authority) << c.text;
        EXPECT_EQ(uri.getPath(), c.path) << c.text;
        EXPECT_EQ(uri.getQuery(), c.query) << c.text;
        EXPECT_EQ(uri.getFragment(), c.fragment) << c.text;
        EXPECT_EQ(uri.getPathEtc(), c.pathEtc) << c.text;
        EXPECT_EQ(uri.getPort(), c.port) << c.text;
        EXPECT_EQ(uri.isSecure(), c.secure) << c.text;
        EXPECT_EQ(uri.isCustomPort(), c.customPort) << c.text;
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Uri, RefusedTextsLeaveAClearedUriAndOneLine)
{
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"", "Empty URI is invalid!\n"},
        {"http://host:65536/", "Invalid URI authority: host:65536\n"},
        {"http://host:99999999999999999999/", "Invalid URI authority: host:99999999999999999999\n"},
        {"http://ho[st/", "Invalid URI authority: ho[st\n"},
        {"http://user:secret@ho[st/", "Invalid URI authority: ***@ho[st\n"},
        {"1http://host/", "Invalid URI: 1http://host/\n"},
        {"http://" + std::string(Uri::kMaxLength, 'a'), "Invalid URI: http://aaaa"},
        // Control characters would reach the request line; the line shows no query, where secrets travel.
        {"http://h/a?q=1\r\nX-Injected: yes&secret", "Invalid URI: http://h/a\n"},
        {"http://h/?token=secret\n", "Invalid URI: http://h/\n"},
        {"http://h/a\tb", "Invalid URI: http://h/a"},
        {std::string("http://h/\0", 10), "Invalid URI: http://h/"},
        {"http://h/\x7f#secret", "Invalid URI: http://h/"},
    };
    for (const Case& c : cases) {
        ax::test::LogCapture capture;
        Uri uri = Uri::parse(c.text);
        EXPECT_FALSE(uri.isValid()) << c.text.substr(0, 40);
        EXPECT_TRUE(uri.getHost().empty());
        EXPECT_EQ(uri.getPort(), 0);
        ASSERT_EQ(capture.lines().size(), 1u) << c.text.substr(0, 40);
        EXPECT_EQ(capture.lines()[0].level, ax::LogLevel::Error);
        EXPECT_EQ(capture.lines()[0].text.substr(0, c.line.size()), c.line);
        EXPECT_EQ(capture.lines()[0].text.find("secret"), std::string::npos);
    }
}

TEST(Uri, LongestAcceptedTextParsesOnAWorkerThread)
{
    // Redirect targets are parsed on the client's service thread; the longest one must fit its stack.
    std::string text = "http://host/" + std::string(Uri::kMaxLength - 12, 'p');
    bool valid = false;
    std::thread worker([&] { valid = Uri::parse(text).isValid(); });
    worker.join();
    EXPECT_TRUE(valid);
}

TEST(Uri, MovingTransfersEveryFieldAndClearsTheSource)
{
    Uri source = Uri::parse("https://host:444/p?q");
    Uri target = std::move(source);
    EXPECT_TRUE(target.isValid());
    EXPECT_EQ(target.getPathEtc(), "/p?q");
    EXPECT_EQ(target.getPort(), 444);
    EXPECT_FALSE(source.isValid());
    EXPECT_FALSE(source.isSecure());
    EXPECT_EQ(source.getPort(), 0);
}

}
