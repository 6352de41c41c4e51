/*
 * Starts an Xvfb process and learns its display number through a pipe, and separately switches the
 * DISPLAY variable for a scope. The constructor blocks until Xvfb reports a number or closes its
 * end of the pipe. If no number arrives the display stays empty, which is how a failed start
 * shows.
 */
#include "support/PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ax::test {

namespace {

// Xvfb writes the display number and a newline to this descriptor when it is ready.
constexpr int kDisplayFd = 3;

std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < 16) {
        // Reads byte by byte up to the newline. End of file also stops it, so a server that exits
        // early gives an empty or partial line.
        const ssize_t count = read(fd, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

}

PrivateXServer::PrivateXServer(const std::vector<std::string>& extraArguments)
{
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the duplicate made for
    // descriptor 3 does not carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset", "-displayfd",
                                          std::to_string(kDisplayFd)};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // argv points into these strings, so arguments must not change until the spawn is done.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the death of the child ends the read below instead of
    // leaving it blocked.
    close(fds[1]);
    if (error == 0) {
        // Kept even when no number follows, so that the destructor still stops the process.
        pid = child;
        const std::string number = readLine(fds[0]);
        if (!number.empty())
            display = ":" + number;
    }
    close(fds[0]);
}

PrivateXServer::~PrivateXServer()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so no zombie is left; a wait interrupted by a signal is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

ScopedDisplay::ScopedDisplay(const std::string& display)
{
    if (const char* current = std::getenv("DISPLAY")) {
        hadDisplay = true;
        // Copied before setenv, which may invalidate the pointer from getenv. The separate flag
        // tells an unset variable from an empty one.
        previous = current;
    }
    setenv("DISPLAY", display.c_str(), 1);
}

ScopedDisplay::~ScopedDisplay()
{
    if (hadDisplay)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}
