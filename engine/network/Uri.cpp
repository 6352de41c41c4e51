/*
 * Splits URL text into the fields of a Uri, resolves references against it, and shortens URLs for
 * log lines. parse runs parseInto on a fresh object: regular expressions cut the text apart,
 * parseAuthority checks host and port, and buildDerivedFields joins the combined fields before
 * applySchemeDefaults fills in the port. resolve uses no patterns; it works on string views and
 * returns text that has to go through parse again. Port 0 means "none given" throughout, until a
 * known scheme supplies its default.
 */
#include "network/Uri.h"

#include <cctype>
#include <algorithm>
#include <charconv>
#include <regex>
#include <utility>

#include "base/Log.h"

namespace ax::network {

namespace {

// Applied from the outside in: url cuts off scheme, query and fragment, authorityAndPath divides
// what is left, and authority splits "user:pw@[::1]:8080" into "user", "pw", "[::1]" and "8080".
// The bracketed alternative lets an IPv6 host contain colons, which an unbracketed host may not.
struct Patterns {
    std::regex url{"([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?"};
    std::regex authorityAndPath{"//([^/]*)(/.*)?"};
    std::regex authority{"(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?"};
};

// Compiled once; a function-local static is initialised safely when two threads parse at once.
const Patterns& patterns()
{
    static const Patterns compiled;
    return compiled;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool isControl(char c)
{
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative and passing for
    // control characters where char is signed.
    return (unsigned char)c < 0x20 || c == 0x7f;
}

// A reference split as RFC 3986 appendix B does; the fragment is not kept.
struct Reference {
    // The views point into the text given to splitReference, which must outlive them.
    std::string_view scheme;
    std::string_view authority;
    std::string_view path;
    std::string_view query;
    // The flags tell an absent part from an empty one: "a?" has an empty query, "a" has none, and
    // resolve treats the two differently.
    bool hasScheme = false;
    bool hasAuthority = false;
    bool hasQuery = false;
};

// The colon must come before any "/", "?" or "#", so "img/a:b" is a path and not a scheme. The
// colon position is meaningful only when the result is true.
bool startsWithScheme(std::string_view text, size_t& colon)
{
    colon = text.find_first_of(":/?#");
    if (colon == std::string_view::npos || colon == 0 || text[colon] != ':' || !std::isalpha((unsigned char)text[0]))
        return false;
    return std::all_of(text.begin(), text.begin() + colon,
        [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

Reference splitReference(std::string_view text)
{
    Reference reference;
    text = text.substr(0, text.find('#'));
    if (size_t colon = 0; startsWithScheme(text, colon)) {
        reference.hasScheme = true;
        reference.scheme = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    if (text.starts_with("//")) {
        reference.hasAuthority = true;
        size_t end = text.find_first_of("/?", 2);
        reference.authority = text.substr(2, end == std::string_view::npos ? text.npos : end - 2);
        // Without a "/" or "?" after the authority, end is npos and min removes the whole text.
        // For "//host/a", end is 6, the authority is the 4 characters "host", and "/a" remains.
        text.remove_prefix(std::min(text.size(), end));
    }
    size_t question = text.find('?');
    reference.path = text.substr(0, question);
    if (question != std::string_view::npos) {
        reference.hasQuery = true;
        reference.query = text.substr(question + 1);
    }
    return reference;
}

// RFC 3986 section 5.2.4: "." and ".." segments go, and ".." never climbs above the root.
std::string removeDotSegments(std::string_view input)
{
    // "/a/b/../c" runs as follows: "/a" and "/b" are copied, "/../" shortens the input to "/c" and
    // the output to "/a", and the result is "/a/c".
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./") || input.starts_with("/./")) {
            // Two characters fit both cases: "./x" leaves "x", and "/./x" leaves "/x" with the
            // slash that starts the next segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // A closing "/.." is replaced by "/", so "/a/.." ends as "/" and not as an empty path.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            size_t last = output.rfind('/');
            output.resize(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search skips a leading slash so that a segment is copied together with it. At
            // least one character is consumed, which keeps the loop finite.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.remove_prefix(next == std::string_view::npos ? input.size() : next);
        }
    }
    return output;
}

struct SchemeDefault {
    const char* scheme;
    bool secure;
    uint16_t port;
};

constexpr SchemeDefault kSchemeDefaults[] = {
    {"https", true, 443},
    {"wss", true, 443},
    {"http", false, 80},
    {"ws", false, 80},
    {"ftp", false, 21},
};

}

std::string redactUserInfo(std::string_view text)
{
    size_t start = text.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    size_t end = text.find_first_of("/?#", start);
    std::string_view authority = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(0, start)) + "***" + std::string(text.substr(start + at));
}

std::string urlForLog(std::string_view text)
{
    size_t start = text.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    std::string_view rest = text.substr(start);
    rest = rest.substr(0, rest.find_first_of("?#"));
    size_t authorityEnd = std::min(rest.find('/'), rest.size());
    size_t at = rest.substr(0, authorityEnd).rfind('@');
    if (at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    return std::string(text.substr(0, start)) + std::string(rest);
}

Uri::Uri(Uri&& other) noexcept
{
    *this = std::move(other);
}

// The flags and port of the source are reset, so a moved-from Uri reports itself invalid. Its
// strings are left unspecified and should not be read before clear or a new assignment.
Uri& Uri::operator=(Uri&& other) noexcept
{
    valid = std::exchange(other.valid, false);
    secure = std::exchange(other.secure, false);
    authorityPresent = std::exchange(other.authorityPresent, false);
    customPort = std::exchange(other.customPort, false);
    port = std::exchange(other.port, 0);
    scheme = std::move(other.scheme);
    userName = std::move(other.userName);
    password = std::move(other.password);
    host = std::move(other.host);
    hostName = std::move(other.hostName);
    authority = std::move(other.authority);
    pathEtc = std::move(other.pathEtc);
    path = std::move(other.path);
    query = std::move(other.query);
    fragment = std::move(other.fragment);
    return *this;
}

void Uri::clear()
{
    *this = Uri();
}

Uri Uri::parse(std::string_view text)
{
    Uri uri;
    if (!uri.parseInto(text))
        uri.clear();
    return uri;
}

std::string Uri::resolve(std::string_view text) const
{
    const Reference reference = splitReference(text);
    std::string_view targetScheme = reference.hasScheme ? reference.scheme : std::string_view(scheme);
    bool hasTargetAuthority = reference.hasScheme ? reference.hasAuthority : reference.hasAuthority || authorityPresent;
    std::string_view targetAuthority = reference.hasScheme || reference.hasAuthority ? reference.authority
                                                                                     : std::string_view(authority);
    std::string targetPath;
    std::string_view targetQuery = reference.query;
    bool hasTargetQuery = reference.hasQuery;
    if (reference.hasScheme || reference.hasAuthority) {
        targetPath = removeDotSegments(reference.path);
    } else if (reference.path.empty()) {
        targetPath = path;
        if (!reference.hasQuery) {
            targetQuery = query;
            // A Uri does not remember whether an empty query had its "?", so an empty base query
            // counts as none.
            hasTargetQuery = !query.empty();
        }
    } else if (reference.path.front() == '/') {
        targetPath = removeDotSegments(reference.path);
    } else {
        size_t lastSlash = path.rfind('/');
        // The last segment of the base path is dropped and its slash kept: "/a/b" with "c" merges
        // to "/a/c".
        std::string merged = lastSlash == std::string::npos ? "/" : path.substr(0, lastSlash + 1);
        targetPath = removeDotSegments(merged + std::string(reference.path));
    }
    std::string target;
    if (!targetScheme.empty())
        target += std::string(targetScheme) + ":";
    if (hasTargetAuthority)
        target += (targetScheme.empty() ? "" : "//") + std::string(targetAuthority);
    target += targetPath;
    if (hasTargetQuery)
        target += "?" + std::string(targetQuery);
    return target;
}

bool Uri::parseInto(std::string_view text)
{
    if (text.empty()) {
        logError("{}Empty URI is invalid!\n");
        return false;
    }
    if (text.size() > kMaxLength || std::any_of(text.begin(), text.end(), isControl)) {
        logError("{}Invalid URI: {}\n", clipForLog(urlForLog(text)));
        return false;
    }
    bool withScheme = text.size() >= 3 && text.find("://") != std::string_view::npos;
    // A placeholder scheme lets one pattern serve both forms; without it "localhost:8080/x" would
    // be read as scheme "localhost". The scheme field stays empty in that case.
    std::string copy = withScheme ? std::string(text) : "abc://" + std::string(text);
    std::smatch url;
    if (!std::regex_match(copy, url, patterns().url)) {
        logError("{}Invalid URI: {}\n", clipForLog(urlForLog(text)));
        return false;
    }
    // Kept in a named string because the match results hold iterators into it.
    const std::string authorityAndPathText = url[2].str();
    std::smatch authorityAndPath;
    if (!std::regex_match(authorityAndPathText, authorityAndPath, patterns().authorityAndPath)) {
        path = authorityAndPathText;
    } else {
        if (!parseAuthority(authorityAndPath[1].str()))
            return false;
        authorityPresent = true;
        path = authorityAndPath[2].str();
    }
    query = url[3].str();
    fragment = url[4].str();
    valid = true;
    if (withScheme)
        scheme = lowerCase(url[1].str());
    buildDerivedFields(withScheme);
    return true;
}

// Fields are assigned only after the whole text has passed. Port 65535 is accepted and 65536
// refused, and digits too many for an unsigned fail through the from_chars error. "host:" leaves
// the port at 0, as if none were given.
bool Uri::parseAuthority(const std::string& text)
{
    std::smatch parts;
    bool matched = std::regex_match(text, parts, patterns().authority);
    unsigned value = 0;
    if (matched && parts[4].length() > 0) {
        const std::string digits = parts[4].str();
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        matched = error == std::errc() && end == digits.data() + digits.size() && value <= 65535;
    }
    if (!matched) {
        logError("{}Invalid URI authority: {}\n", clipForLog(redactUserInfo(text)));
        return false;
    }
    port = uint16_t(value);
    userName = parts[1].str();
    password = parts[2].str();
    host = parts[3].str();
    return true;
}

void Uri::buildDerivedFields(bool withScheme)
{
    if (!userName.empty() || !password.empty()) {
        authority = userName;
        if (!password.empty())
            authority += ":" + password;
        authority += "@";
    }
    // Appends, so authority must be empty beforehand when there is no user information; parse
    // ensures that by starting from a new Uri.
    authority += host;
    if (port != 0)
        authority += ":" + std::to_string(port);
    if (path.empty())
        path = "/";
    pathEtc = path;
    if (!query.empty())
        pathEtc += "?" + query;
    if (!fragment.empty())
        pathEtc += "#" + fragment;
    hostName = !host.empty() && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    if (withScheme)
        applySchemeDefaults();
    else
        customPort = port != 0;
}

void Uri::applySchemeDefaults()
{
    for (const SchemeDefault& entry : kSchemeDefaults) {
        if (scheme != entry.scheme)
            continue;
        secure = entry.secure;
        if (port == 0)
            port = entry.port;
        customPort = port != entry.port;
        return;
    }
}

}
