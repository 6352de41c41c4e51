#include "platform/linux/LinuxPlatform.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace ax::platform {

namespace {
constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr size_t kMaxThreadNameBytes = 15;
}

int64_t monotonicTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

int64_t monotonicFrequency()
{
    return kNanosPerSecond;
}

void sleepTicks(int64_t ticks)
{
    if (ticks <= 0)
        return;
    timespec duration{time_t(ticks / kNanosPerSecond), long(ticks % kNanosPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &duration, &duration) == EINTR) {
    }
}

void setCurrentThreadName(std::string_view name)
{
    std::string cut(name.substr(0, kMaxThreadNameBytes));
    pthread_setname_np(pthread_self(), cut.c_str());
}

uint32_t currentProcessId()
{
    return uint32_t(getpid());
}

uint64_t currentThreadId()
{
    return uint64_t(syscall(SYS_gettid));
}

void exitProcess(int code)
{
    _exit(code);
}

bool writeConsole(std::string_view text, bool toError)
{
    const int fd = toError ? STDERR_FILENO : STDOUT_FILENO;
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(size_t(written));
    }
    return true;
}

}
