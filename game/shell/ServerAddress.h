#pragma once

// A game server's "host:port" as the gateway hands it out; an IPv6 host is written in brackets
// ("[::1]:5000").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

struct ServerAddress {
    std::string host;
    uint16_t port = 0;

    // The port is the digits after the colon, trailing text ignored ("5001x" is 5001). Nothing for an empty
    // host, a port that does not start with a digit, or one outside 1..65535.
    static std::optional<ServerAddress> parse(std::string_view text);
};

}
