#include "platform/FileUtils.h"
#include "platform/UserDefault.h"

#include "support/ChildProcess.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using ax::test::TempDirectory;

namespace {

constexpr const char* kProbeVariable = "KELVOR_SETTINGS_PROBE";
constexpr const char* kOutputVariable = "KELVOR_SETTINGS_PROBE_OUT";

// A run of this executable with the variable set acts as one run of the program: "set" stores
// the value of "greeting" and "get" writes it out, both through the settings store of the user's
// writable folder; then it exits before any test runs.
const bool probeRan = [] {
    const char* action = std::getenv(kProbeVariable);
    if (!action)
        return false;
    ax::UserDefault* settings = ax::UserDefault::getInstance();
    if (std::string_view(action) == "set")
        settings->setStringForKey("greeting", "hello from the first run");
    std::ofstream out(std::getenv(kOutputVariable));
    out << settings->getStringForKey("greeting");
    out.close();
    ax::UserDefault::destroyInstance();
    std::_Exit(0);
}();

std::string runProgram(const TempDirectory& dir, const char* action)
{
    constexpr std::string_view kOutputName = "out.txt";
    const std::string output = dir / kOutputName;
    const int status = ax::test::runChildProcess(ax::test::currentExecutable(), {}, dir.path(),
        {{kProbeVariable, action}, {kOutputVariable, output}, {"XDG_DATA_HOME", dir / "data"}});
    EXPECT_EQ(status, 0);
    return dir.readFile(kOutputName);
}

}

TEST(UserDefaultRuns, SettingsPersistAcrossRunsOfTheProgram)
{
    ASSERT_FALSE(probeRan);
    TempDirectory dir;
    EXPECT_EQ(runProgram(dir, "set"), "hello from the first run");
    EXPECT_EQ(runProgram(dir, "get"), "hello from the first run");
    EXPECT_TRUE(dir.exists("data/engine_platform_tests/UserDefault.bin"));
}
