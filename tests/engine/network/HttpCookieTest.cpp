/*
 * Gives a cookie jar Set-Cookie headers, cookie file text and request addresses, then checks what
 * it stores, sends and writes. A header goes in through takeSetCookie with the address it came
 * from; getCookies shows the stored records and getCookieText the text for a later request.
 * Storing and sending are separate gates, so a record can sit in the jar and still be held back.
 * The file cases use a temporary folder and compare the written text or the records read from it.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "network/HttpCookie.h"
#include "network/Uri.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

namespace {

using ax::network::CookieInfo;
using ax::network::HttpCookie;
using ax::network::Uri;

// The expiry of a cookie without a usable date. In a cookie file it is the number
// 9223372036854775807, so such a cookie keeps this value when written and read back.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

TEST(HttpCookie, SetCookieValuesBecomeRecords)
{
    struct Case {
        const char* header;
        const char* url;
        CookieInfo expected;
    };
    // The value ends at a second equals sign, so a=b=c stores b. A date that cannot be parsed
    // leaves kNever instead of refusing the cookie. Secure counts by its presence, so SECURE=no
    // still sets it. Without a path attribute the path is "/", even for a request to /login.
    const Case cases[] = {
        {"id=42; Path=/api; Secure", "https://game.example/login", {"game.example", true, "/api", true, "id", "42", kNever}},
        {"a=b=c; domain=.example.com; expires=Thu, 01 Jan 2037 00:00:00 GMT", "http://www.example.com/",
            {".example.com", true, "/", false, "a", "b", 2114380800}},
        {"dash=1; Expires=Fri, 02-Jan-2037 00:00:00 GMT", "http://h/", {"h", true, "/", false, "dash", "1", 2114467200}},
        {"bad=1; expires=someday", "http://h/", {"h", true, "/", false, "bad", "1", kNever}},
        {"  flag;  SECURE=no", "http://h/x", {"h", true, "/", true, "flag", "", kNever}},
    };
    for (const Case& c : cases) {
        HttpCookie jar("unused");
        jar.takeSetCookie(c.header, Uri::parse(c.url));
        ASSERT_EQ(jar.getCookies().size(), 1u) << c.header;
        const CookieInfo& cookie = jar.getCookies()[0];
        EXPECT_EQ(cookie.domain, c.expected.domain) << c.header;
        EXPECT_EQ(cookie.path, c.expected.path) << c.header;
        EXPECT_EQ(cookie.secure, c.expected.secure) << c.header;
        EXPECT_EQ(cookie.name, c.expected.name) << c.header;
        EXPECT_EQ(cookie.value, c.expected.value) << c.header;
        EXPECT_EQ(cookie.expires, c.expected.expires) << c.header;
    }
}

TEST(HttpCookie, DomainOfAnotherSiteIsNotStored)
{
    HttpCookie jar("unused");
    for (const char* header : {"x=1; Domain=evil.example", "x=1; Domain=ample.com", "x=1; Domain=www.example.com.evil"})
        jar.takeSetCookie(header, Uri::parse("http://www.example.com/"));
    EXPECT_TRUE(jar.getCookies().empty());
}

TEST(HttpCookie, PublicSuffixesAndAddressesAreNoDomainToShare)
{
    struct Case {
        const char* header;
        const char* from;
        const char* elsewhere;
    };
    const Case refused[] = {
        {"x=1; Domain=.com", "http://a.example.com/", "http://other.com/"},
        {"x=1; Domain=COM", "http://a.example.com/", "http://other.com/"},
        {"x=1; Domain=co.uk", "http://a.example.co.uk/", "http://b.co.uk/"},
        {"x=1; Domain=github.io", "http://a.github.io/", "http://b.github.io/"},
        {"x=1; Domain=0.0.1", "http://127.0.0.1/", "http://9.0.0.1/"},
        {"x=1; Domain=0.1", "http://127.0.0.1/", "http://10.0.1/"},
    };
    for (const Case& c : refused) {
        HttpCookie jar("unused");
        jar.takeSetCookie(c.header, Uri::parse(c.from));
        EXPECT_TRUE(jar.getCookies().empty()) << c.header;
        EXPECT_EQ(jar.getCookieText(Uri::parse(c.elsewhere)), "") << c.header;
    }

    HttpCookie jar("unused");
    jar.takeSetCookie("ip=1; Domain=127.0.0.1", Uri::parse("http://127.0.0.1:5001/"));
    jar.takeSetCookie("own=1; Domain=example.com", Uri::parse("http://example.com/"));
    ASSERT_EQ(jar.getCookies().size(), 2u);
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://127.0.0.1/")), "ip=1");
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://1.127.0.0.1/")), "");
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://www.Example.com/")), "own=1");
}

TEST(HttpCookie, PublicSuffixDomainReadFromAFileIsSentOnlyToThatHost)
{
    ax::test::TempDirectory folder;
    folder.writeFile("cookies.txt", "com\tTRUE\t/\tFALSE\t9223372036854775807\tx\t1\n"
                                    ".0.1\tTRUE\t/\tFALSE\t9223372036854775807\ty\t2\n");
    HttpCookie jar(folder / "cookies.txt");
    ASSERT_TRUE(jar.readFile());
    // Reading keeps both records, so the check made when the cookie text is built is what holds
    // them back.
    ASSERT_EQ(jar.getCookies().size(), 2u);
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://other.com/")), "");
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://9.0.0.1/")), "");
}

// Such a cookie would write a line that is skipped when the file is read back.
TEST(HttpCookie, CookiesWithTabsOrLineBreaksAreRefused)
{
    const Uri uri = Uri::parse("http://h/");
    // Tabs separate the columns of the file and line breaks end a record. An empty name and the
    // delete character 0x7f are refused as well.
    for (const char* header : {"x=a\tb", "x=1; Path=/a\nb", "x\r=1", "x=1; Domain=h\t", "=1", "x=\x7f"}) {
        HttpCookie jar("unused");
        jar.takeSetCookie(header, uri);
        EXPECT_TRUE(jar.getCookies().empty()) << header;
    }
}

TEST(HttpCookie, SameNameAndDomainReplacesInPlace)
{
    HttpCookie jar("unused");
    Uri uri = Uri::parse("http://h/");
    jar.takeSetCookie("first=1", uri);
    jar.takeSetCookie("second=2", uri);
    // The path differs from that of the first cookie, yet the record is replaced: the path is no
    // part of the key. The new one takes over position 0, ahead of second.
    jar.takeSetCookie("first=3; path=/p; expires=Thu, 01 Jan 2037 00:00:00 GMT", uri);
    ASSERT_EQ(jar.getCookies().size(), 2u);
    EXPECT_EQ(jar.getCookies()[0].name, "first");
    EXPECT_EQ(jar.getCookies()[0].value, "3");
    EXPECT_EQ(jar.getCookies()[0].path, "/p");
    EXPECT_EQ(jar.getCookies()[0].expires, 2114380800);
}

TEST(HttpCookie, CookieTextHoldsTheCookiesThatApplyAndDropsExpiredOnes)
{
    HttpCookie jar("unused");
    jar.takeSetCookie("root=r", Uri::parse("http://www.example.com/"));
    jar.takeSetCookie("api=a; path=/api", Uri::parse("http://www.example.com/"));
    jar.takeSetCookie("tls=t; secure", Uri::parse("https://www.example.com/"));
    jar.takeSetCookie("wide=w; domain=example.com", Uri::parse("http://www.example.com/"));
    // A date in the past does not stop the cookie from being stored; expiry is applied when cookie
    // text is built.
    jar.takeSetCookie("old=o; expires=Mon, 01 Jan 2001 00:00:00 GMT", Uri::parse("http://www.example.com/"));
    ASSERT_EQ(jar.getCookies().size(), 5u);

    // No domain matches other.com, so the expired cookie is not reached and five records remain.
    // The next call matches its domain and removes it.
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://other.com/api")), "");
    EXPECT_EQ(jar.getCookies().size(), 5u);
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://www.example.com/api/x")), "root=r; api=a; wide=w");
    EXPECT_EQ(jar.getCookies().size(), 4u);
    // The path "/" does not lie under /api, so api drops out, and https lets tls in.
    EXPECT_EQ(jar.getCookieText(Uri::parse("https://www.example.com/")), "root=r; tls=t; wide=w");
    EXPECT_EQ(jar.getCookieText(Uri::parse("http://sub.example.com/")), "wide=w");
}

TEST(HttpCookie, FileIsWrittenInTheNetscapeFormatAndReadBack)
{
    ax::test::TempDirectory folder;
    const std::string file = folder / "cookies.txt";
    HttpCookie jar(file);
    jar.takeSetCookie("id=42; path=/api; secure", Uri::parse("https://game.example/"));
    jar.takeSetCookie("x=y; expires=Thu, 01 Jan 2037 00:00:00 GMT", Uri::parse("http://h/"));
    ASSERT_TRUE(jar.writeFile());
    EXPECT_EQ(folder.readFile("cookies.txt"),
        "# Netscape HTTP Cookie File\n"
        "# https://curl.se/docs/http-cookies.html\n"
        "# This file was generated by engine! Edit at your own risk.\n"
        "# Test engine cookie write.\n"
        "\n"
        "game.example\tTRUE\t/api\tTRUE\t9223372036854775807\tid\t42\n"
        "h\tTRUE\t/\tFALSE\t2114380800\tx\ty\n");
    EXPECT_FALSE(folder.exists("cookies.txt.tmp"));

    HttpCookie reader(file);
    ASSERT_TRUE(reader.readFile());
    // Comparing the texts covers the columns and the order of the records in one step.
    EXPECT_EQ(reader.toFileText(), jar.toFileText());
}

TEST(HttpCookie, UnreadableFileLinesAreSkippedAndCounted)
{
    size_t skipped = 0;
    // Four lines count as skipped: a date that is no number, a flag other than TRUE or FALSE, six
    // columns instead of seven, and an empty domain. The comment and the blank line do not count.
    // The good line loses its carriage return and is kept although its expiry of 1 is long past.
    auto cookies = HttpCookie::fromFileText("# comment\n"
                                            "h\tTRUE\t/\tFALSE\t1\tgood\tv\r\n"
                                            "h\tTRUE\t/\tFALSE\tsoon\tbad\tv\n"
                                            "h\tMAYBE\t/\tFALSE\t1\tbad\tv\n"
                                            "h\tTRUE\t/\tFALSE\t1\tshort\n"
                                            "\tTRUE\t/\tFALSE\t1\tnodomain\tv\n"
                                            "\n",
        skipped);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "good");
    EXPECT_EQ(cookies[0].value, "v");
    EXPECT_EQ(skipped, 4u);
}

}
