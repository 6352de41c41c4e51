/*
 * Starts a python3 process with its standard input and output joined to two pipes and exchanges
 * text lines with it. The constructor does not throw when a pipe or the spawn fails, so ask
 * running() first. Bytes read beyond the current line wait in pending for the next readLine.
 */
#include "support/ScriptChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ax::test {

ScriptChild::ScriptChild(const std::string& script, const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. The dup2 copies on descriptors
    // 0 and 1 lack that flag and so survive the exec.
    if (pipe2(input, O_CLOEXEC) != 0)
        return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> words = {"python3", script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Holds pointers into words, so words must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed = posix_spawn(&child, "/usr/bin/python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // While the parent kept this write end open, reading would never report end of file after the
    // child exits.
    close(output[1]);
    toChild = input[1];
    fromChild = output[0];
    if (failed == 0)
        processId = child;
}

ScriptChild::~ScriptChild()
{
    if (processId > 0) {
        kill(processId, SIGTERM);
        // Reaps the child, so no zombie process is left.
        waitpid(processId, nullptr, 0);
    }
    if (toChild >= 0)
        close(toChild);
    if (fromChild >= 0)
        close(fromChild);
}

bool ScriptChild::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    for (size_t written = 0; written < text.size();) {
        const ssize_t count = write(toChild, text.data() + written, text.size() - written);
        if (count <= 0)
            return false;
        // write() may accept only part of the text; the loop continues from there.
        written += size_t(count);
    }
    return true;
}

std::optional<std::string> ScriptChild::readLine(int timeoutMs)
{
    while (true) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            // With "ok\nnext" pending, "ok" is returned and "next" stays.
            pending.erase(0, end + 1);
            return line;
        }
        pollfd ready{fromChild, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t count = read(fromChild, buffer, sizeof buffer);
        if (count <= 0)
            return std::nullopt;
        pending.append(buffer, size_t(count));
    }
}

uint16_t ScriptChild::readPort(int timeoutMs)
{
    if (!running())
        return 0;
    const std::optional<std::string> first = readLine(timeoutMs);
    // Searching at position 0 makes this a prefix test: "port 8080" passes, and substr(5) leaves
    // "8080".
    if (!first || first->rfind("port ", 0) != 0)
        return 0;
    return uint16_t(std::stoi(first->substr(5)));
}

}
