#pragma once

#include <functional>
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

// Starts the program like runChildProcess without waiting, its standard output and error appended to the
// file at outputPath (inherited when empty) and its standard input from /dev/null; the child's id, or -1.
int spawnChildProcess(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& workingDirectory, const std::vector<std::pair<std::string, std::string>>& environment,
    const std::string& outputPath);

// Runs the body in a forked copy of this process, which then exits with the body's result without
// running exit handlers; the child's id, or -1.
int forkChild(const std::function<int()>& body);
// Waits for the child: its exit status, or -1 when it did not exit normally.
int waitChild(int child);
// Kills the child with SIGKILL and reaps it.
void killChild(int child);

}
