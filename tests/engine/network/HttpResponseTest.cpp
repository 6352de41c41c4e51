/*
 * Feeds raw HTTP bytes to a response and checks the parsed result and how redirects change the
 * request. An Exchange sets up the request and response pair; feed passes bytes on and returns the
 * parser's error code, with 0 for success. Once a complete redirect has been fed, followRedirect
 * either points the pair at the next address, ready for another feed, or refuses and leaves the
 * received answer in place. The tables run a fresh Exchange per case so that no parser state
 * carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <llhttp.h>

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/Uri.h"
#include "support/LogCapture.h"

namespace {

using ax::network::HttpRequest;
using ax::network::HttpResponse;

// A request and its response, released together.
struct Exchange {
    // The request exists before this body runs, through its member initialiser, and the response
    // is built on it. A body is set for every type, GET included, so the redirect cases have one
    // that could be passed on. resetForUrl comes last and prepares the response for the first
    // feed.
    explicit Exchange(const std::string& url, HttpRequest::Type type = HttpRequest::Type::GET)
    {
        request->setUrl(url);
        request->setRequestType(type);
        request->setRequestData("body", 4);
        response = new HttpResponse(request);
        response->resetForUrl(url, false);
    }
    // The response was built on the request, so it is released first. An Exchange must not be
    // copied, since the copy would hold the same two pointers and release them again.
    ~Exchange()
    {
        response->release();
        request->release();
    }

    int feed(const std::string& bytes) { return response->feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

    HttpRequest* request = new HttpRequest();
    HttpResponse* response = nullptr;
};

// The zero Content-Length completes the message at the blank line. Without it the body would run
// until the connection closes, and followRedirect would be called on an unfinished answer.
std::string redirect(int code, const std::string& location)
{
    return "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

TEST(HttpResponse, HeadersAreLowerCaseAndRepeatedOnesKeepTheirOrder)
{
    Exchange exchange("http://h/");
    ASSERT_EQ(exchange.feed("HTTP/1.1 201 Created\r\nX-Dup: first\r\nLOCATION: /x\r\nx-dup: second\r\n"
                            "Content-Length: 2\r\n\r\nok"), 0);
    HttpResponse& response = *exchange.response;
    EXPECT_TRUE(response.isFinished());
    EXPECT_EQ(response.getResponseCode(), 201);
    EXPECT_EQ(response.getStatusText(), "Created");
    EXPECT_EQ(std::string(response.getResponseData().begin(), response.getResponseData().end()), "ok");
    ASSERT_NE(response.findHeader("location"), nullptr);
    EXPECT_EQ(*response.findHeader("location"), "/x");
    // Names are stored in lower case, so X-Dup and x-dup fall under one key, and entries with
    // equal keys stay in the order received.
    auto [first, last] = response.getHeaders().equal_range("x-dup");
    ASSERT_EQ(std::distance(first, last), 2);
    EXPECT_EQ(first->second, "first");
    EXPECT_EQ(std::next(first)->second, "second");
}

TEST(HttpResponse, BytesBehindTheMessageAreNotParsed)
{
    Exchange exchange("http://h/");
    // The one-byte body "a" ends the first message. The second status line follows in the same
    // buffer and must neither replace the code 200 nor cause an error.
    EXPECT_EQ(exchange.feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 500 Oops\r\nX: y\r\n\r\n"), 0);
    EXPECT_EQ(exchange.response->getResponseCode(), 200);
    EXPECT_EQ(exchange.response->getStatusText(), "OK");
    EXPECT_EQ(exchange.response->findHeader("x"), nullptr);
}

TEST(HttpResponse, LimitsFailTheMessageWithTheUserError)
{
    // The header value alone is as long as the cap, so the header with its name goes beyond it.
    const std::string bigHeader(HttpResponse::kMaxHeaderBytes, 'h');
    struct Case {
        const char* name;
        std::string bytes;
        int error;
    };
    // 16777217 is one byte over the body cap and is refused from the announcement alone.
    // 18446744073709551615 is the largest 64-bit number, so adding anything to it would wrap
    // around to a small size. The streamed case announces no length, so its excess shows only as
    // bytes are counted. HPE_USER is the llhttp code for an error raised by a callback;
    // HPE_INVALID_CONSTANT comes from the parser itself.
    const Case cases[] = {
        {"headers beyond the cap", "HTTP/1.1 200 OK\r\nX: " + bigHeader + "\r\n\r\n", HPE_USER},
        {"announced body beyond the cap", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n", HPE_USER},
        {"huge announced body", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n", HPE_USER},
        {"streamed body beyond the cap", "HTTP/1.1 200 OK\r\n\r\n" + std::string(HttpResponse::kMaxBodyBytes + 1, 'b'),
            HPE_USER},
        {"announced body at the cap", "HTTP/1.1 200 OK\r\nContent-Length: 16777216\r\n\r\n", 0},
        {"not HTTP", "NOT HTTP AT ALL\r\n\r\n", HPE_INVALID_CONSTANT},
    };
    for (const Case& c : cases) {
        Exchange exchange("http://h/");
        EXPECT_EQ(exchange.feed(c.bytes), c.error) << c.name;
        EXPECT_EQ(exchange.response->hasParseError(), c.error != 0) << c.name;
        // The code stays -1 in the accepted case too, because its announced body has not arrived
        // and the message is unfinished.
        EXPECT_EQ(exchange.response->getResponseCode(), -1) << c.name;
    }
}

TEST(HttpResponse, RedirectRules)
{
    struct Case {
        const char* name;
        std::string url;
        HttpRequest::Type type;
        int code;
        std::string location;
        bool followed;
        HttpRequest::Type typeAfter;
    };
    using T = HttpRequest::Type;
    const Case cases[] = {
        {"302 turns a POST into a GET", "http://h/a", T::POST, 302, "http://other/b", true, T::GET},
        {"303 turns a POST into a GET", "http://h/a", T::POST, 303, "http://other/b", true, T::GET},
        {"307 keeps a POST to the same origin", "http://h/a", T::POST, 307, "http://h/b", true, T::POST},
        {"301 keeps a PUT to the same origin", "https://h/a", T::PUT, 301, "https://h:443/b", true, T::PUT},
        {"a body never goes to another host", "http://h/a", T::POST, 307, "http://other/b", false, T::POST},
        {"nor to another port", "http://h/a", T::PATCH, 301, "http://h:81/b", false, T::PATCH},
        {"nor from TLS to plain text", "https://h/a", T::POST, 307, "http://h/b", false, T::POST},
        {"GET may go to another origin", "http://h/a", T::GET, 301, "https://other/b", true, T::GET},
        {"but never from TLS to plain text", "https://h/a", T::GET, 302, "http://h/b", false, T::GET},
        {"only HTTP is spoken", "http://h/a", T::GET, 302, "ftp://h/b", false, T::GET},
        {"nor a file read", "http://h/a", T::GET, 302, "file:///etc/passwd", false, T::GET},
        {"nor a scheme without authority", "http://h/a", T::GET, 301, "mailto:a@h", false, T::GET},
    };
    for (const Case& c : cases) {
        Exchange exchange(c.url, c.type);
        ASSERT_EQ(exchange.feed(redirect(c.code, c.location)), 0) << c.name;
        // Following resets the response for the next answer, which is why the code reads -1
        // afterwards.
        EXPECT_EQ(exchange.response->followRedirect(), c.followed) << c.name;
        EXPECT_EQ(exchange.request->getRequestType(), c.typeAfter) << c.name;
        EXPECT_EQ(exchange.response->getRedirectCount(), c.followed ? 1 : 0) << c.name;
        // A refused redirect is delivered as it was received.
        EXPECT_EQ(exchange.response->getResponseCode(), c.followed ? -1 : c.code) << c.name;
    }
}

TEST(HttpResponse, RelativeLocationsResolveAgainstTheUrlBeingFetched)
{
    struct Case {
        std::string url;
        std::string location;
        std::string target;
    };
    // "c?r=2" replaces the last segment, so /a/b becomes /a/c. Steps above the root stop there:
    // "../../../x" from /a/b gives /x. "?z" replaces just the query, and "#part" leads back to the
    // same address with its query, without the fragment. "h/b" has no scheme or leading slashes,
    // so it is a path and not a host. A full address keeps its letter case but loses its dot
    // segments.
    const Case cases[] = {
        {"http://h:81/a/b?q=1", "/x", "http://h:81/x"},
        {"http://h/a/b?q=1", "c?r=2", "http://h/a/c?r=2"},
        {"http://h/a/b/c", "../../d/./e", "http://h/d/e"},
        {"http://h/a/b", "../../../x", "http://h/x"},
        {"http://h/a/b?q=1", "?z", "http://h/a/b?z"},
        {"http://h/a/b?q=1", "#part", "http://h/a/b?q=1"},
        {"https://u@h/a", "//other:8443/p", "https://other:8443/p"},
        {"https://h/a", "h/b", "https://h/h/b"},
        {"http://h/a", "HTTPS://Other/x/../y#f", "HTTPS://Other/y"},
    };
    for (const Case& c : cases) {
        // The resolver is checked by itself first, then through a real redirect, where the path
        // and query of the new address are compared.
        EXPECT_EQ(ax::network::Uri::parse(c.url).resolve(c.location), c.target) << c.url << " + " << c.location;
        Exchange exchange(c.url);
        ASSERT_EQ(exchange.feed(redirect(301, c.location)), 0) << c.location;
        EXPECT_TRUE(exchange.response->followRedirect()) << c.location;
        EXPECT_EQ(exchange.response->getUri().getPathEtc(), ax::network::Uri::parse(c.target).getPathEtc()) << c.location;
    }
}

TEST(HttpResponse, InterimAnswersAreSkippedForTheFinalOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> packets;
    };
    const Case cases[] = {
        {"one packet", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 5\r\n\r\nfinal"}},
        {"each answer on its own",
            {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n",
                "HTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 5\r\n\r\nfinal"}},
    };
    for (const Case& c : cases) {
        Exchange exchange("http://h/");
        for (const std::string& packet : c.packets) {
            // This runs before each packet, so it also shows that a 100 or 103 answer leaves the
            // response waiting.
            EXPECT_FALSE(exchange.response->isFinished()) << c.name;
            ASSERT_EQ(exchange.feed(packet), 0) << c.name;
        }
        HttpResponse& response = *exchange.response;
        EXPECT_TRUE(response.isFinished()) << c.name;
        EXPECT_EQ(response.getResponseCode(), 200) << c.name;
        EXPECT_EQ(response.getStatusText(), "OK") << c.name;
        EXPECT_EQ(std::string(response.getResponseData().begin(), response.getResponseData().end()), "final") << c.name;
        // The link header came with the 103 answer and has to be discarded together with it.
        EXPECT_EQ(response.findHeader("link"), nullptr) << c.name;
        EXPECT_NE(response.findHeader("x-final"), nullptr) << c.name;
    }
}

TEST(HttpResponse, RedirectsEndAtTheFourthOrWithoutAUsableLocation)
{
    Exchange chain("http://h/0");
    // Three redirects are followed, to /1, /2 and /3. The fourth is refused: its 302 stays as the
    // result and the address remains /3.
    for (int hop = 1; hop <= 3; ++hop) {
        ASSERT_EQ(chain.feed(redirect(302, "http://h/" + std::to_string(hop))), 0);
        ASSERT_TRUE(chain.response->followRedirect()) << hop;
    }
    ASSERT_EQ(chain.feed(redirect(302, "http://h/4")), 0);
    EXPECT_FALSE(chain.response->followRedirect());
    EXPECT_EQ(chain.response->getResponseCode(), 302);
    EXPECT_EQ(chain.response->getUri().getPath(), "/3");

    Exchange missing("http://h/");
    ASSERT_EQ(missing.feed("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"), 0);
    EXPECT_FALSE(missing.response->followRedirect());

    ax::test::LogCapture capture;
    // A tab would carry on into the request line as it does into the header value.
    for (const char* location : {"http://h:99999/", "/b\tX: y"}) {
        Exchange unparsable("http://h/");
        ASSERT_EQ(unparsable.feed(redirect(301, location)), 0) << location;
        EXPECT_FALSE(unparsable.response->followRedirect()) << location;
        // Unlike a refusal by the redirect rules, which leaves the count at 0, this one is found
        // after the hop was counted and the address replaced. Port 99999 is beyond the highest
        // port, 65535, so the address is invalid, yet the received 301 is still there.
        EXPECT_EQ(unparsable.response->getRedirectCount(), 1) << location;
        EXPECT_FALSE(unparsable.response->getUri().isValid()) << location;
        EXPECT_EQ(unparsable.response->getResponseCode(), 301) << location;
    }
}

}
