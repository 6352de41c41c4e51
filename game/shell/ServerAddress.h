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

    // Nothing for an empty host, a missing or non-decimal port, or a port outside 1..65535.
    static std::optional<ServerAddress> parse(std::string_view text);
};

}
