/*
 * Keeps a list of cookies, fills it from Set-Cookie values and turns it into Cookie header text
 * for an address. A received value is cut into segments, checked against the host that sent it and
 * merged with a held cookie of the same name and domain. A lookup filters by host, path and scheme
 * and drops matching cookies that have run out. The list is loaded from and saved to a file of
 * tab-separated lines, so what is accepted from a server has to fit that format as well.
 */
#include "network/HttpCookie.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

#include <libpsl.h>

#include "base/Log.h"
#include "network/Uri.h"
#include "platform/FileUtils.h"

namespace ax::network {

namespace {

// Being the largest value, it is later than any clock reading in getCookieText, and it goes
// through the file as an ordinary number.
constexpr int64_t kNeverExpires = std::numeric_limits<int64_t>::max();

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// A bracketed IPv6 literal, or digits and dots: no top-level domain is numeric.
bool isAddress(std::string_view host)
{
    return (!host.empty() && host.front() == '[') ||
        std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

bool isPublicSuffix(const std::string& domain)
{
    // Loaded once; a missing list makes every domain a suffix, which keeps cookies to their own host.
    static const psl_ctx_t* const list = psl_latest(nullptr);
    return psl_is_public_suffix(list, domain.c_str()) != 0;
}

// An address, or a domain under which anyone may register, matches only itself.
bool domainMatches(std::string_view hostText, std::string_view domainText)
{
    // ".example.com" and "example.com" mean the same here; only one leading dot is dropped.
    if (!domainText.empty() && domainText.front() == '.')
        domainText.remove_prefix(1);
    const std::string host = lowerCase(hostText);
    const std::string domain = lowerCase(domainText);
    // Equality is tested before the suffix rule, so a host that is itself a public suffix can
    // still have cookies of its own.
    if (host == domain)
        return true;
    if (isAddress(host) || isPublicSuffix(domain))
        return false;
    // The character before the ending must be a dot. For "a.example.com" and "example.com" that is
    // index 13 - 11 - 1 = 1, a dot, so they match; for "badexample.com" it is index 2, a "d", so
    // they do not. The size test keeps the index from wrapping below zero.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Tabs and line breaks would split the cookie's line in the file, so that it is lost when read back.
bool isStorable(const CookieInfo& cookie)
{
    auto clean = [](const std::string& text) {
        return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    };
    // An empty name or domain is refused because readLine rejects such a line.
    return !cookie.name.empty() && !cookie.domain.empty() && clean(cookie.name) && clean(cookie.value) &&
        clean(cookie.path) && clean(cookie.domain);
}

// Returns at least one part, even for empty text, which lets takeSetCookie use front() unchecked.
// Empty parts are kept, so "a;;b" gives three. The parts are views and must not outlive the text.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Views into the header value being read. hasValue tells "path=" from a bare "path", which both
// leave the value empty.
struct Segment {
    std::string_view key;
    std::string_view value;
    bool hasValue = false;
};

Segment readSegment(std::string_view text)
{
    size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    Segment segment;
    size_t equals = text.find('=');
    segment.key = text.substr(0, equals);
    if (equals == std::string_view::npos)
        return segment;
    segment.hasValue = true;
    std::string_view rest = text.substr(equals + 1);
    segment.value = rest.substr(0, rest.find('='));
    return segment;
}

// Returns 0 when the text does not fit the pattern. The classic locale makes month names English
// whatever the program's locale is, and timegm reads the fields as UTC where mktime would apply
// the local time zone.
int64_t readWithPattern(const std::string& text, const char* pattern)
{
    std::tm parts{};
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    stream >> std::get_time(&parts, pattern);
    if (stream.fail())
        return 0;
    return int64_t(timegm(&parts));
}

bool readFlag(std::string_view text, bool& flag)
{
    if (text != "TRUE" && text != "FALSE")
        return false;
    flag = text == "TRUE";
    return true;
}

bool readLine(std::string_view line, CookieInfo& cookie)
{
    // The fields are domain, tail match flag, path, secure flag, expiry, name and value, in the
    // order toFileText writes them; the two must change together.
    std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty())
        return false;
    const std::string_view& expires = fields[4];
    auto [end, error] = std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
    // The number has to fill the whole field, so "12x", an empty field and a value out of range
    // all reject the line.
    if (error != std::errc() || end != expires.data() + expires.size())
        return false;
    cookie.domain = fields[0];
    cookie.path = fields[2];
    cookie.name = fields[5];
    cookie.value = fields[6];
    // The cookie is already partly filled when a flag is refused, so the caller must drop it on
    // false.
    return readFlag(fields[1], cookie.tailMatch) && readFlag(fields[3], cookie.secure);
}

}

// Strips the zone and the weekday, then tries the date with spaces and the date with dashes. "Wed,
// 21 Oct 2015 07:28:00 GMT" is cut to "21 Oct 2015 07:28:00" and gives 1445412480. Text that fits
// neither pattern gives 0.
int64_t HttpCookie::parseExpiry(std::string_view text)
{
    if (text.ends_with(" GMT"))
        text.remove_suffix(4);
    size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        text.remove_prefix(comma + 1);
        size_t first = text.find_first_not_of(' ');
        text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    }
    std::string date(text);
    int64_t seconds = readWithPattern(date, "%d %b %Y %H:%M:%S");
    return seconds != 0 ? seconds : readWithPattern(date, "%d-%b-%Y %H:%M:%S");
}

void HttpCookie::takeSetCookie(std::string_view value, const Uri& uri)
{
    std::vector<std::string_view> segments = split(value, ';');
    // The first segment is the cookie's own name and value; the rest are attributes, of which
    // unknown ones are passed over and a repeated one overrides the earlier.
    Segment first = readSegment(segments.front());
    CookieInfo cookie;
    cookie.name = first.key;
    cookie.value = first.value;
    bool domainGiven = false;
    for (size_t i = 1; i < segments.size(); ++i) {
        Segment attribute = readSegment(segments[i]);
        if (equalIgnoringCase(attribute.key, "domain") && attribute.hasValue) {
            cookie.domain = attribute.value;
            domainGiven = true;
        } else if (equalIgnoringCase(attribute.key, "path") && attribute.hasValue) {
            cookie.path = attribute.value;
        } else if (equalIgnoringCase(attribute.key, "secure")) {
            cookie.secure = true;
        } else if (equalIgnoringCase(attribute.key, "expires")) {
            cookie.expires = parseExpiry(attribute.value);
        }
    }
    if (cookie.path.empty())
        cookie.path = "/";
    // Without a domain attribute, or with an empty one, the cookie belongs to the host that sent
    // it. Otherwise that host must match the domain: "a.example.com" may name "example.com", but
    // neither "other.com" nor "com".
    if (cookie.domain.empty())
        cookie.domain = uri.getHost();
    else if (domainGiven && !domainMatches(uri.getHost(), cookie.domain))
        return;
    if (!isStorable(cookie))
        return;
    // Zero is what parseExpiry returns for text it cannot read; left as it is, the cookie would
    // count as run out at the next lookup.
    if (cookie.expires < 1)
        cookie.expires = kNeverExpires;
    auto same = std::find_if(cookies.begin(), cookies.end(),
        [&](const CookieInfo& held) { return held.name == cookie.name && held.domain == cookie.domain; });
    if (same == cookies.end()) {
        cookies.push_back(std::move(cookie));
        return;
    }
    // The held entry is updated in place, which keeps one entry per name and domain. A server can
    // withdraw a cookie by sending it again with a past date, after which the next matching lookup
    // erases it.
    same->value = std::move(cookie.value);
    same->expires = cookie.expires;
    same->path = std::move(cookie.path);
}

std::string HttpCookie::getCookieText(const Uri& uri)
{
    const int64_t now = int64_t(std::time(nullptr));
    std::string text;
    for (auto cookie = cookies.begin(); cookie != cookies.end();) {
        bool applies = domainMatches(uri.getHost(), cookie->domain) && uri.getPath().starts_with(cookie->path) &&
            (!cookie->secure || uri.isSecure());
        // Only a cookie that would be sent is checked for age, so one that has run out stays in
        // the list, and in the file, until an address matches it.
        if (applies && cookie->expires <= now) {
            // erase returns the following element, so the loop advances by hand and skips the
            // increment here.
            cookie = cookies.erase(cookie);
            continue;
        }
        if (applies) {
            // The separator goes between pairs only, as in "a=1; b=2".
            if (!text.empty())
                text += "; ";
            text += cookie->name + "=" + cookie->value;
        }
        ++cookie;
    }
    return text;
}

std::string HttpCookie::toFileText() const
{
    std::string text = "# Netscape HTTP Cookie File\n"
                       "# https://curl.se/docs/http-cookies.html\n"
                       "# This file was generated by engine! Edit at your own risk.\n"
                       "# Test engine cookie write.\n"
                       "\n";
    for (const CookieInfo& cookie : cookies)
        text += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", cookie.domain, cookie.tailMatch ? "TRUE" : "FALSE",
            cookie.path, cookie.secure ? "TRUE" : "FALSE", cookie.expires, cookie.name, cookie.value);
    return text;
}

