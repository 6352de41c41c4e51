/*
 * Checks how an address text is split into host and port, with brackets around hosts that contain
 * colons, and which texts are refused.
 */
#include <gtest/gtest.h>

#include "shell/ServerAddress.h"

namespace {

using kelvor::ServerAddress;

// The port is read up to the first character that is no digit, so "host:5001x" gives 5001.
TEST(ServerAddress, ParsesHostAndPortBracketAware)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
    } good[] = {
        {"127.0.0.1:5000", "127.0.0.1", 5000},
        {"game.example:1", "game.example", 1},
        {"[::1]:5000", "::1", 5000},
        {"[fe80::1%eth0]:65535", "fe80::1%eth0", 65535},
        {"host:5001x", "host", 5001},
        {"host:50 x", "host", 50},
    };
    for (const auto& c : good) {
        auto address = ServerAddress::parse(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
    // Port 0 and anything above 65535 are refused, as are hosts with bare colons.
    for (const char* bad : {"", "host", "host:", ":5000", "host:0", "host:65536", "host:99999999999", "host:-1",
                            "host:+5", "host:x50", "host:70000", "host:0x", "::1:5000", "[::1]", "[::1]5000", "[::1:5000", "[]:5000",
                            "host: 5000"})
        EXPECT_FALSE(ServerAddress::parse(bad)) << bad;
}

}
