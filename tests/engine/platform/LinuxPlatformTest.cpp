/*
 * Checks the Linux layer beneath the engine: console output, executable path, thread names, clock
 * and heap settings. Each test compares the layer's result with what the system itself reports,
 * such as the signal mask, the kernel's thread name or the allocator's counters. Tests that would
 * disturb the process run apart, in a child process or on a thread of their own.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "base/Log.h"
#include "platform/linux/LinuxFile.h"
#include "platform/linux/LinuxPlatform.h"

namespace platform = ax::platform;

namespace {

// Points fd at a pipe whose reading end is already closed, as when the reader of the console went away.
void pointAtABrokenPipe(int fd)
{
    int pipeFds[2];
    // Exit code 3 differs from the codes the test body uses, so a failed setup is not mistaken for
    // its verdict.
    if (pipe(pipeFds) != 0)
        _exit(3);
    // With no reader left, a write fails with EPIPE and raises SIGPIPE, whose default action ends
    // the process.
    close(pipeFds[0]);
    dup2(pipeFds[1], fd);
    close(pipeFds[1]);
}

// A signal shows as pending only while it is blocked. This finds a SIGPIPE that was held back
// during a write but never consumed, which would strike once unblocked.
bool brokenPipeSignalPending()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

}

TEST(LinuxPlatformDeathTest, ConsoleWriteToAClosedPipeLosesTheLineWithoutEndingTheProcess)
{
    // Each stream gets its own child process through EXPECT_EXIT, so the redirected descriptor
    // does not affect this one. A delivered SIGPIPE would end the child by signal and fail the
    // exit code check.
    for (const bool toError : {false, true}) {
        EXPECT_EXIT(
            {
                pointAtABrokenPipe(toError ? STDERR_FILENO : STDOUT_FILENO);
                const bool written = platform::writeConsole("line\n", toError);
                ax::log(toError ? ax::LogLevel::Error : ax::LogLevel::Info, "{}another line\n");
                _exit(!written && !brokenPipeSignalPending() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << (toError ? "stderr" : "stdout");
    }
}

TEST(LinuxPlatform, ConsoleWriteLeavesTheThreadsSignalMaskAsItWas)
{
    sigset_t before;
    // With a null set the call changes nothing and only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    EXPECT_TRUE(platform::writeConsole("", false));
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
}

// Replaced in place by an upgrade while running, the program still names its settings and key folders
// after its own file.
TEST(LinuxPlatform, AnExecutableReplacedWhileRunningKeepsItsPath)
{
    // Only a " (deleted)" at the very end is cut, the mark Linux adds to the link of a removed
    // executable. Inside the path it is part of a folder name, and alone it stays because nothing
    // would remain.
    const struct {
        const char* link;
        const char* path;
    } cases[] = {
        {"/opt/game/kelvor", "/opt/game/kelvor"},
        {"/opt/game/kelvor (deleted)", "/opt/game/kelvor"},
        {"/opt/my (deleted) game/kelvor", "/opt/my (deleted) game/kelvor"},
        {" (deleted)", " (deleted)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::executablePathFromLink(c.link), c.path) << c.link;
    EXPECT_EQ(platform::executableStem(), "engine_platform_tests");
}

TEST(LinuxPlatform, ThreadNameIsCutToTheFifteenBytesTheKernelKeeps)
{
    struct Case {
        std::string name;
        std::string kept;
    };
    const Case cases[] = {
        {"ax-worker", "ax-worker"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"a-name-longer-than-fifteen", "a-name-longer-t"},
    };
    for (const Case& c : cases) {
        std::string seen;
        // A fresh thread takes the name, so the test runner's own stays as it is. The join below
        // must come before seen is read.
        std::thread named([&] {
            platform::setCurrentThreadName(c.name);
            // Fifteen bytes plus the closing NUL.
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            seen = buffer;
        });
        named.join();
        EXPECT_EQ(seen, c.kept);
    }
}

TEST(LinuxPlatform, MonotonicClockCountsNanosecondsAndSleepWaitsAtLeastTheTicks)
{
    EXPECT_EQ(platform::monotonicFrequency(), 1'000'000'000);
    const int64_t before = platform::monotonicTicks();
    // At one tick per nanosecond this is 2 ms. Only the lower bound is tested, since a sleep may
    // last longer.
    platform::sleepTicks(2'000'000);
    const int64_t after = platform::monotonicTicks();
    EXPECT_GE(after - before, 2'000'000);
    platform::sleepTicks(-5);
    EXPECT_GE(platform::monotonicTicks(), after);
}

// A sanitizer brings its own allocator, which takes no such settings.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif

TEST(LinuxPlatform, FreedHeapMemoryStaysInTheProcess)
{
    ASSERT_EQ(ax::platform::keepFreedHeapMemory(), kGlibcAllocator);
    if (!kGlibcAllocator)
        return;
    const struct mallinfo2 before = mallinfo2();
    // A block the allocator would otherwise map of its own, freed again: no mapping, and it stays.
    auto* block = static_cast<volatile char*>(std::malloc(8 << 20));
    ASSERT_NE(block, nullptr);
    // The write through a volatile pointer keeps the compiler from dropping the unused allocation.
    block[0] = 1;
    // hblks counts blocks that have their own mapping. 8 MiB is far above glibc's default
    // threshold of 128 KiB, so the count would rise by one without the setting.
    EXPECT_EQ(mallinfo2().hblks, before.hblks);
    std::free(const_cast<char*>(block));
    // fordblks is the free memory the heap still holds; it covers the whole block only if free did
    // not hand it back to the system.
    EXPECT_GE(mallinfo2().fordblks, size_t(8 << 20));
}
