#pragma once

// A URL split into scheme, authority (user, password, host, port), path, query and fragment. The HTTP
// client takes the host and port to connect to, the host for the Host line and the path-etc for the
// request line from it; the cookie jar matches cookies against its host and path.

#include <cstdint>
#include <string>
#include <string_view>

namespace ax::network {

class Uri {
public:
    // Longer texts are refused before any pattern runs, so a hostile Location cannot cost unbounded time.
    static constexpr size_t kMaxLength = 8192;

    Uri() = default;
    Uri(Uri&& other) noexcept;
    Uri& operator=(Uri&& other) noexcept;
    Uri(const Uri&) = delete;
    Uri& operator=(const Uri&) = delete;

    // A valid URI, or a cleared one and one error log line naming why. Control characters are refused,
    // since the path and query go into a request line.
    static Uri parse(std::string_view text);
    void clear();

    // The absolute URL that a reference (such as a redirect's location) names when read against this URI,
    // by reference resolution of RFC 3986; its fragment is dropped. A reference with a scheme comes back
    // unchanged apart from dot segments.
    std::string resolve(std::string_view reference) const;

    bool isValid() const { return valid; }
    bool isSecure() const { return secure; }
    bool hasAuthority() const { return authorityPresent; }
    bool isCustomPort() const { return customPort; }
    uint16_t getPort() const { return port; }
    const std::string& getScheme() const { return scheme; }
    const std::string& getUserName() const { return userName; }
    const std::string& getPassword() const { return password; }
    const std::string& getHost() const { return host; }
    const std::string& getHostName() const { return hostName; }
    const std::string& getAuthority() const { return authority; }
    const std::string& getPathEtc() const { return pathEtc; }
    const std::string& getPath() const { return path; }
    const std::string& getQuery() const { return query; }
    const std::string& getFragment() const { return fragment; }

private:
    bool parseInto(std::string_view text);
    bool parseAuthority(const std::string& text);
    void buildDerivedFields(bool withScheme);
    void applySchemeDefaults();

    bool valid = false;
    bool secure = false;
    bool authorityPresent = false;
    bool customPort = false;
    uint16_t port = 0;
    std::string scheme;
    std::string userName;
    std::string password;
    std::string host;
    std::string hostName;
    std::string authority;
    std::string pathEtc;
    std::string path;
    std::string query;
    std::string fragment;
};

// The text with any user information of its authority replaced by "***", for log lines.
std::string redactUserInfo(std::string_view text);
// The scheme, host, port and path of a URL text, without user information, query or fragment: what a log
// line may show of it.
std::string urlForLog(std::string_view text);

}
