#include "platform/linux/LinuxShell.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "base/Log.h"

extern char** environ;

namespace ax::platform {

std::string userLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

bool openUrl(std::string_view url)
{
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        logWarn("{}[Application] Not opening a URL that is not http or https: {}\n", clipForLog(url));
        return false;
    }
    std::string program = "xdg-open";
    std::string argument(url);
    char* arguments[] = {program.data(), argument.data(), nullptr};
    // The browser may stay in the foreground for as long as it likes: it gets no descriptor but
    // 0-2 (not the server socket), a session of its own, and a thread that reaps it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int result = posix_spawnp(&child, "xdg-open", &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        logWarn("{}[Application] Cannot start xdg-open (error {})\n", result);
        return false;
    }
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}
