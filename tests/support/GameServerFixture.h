#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/ScriptChild.h"

namespace kelvor::test {

// Runs tests/support/game_server_fixture.py (a loopback game server on python3-msgpack) as a child
// process and talks to it over its standard input and output, one line each way per command.
class GameServerFixture {
public:
    GameServerFixture();
    bool started() const { return serverPort != 0; }
    uint16_t port() const { return serverPort; }

    void request(const std::string& line);
    // The next reply line when one has arrived, without waiting.
    std::optional<std::string> pollReply();

private:
    ax::test::ScriptChild child;
    uint16_t serverPort = 0;
};

}
