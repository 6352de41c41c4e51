#include "platform/linux/LinuxShell.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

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
    pid_t child = 0;
    const int result = posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ);
    if (result != 0) {
        logWarn("{}[Application] Cannot start xdg-open (error {})\n", result);
        return false;
    }
    // xdg-open hands the URL on and exits at once; reap it so no zombie stays behind.
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}
