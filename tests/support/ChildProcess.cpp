/*
 * Starts programs or forked copies of the test process and collects their exit statuses. An id
 * from spawnChildProcess or forkChild goes once to waitChild or killChild, since reaping the child
 * ends the id's validity. runChildProcess joins the spawn and the wait, so its caller sees no id
 * and gets -1 both for a failed start and for an abnormal end.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ax::test {

std::string currentExecutable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

int spawnChildProcess(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& workingDirectory, const std::vector<std::pair<std::string, std::string>>& environment,
    const std::string& outputPath)
{
    // argv and envp hold bare pointers into the text vectors, so each vector is complete before
    // its pointers are taken; a later push_back could move the strings.
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Overridden variables are left out of the inherited environment: getenv takes the first entry.
    std::vector<std::string> environmentTexts;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        // Comparing one character more than the name takes in the equals sign: overriding HOME
        // drops HOME=/root but keeps HOMEPAGE=x.
        const bool overridden = std::any_of(environment.begin(), environment.end(),
            [&](const auto& variable) { return text.substr(0, variable.first.size() + 1) == variable.first + "="; });
        if (!overridden)
            environmentTexts.emplace_back(text);
    }
    for (const auto& [name, value] : environment)
        environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Descriptor 2 becomes a duplicate of 1, so both streams share one file offset and neither
        // overwrites the other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

int runChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& workingDirectory,
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    const int child = spawnChildProcess(program, arguments, workingDirectory, environment, "");
    return child < 0 ? -1 : waitChild(child);
}

int forkChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    // Only the low eight bits of the result reach the parent: a body returning 256 is seen as 0.
    if (child == 0)
        _exit(body());
    return child;
}

int waitChild(int child)
{
    int status = 0;
    // A signal handled during the wait interrupts it with EINTR and the wait is repeated; other
    // errors, such as a child already reaped, give -1.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void killChild(int child)
{
    // The id must be positive, because kill takes -1 as every process it may signal.
    kill(child, SIGKILL);
    waitChild(child);
}

}
