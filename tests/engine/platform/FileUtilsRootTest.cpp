/*
 * Checks which default search paths the service picks, depending on the working directory and the
 * executable's folder. As both belong to a process, the test copies its own executable, starts the
 * copy with an environment variable set and reads the list it wrote to a file. The copy does its
 * work while its static variables are initialized, before main.
 */
#include "platform/FileUtils.h"

#include "support/ChildProcess.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using ax::test::TempDirectory;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProbeVariable = "KELVOR_SEARCH_PATH_PROBE";

// A copy of this executable started with the variable set writes its search paths and exits before
// any test runs: the resource root depends on the process's own working and executable folders.
const bool probeRan = [] {
    const char* output = std::getenv(kProbeVariable);
    if (!output)
        return false;
    std::ofstream out(output);
    for (const std::string& path : ax::FileUtils::getInstance()->getSearchPaths())
        out << path << '\n';
    // _Exit runs no destructors and flushes no streams, so without this close the buffered paths
    // could be lost.
    out.close();
    std::_Exit(0);
}();

std::string probeSearchPaths(const std::string& program, const std::string& workingDirectory, const TempDirectory& dir)
{
    constexpr std::string_view kOutputName = "probe.txt";
    const std::string output = dir / kOutputName;
    // Removes the previous run's output, so that a child that wrote nothing cannot pass with old
    // results.
    fs::remove(output);
    const int status = ax::test::runChildProcess(program, {}, workingDirectory, {{kProbeVariable, output}});
    EXPECT_EQ(status, 0);
    return dir.readFile(kOutputName);
}

}

TEST(FileUtilsRoot, ResourceRootDependsOnWhereTheProgramStarts)
{
    ASSERT_FALSE(probeRan);
    TempDirectory dir;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "elsewhere");
    const std::string program = dir / "bin/kelvor";
    fs::copy_file(ax::test::currentExecutable(), program);

    EXPECT_EQ(probeSearchPaths(program, dir / "bin", dir), dir / "bin/\n") << "beside the executable without Content";
    EXPECT_EQ(probeSearchPaths(program, dir / "elsewhere", dir), dir / "elsewhere/\n" + (dir / "bin/\n"));
    fs::create_directories(dir / "bin/Content");
    EXPECT_EQ(probeSearchPaths(program, dir / "bin", dir), dir / "bin/Content/\n");
    // Content counts only when the program starts in its own folder; from elsewhere the list is
    // the working directory followed by the executable's folder, as before.
    EXPECT_EQ(probeSearchPaths(program, dir / "elsewhere", dir), dir / "elsewhere/\n" + (dir / "bin/\n"));
}
