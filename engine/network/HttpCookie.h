#pragma once

// The HTTP client's cookie jar: takes Set-Cookie values, gives the Cookie text for matching requests,
// drops expired cookies, and keeps the cookies in a Netscape cookie file. A cookie's domain reaches other
// hosts only when it is no public suffix (Debian's list, through libpsl) and no address.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax::network {

class Uri;

struct CookieInfo {
    std::string domain;
    // Always true for cookies the jar makes; kept for the file, not used for matching.
    bool tailMatch = true;
    std::string path;
    bool secure = false;
    std::string name;
    std::string value;
    // Seconds since 1970 (UTC); the largest value for a cookie that never expires.
    int64_t expires = 0;
};

class HttpCookie {
public:
    static constexpr size_t kMaxFileBytes = 1u << 20;

    explicit HttpCookie(std::string fileName) : fileName(std::move(fileName)) {}

    void takeSetCookie(std::string_view value, const Uri& uri);
    std::string getCookieText(const Uri& uri);

    // Replaces the jar's cookies with those of the cookie file; a missing file is an empty jar.
    bool readFile();
    // Writes a temporary file beside the cookie file and renames it over, so a crash leaves one whole file.
    bool writeFile() const;

    const std::vector<CookieInfo>& getCookies() const { return cookies; }
    // Seconds since 1970 for an expiry text such as "Wed, 21 Oct 2015 07:28:00 GMT"; 0 when it does not read.
    static int64_t parseExpiry(std::string_view text);
    // The cookies in the file format, one line each after the comment block.
    std::string toFileText() const;
    // Cookies of the file text; lines that do not read are skipped and counted in skipped.
    static std::vector<CookieInfo> fromFileText(std::string_view text, size_t& skipped);

private:
    std::string fileName;
    std::vector<CookieInfo> cookies;
};

}
