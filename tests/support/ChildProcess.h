#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ax::test {

// The path of the running test executable.
std::string currentExecutable();

// Runs the program in the working directory with extra environment variables and waits for it;
// the exit status, or -1 when it could not start or did not exit normally.
int runChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& workingDirectory,
    const std::vector<std::pair<std::string, std::string>>& environment);

}
