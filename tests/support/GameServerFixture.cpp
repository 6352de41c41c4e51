#include "support/GameServerFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/WaitUntil.h"

extern char** environ;

namespace kelvor::test {

namespace {

const int kStartTimeoutMs = int(ax::test::kHangTimeout.count());

std::string scriptPath()
{
    return (std::filesystem::path(KELVOR_TEST_SUPPORT_DIR) / "game_server_fixture.py").string();
}

}

GameServerFixture::GameServerFixture()
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::string script = scriptPath();
    std::vector<char*> arguments = {const_cast<char*>("python3"), script.data(), nullptr};
    pid_t child = -1;
    int failed = posix_spawn(&child, "/usr/bin/python3", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    toServer = input[1];
    fromServer = output[0];
    if (failed != 0)
        return;
    processId = child;
    std::optional<std::string> first = readLine(kStartTimeoutMs);
    if (first && first->rfind("port ", 0) == 0)
        serverPort = uint16_t(std::stoi(first->substr(5)));
}

GameServerFixture::~GameServerFixture()
{
    // The fixture may be blocked in a command a failed test never finished, so it is not asked to quit.
    if (processId > 0) {
        kill(processId, SIGTERM);
        waitpid(processId, nullptr, 0);
    }
    if (toServer >= 0)
        close(toServer);
    if (fromServer >= 0)
        close(fromServer);
}

void GameServerFixture::request(const std::string& line)
{
    std::string text = line + "\n";
    for (size_t written = 0; written < text.size();) {
        ssize_t count = write(toServer, text.data() + written, text.size() - written);
        if (count <= 0)
            return;
        written += size_t(count);
    }
}

std::optional<std::string> GameServerFixture::pollReply()
{
    return readLine(0);
}

std::optional<std::string> GameServerFixture::readLine(int timeoutMs)
{
    while (true) {
        size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        pollfd ready{fromServer, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0)
            return std::nullopt;
        char buffer[4096];
        ssize_t count = read(fromServer, buffer, sizeof buffer);
        if (count <= 0)
            return std::nullopt;
        pending.append(buffer, size_t(count));
    }
}

}
