/*
 * Passes command lines to a Python server child and polls for its replies. The port is read during
 * construction, which relies on child being declared before serverPort.
 */
#include "support/GameServerFixture.h"

#include <filesystem>

#include "support/WaitUntil.h"

namespace kelvor::test {

GameServerFixture::GameServerFixture()
    : child((std::filesystem::path(KELVOR_TEST_SUPPORT_DIR) / "game_server_fixture.py").string(), {}),
      serverPort(child.readPort(int(ax::test::kHangTimeout.count())))
{
}

void GameServerFixture::request(const std::string& line)
{
    child.writeLine(line);
}

std::optional<std::string> GameServerFixture::pollReply()
{
    return child.readLine(0);
}

}
