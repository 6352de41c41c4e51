/*
 * Serves the engine's clock, sleep, thread, process, console and heap calls from Linux system and
 * C library calls. Both clock readers fold seconds and nanoseconds into one count, the unit that
 * monotonicFrequency reports and sleepTicks takes. Console output is the path with several steps:
 * writeConsole builds the SIGPIPE guard, writeAll pushes the text out, and the guard's destructor
 * restores the thread's signal mask on return.
 */
#include "platform/linux/LinuxPlatform.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace ax::platform {

namespace {
constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr size_t kMaxThreadNameBytes = 15;

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, so a descriptor that takes nothing cannot keep the
        // loop spinning.
        if (written <= 0)
            return false;
        text.remove_prefix(size_t(written));
    }
    return true;
}

// A console whose reader has gone (a closed pipe) must lose the line, not end the process with
// SIGPIPE: the signal is held back for the write and a SIGPIPE the write raised is taken back.
class HeldBrokenPipeSignal {
public:
    HeldBrokenPipeSignal()
    {
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before the write belongs to someone else and must survive the
        // destructor.
        alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &brokenPipe, &previousMask);
    }
    ~HeldBrokenPipeSignal()
    {
        // The signal has to be consumed while it is still blocked; restoring the mask first would
        // deliver it.
        if (raised && !alreadyPending) {
            const timespec noWait{0, 0};
            while (sigtimedwait(&brokenPipe, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    HeldBrokenPipeSignal(const HeldBrokenPipeSignal&) = delete;
    HeldBrokenPipeSignal& operator=(const HeldBrokenPipeSignal&) = delete;

    // Reads errno, so it must run straight after the failed write, before another call can change
    // it.
    void noteFailure() { raised = errno == EPIPE; }

private:
    sigset_t brokenPipe;
    sigset_t previousMask;
    bool alreadyPending = false;
    bool raised = false;
};

}

int64_t monotonicTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

int64_t threadCpuTicks()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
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
    // 1'500'000'000 ticks become 1 s and 500'000'000 ns; the nanosecond field must stay below one
    // second.
    timespec duration{time_t(ticks / kNanosPerSecond), long(ticks % kNanosPerSecond)};
    // An interrupted sleep stores the time left in duration, so the next round waits only for the
    // rest.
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
    HeldBrokenPipeSignal held;
    const bool written = writeAll(fd, text);
    if (!written)
        held.noteFailure();
    return written;
}

bool keepFreedHeapMemory()
{
    constexpr int kMmapThreshold = 16 << 20;
    constexpr int kTrimThreshold = 64 << 20;
    // Both settings are tried before the results are combined, so a refusal of the first does not
    // skip the second.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    return mapped && trimmed;
}

}
