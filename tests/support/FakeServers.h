#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvor::test {

// The fake game server and gateway of tests/servers, started as child processes on free loopback ports
// with their logs in a folder, and killed when this ends.
class FakeServers {
public:
    // An empty scenario is the game server's own: the zone is entered once configured. A hostile session
    // names one of the game server's (--hostile NAME); a hostile gateway nests every reply deeply.
    FakeServers(const std::string& folder, const std::string& scenarioPath = "", const std::string& hostileSession = "",
                bool hostileGateway = false);
    ~FakeServers();

    FakeServers(const FakeServers&) = delete;
    FakeServers& operator=(const FakeServers&) = delete;

    bool started() const { return gamePort != 0 && gatewayPort != 0; }
    uint16_t gameServerPort() const { return gamePort; }
    uint16_t gatewayServerPort() const { return gatewayPort; }
    std::string gatewayUrl() const;

    // One JSON line per request or frame each received.
    std::string gatewayLog() const;
    std::string gameServerLog() const;

private:
    uint16_t start(int& child, const std::string& name, const std::vector<std::string>& arguments);

    std::string folder;
    int gameServer = -1;
    int gateway = -1;
    uint16_t gamePort = 0;
    uint16_t gatewayPort = 0;
};

// The whole file, or "" when it cannot be read.
std::string readWholeFile(const std::string& path);

}
