#include <gtest/gtest.h>

#include <AL/alc.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/UserDefault.h"
#include "shell/GameManager.h"
#include "support/ChildProcess.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

namespace {

constexpr const char* kExitChildVariable = "KELVOR_GAME_EXIT_TEST";
constexpr int kServiceThreadLeft = 3;
constexpr int kAudioContextLeft = 4;

bool serviceThreadRunning()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "yasio-service")
            return true;
    }
    return false;
}

// Registered before the game starts anything, so it runs after every exit handler the game registers,
// where static objects start to be destroyed.
void checkNothingLeftRunning()
{
    if (serviceThreadRunning())
        _exit(kServiceThreadLeft);
    if (alcGetCurrentContext())
        _exit(kAudioContextLeft);
}

// A peer that takes the connection and never answers, so the news request is still open at exit.
int silentListener(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

void startGameAndLeave()
{
    std::atexit(checkNothingLeftRunning);
    uint16_t port = 0;
    ASSERT_GE(silentListener(port), 0);
    ax::UserDefault::getInstance()->setStringForKey("gatewayServer", fmt::format("http://127.0.0.1:{}/gw", port));
    ASSERT_NE(kelvor::GameManager::getInstance(), nullptr);
    // The thread names itself once it runs.
    ASSERT_TRUE(ax::test::waitUntil(serviceThreadRunning));
    ASSERT_NE(alcGetCurrentContext(), nullptr);
}

// The game manager, its news request and its sound live until the process ends; the process must end
// them before its statics go, or their threads race the destruction.
TEST(GameManagerExit, EndsTheHttpServiceAndTheAudioDeviceBeforeStaticsGo)
{
    if (std::getenv(kExitChildVariable)) {
        startGameAndLeave();
        return;
    }
    ax::test::TempDirectory home;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    EXPECT_EQ(ax::test::runChildProcess(ax::test::currentExecutable(), {filter}, std::filesystem::current_path(),
                                        {{kExitChildVariable, "1"},
                                         {"XDG_DATA_HOME", home / "data"},
                                         {"XDG_CONFIG_HOME", home / "config"}}),
              0);
}

}
