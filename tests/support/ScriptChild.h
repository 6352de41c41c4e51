#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ax::test {

// A python3 script run as a child process, spoken to one line at a time over its standard input and
// output. The child is stopped with SIGTERM when this goes: a failed test may leave it mid-command.
class ScriptChild {
public:
    ScriptChild(const std::string& script, const std::vector<std::string>& arguments);
    ~ScriptChild();

    ScriptChild(const ScriptChild&) = delete;
    ScriptChild& operator=(const ScriptChild&) = delete;

    bool running() const { return processId > 0; }
    // False when the child no longer reads.
    bool writeLine(const std::string& line);
    // The next line within the time (0: only one that has already arrived).
    std::optional<std::string> readLine(int timeoutMs);
    // The port of the child's first line, "port N"; 0 when it never said one.
    uint16_t readPort(int timeoutMs);

private:
    int processId = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;
};

}
