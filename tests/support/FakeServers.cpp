/*
 * Runs the two Python servers as children and learns each one's port from what it prints. The game
 * server starts first because the gateway takes its port as an argument. If the first reports
 * none, the gateway is not started and its port stays 0, so started() is false. The log getters
 * read the files afresh on each call.
 */
#include "support/FakeServers.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

namespace kelvor::test {

namespace {
const std::string kServers = KELVOR_TEST_SUPPORT_DIR "/../servers/";
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

FakeServers::FakeServers(const std::string& folder, const std::string& scenarioPath,
                         const std::string& hostileSession, bool hostileGateway)
    : folder(folder)
{
    std::vector<std::string> game = {kServers + "fake_game_server.py", "--log", folder + "/game-server.log"};
    if (!scenarioPath.empty())
        game.insert(game.end(), {"--scenario", scenarioPath});
    if (!hostileSession.empty())
        game.insert(game.end(), {"--hostile", hostileSession});
    gamePort = start(gameServer, "game-server", game);
    if (gamePort == 0)
        return;
    std::vector<std::string> gatewayArguments = {kServers + "fake_gateway.py", "--game-server",
                                                 "127.0.0.1:" + std::to_string(gamePort), "--log", folder + "/gateway.log"};
    if (hostileGateway)
        gatewayArguments.push_back("--hostile");
    gatewayPort = start(gateway, "gateway", gatewayArguments);
}

FakeServers::~FakeServers()
{
    // A server that was spawned but never reported a port still has a positive id, so it is killed
    // too.
    for (int child : {gateway, gameServer})
        if (child > 0)
            ax::test::killChild(child);
}

// The id is stored through the reference before the wait, which lets the destructor find the child
// even when this returns 0. Output is appended and the first port line counts, so the folder must
// not hold an earlier run's output.
uint16_t FakeServers::start(int& child, const std::string& name, const std::vector<std::string>& arguments)
{
    const std::string output = folder + "/" + name + ".out";
    child = ax::test::spawnChildProcess("/usr/bin/python3", arguments, folder, {}, output);
    if (child < 0)
        return 0;
    uint16_t port = 0;
    ax::test::waitUntil([&] {
        std::string text = readWholeFile(output);
        size_t at = text.find("port ");
        size_t end = text.find('\n', at);
        // The line end is required because the file may be read half written: "port 54" could be
        // the start of "port 5432". For the full line at position 0, at + 5 is 5 and end is 9,
        // which leaves the four digits.
        if (at != std::string::npos && end != std::string::npos)
            port = uint16_t(std::stoi(text.substr(at + 5, end - at - 5)));
        return port != 0;
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    return port;
}

std::string FakeServers::gatewayUrl() const
{
    return "http://127.0.0.1:" + std::to_string(gatewayPort);
}

std::string FakeServers::gatewayLog() const
{
    return readWholeFile(folder + "/gateway.log");
}

std::string FakeServers::gameServerLog() const
{
    return readWholeFile(folder + "/game-server.log");
}

}
