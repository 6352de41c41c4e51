/*
 * Splits the text into host and port views, by bracket or by single colon, then checks both in one
 * place and copies the host only on success.
 */
#include "shell/ServerAddress.h"

#include <charconv>

namespace kelvor {

namespace {

std::optional<uint16_t> parsePort(std::string_view text)
{
    // Leading digits count and anything after them is ignored, as the gateway's own clients read it.
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checked before narrowing, so 65537 is refused instead of wrapping to 1; a number too big for
    // unsigned arrives here as an error.
    if (error != std::errc() || value < 1 || value > 65535)
        return std::nullopt;
    return uint16_t(value);
}

}

std::optional<ServerAddress> ServerAddress::parse(std::string_view text)
{
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        // For "[::1]:5000" close is 4: the host is the 3 characters from 1, the port starts at 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        size_t colon = text.find(':');
        // A second colon means an unbracketed IPv6 host, where the port's start would be
        // ambiguous.
        if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    std::optional<uint16_t> number = parsePort(port);
    if (host.empty() || !number)
        return std::nullopt;
    return ServerAddress{std::string(host), *number};
}

}