std::vector<CookieInfo> HttpCookie::fromFileText(std::string_view text, size_t& skipped)
{
    std::vector<CookieInfo> read;
    skipped = 0;
    for (std::string_view line : split(text, '\n')) {
        // Accepts files saved with Windows line ends, where the carriage return would otherwise
        // become part of the value.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Also covers the empty part after the final line break, so that it does not count as
        // skipped.
        if (line.empty() || line.front() == '#')
            continue;
        CookieInfo cookie;
        if (readLine(line, cookie))
            read.push_back(std::move(cookie));
        else
            ++skipped;
    }
    return read;
}

bool HttpCookie::readFile()
{
    // Cleared before any check, so that a missing or oversized file leaves an empty list and not
    // the old one.
    cookies.clear();
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(fileName))
        return true;
    // The size is checked before the file is loaded into memory.
    if (files->getFileSize(fileName) > int64_t(kMaxFileBytes)) {
        logError("{}[HttpCookie] Cookie file is too large: {}\n", fileName);
        return false;
    }
    size_t skipped = 0;
    cookies = fromFileText(files->getStringFromFile(fileName), skipped);
    if (skipped > 0)
        logWarn("{}[HttpCookie] Skipped {} unreadable lines of {}\n", skipped, fileName);
    return true;
}

bool HttpCookie::writeFile() const
{
    const std::string text = toFileText();
    // The text goes to a temporary file that replaces the real one only when complete, so a failed
    // write leaves the previous cookies intact.
    const std::string temporary = fileName + ".tmp";
    auto stream = FileUtils::getInstance()->openFileStream(temporary, IFileStream::WRITE);
    // A short write counts as a failure just like a stream that did not open.
    bool written = stream && stream->write(text.data(), uint32_t(text.size())) == int(text.size());
    // Closed before the rename, so that the file is finished when it takes its final name.
    if (stream)
        stream->close();
    // With an error code the filesystem calls report failure instead of throwing, which matters
    // because the client calls this from its destructor.
    std::error_code error;
    if (written)
        std::filesystem::rename(temporary, fileName, error);
    if (!written || error) {
        logError("{}[HttpCookie] Cannot write the cookie file {}\n", fileName);
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}
