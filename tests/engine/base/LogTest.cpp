/*
 * Checks log output byte for byte by pointing file descriptor 1 or 2 at a pipe, logging, and
 * reading the pipe back. The first {} of each format string receives the line's prefix, which is
 * empty while the format flags are 0. The flags are global state, so tests that need others set
 * them through a guard that returns them to 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/Log.h"

namespace {

// Captures what the process writes to fd 1 or 2 through a pipe.
class FdCapture {
public:
    // Nobody reads the pipe until take(), so a test must write less than the pipe can hold or the
    // write blocks.
    explicit FdCapture(int fd) : fd(fd)
    {
        EXPECT_EQ(pipe(pipeFds), 0);
        saved = dup(fd);
        dup2(pipeFds[1], fd);
    }
    ~FdCapture()
    {
        restore();
        close(pipeFds[0]);
    }
    // Puts the real descriptor back before reading. That also closes the write ends, so the loop
    // ends at end of file, and non-blocking mode ends it too if a write end is still open
    // elsewhere.
    std::string take()
    {
        restore();
        std::string out;
        char buffer[512];
        fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, size_t(n));
        return out;
    }

private:
    // Runs from both take() and the destructor; saved set to -1 marks the work as done, so the
    // second call does nothing.
    void restore()
    {
        if (saved < 0)
            return;
        dup2(saved, fd);
        close(saved);
        close(pipeFds[1]);
        saved = -1;
    }

    int fd;
    int pipeFds[2]{-1, -1};
    int saved = -1;
};

struct Counting {
    int* count;
};

class FlagsGuard {
public:
    explicit FlagsGuard(uint32_t flags) { ax::setLogFormatFlags(flags); }
    ~FlagsGuard() { ax::setLogFormatFlags(0); }
};

}

template <>
struct fmt::formatter<Counting> : fmt::formatter<int> {
    // Raises the counter whenever the value is formatted, which reveals whether a log call
    // formatted its arguments.
    format_context::iterator format(const Counting& value, format_context& context) const
    {
        return fmt::formatter<int>::format(++*value.count, context);
    }
};

TEST(Log, InfoLineIsExactlyTheTextOnStandardOutput)
{
    FdCapture out(1);
    ax::logInfo("{}[GameManager] Gateway server: {}\n", "http://127.0.0.1:5001");
    EXPECT_EQ(out.take(), "[GameManager] Gateway server: http://127.0.0.1:5001\n");
}

TEST(Log, LevelsChooseTheStream)
{
    struct Case {
        ax::LogLevel level;
        bool toError;
    };
    for (const Case& c : {Case{ax::LogLevel::Info, false}, Case{ax::LogLevel::Warn, false},
                          Case{ax::LogLevel::Error, true}}) {
        // Both streams are captured together, so the test also sees that the other one stays
        // empty.
        FdCapture out(1);
        FdCapture err(2);
        ax::log(c.level, "{}line\n");
        const std::string expectedOut = c.toError ? "" : "line\n";
        const std::string expectedErr = c.toError ? "line\n" : "";
        EXPECT_EQ(err.take(), expectedErr);
        EXPECT_EQ(out.take(), expectedOut);
    }
}

TEST(Log, LineBelowTheThresholdFormatsNothing)
{
    int formatted = 0;
    FdCapture out(1);
    ax::logDebug("{}value {}\n", Counting{&formatted});
    ax::logVerbose("{}value {}\n", Counting{&formatted});
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(formatted, 0);
    // The control case: the same argument at a level that is written does raise the counter.
    ax::logInfo("{}value {}\n", Counting{&formatted});
    EXPECT_EQ(formatted, 1);
}

TEST(Log, ColouredWarningCarriesTagAndReset)
{
    FlagsGuard flags(ax::LogFormatFlags::Colored);
    FdCapture out(1);
    ax::logWarn("{}careful\n");
    EXPECT_EQ(out.take(), "\x1b[33mW/careful\n\x1b[m");
}

TEST(Log, PrefixIsCutAt128BytesButTheMessageIsNot)
{
    FlagsGuard flags(ax::LogFormatFlags::Level | ax::LogFormatFlags::TimeStamp | ax::LogFormatFlags::ProcessId |
                     ax::LogFormatFlags::ThreadId);
    ax::LogItem item(ax::LogLevel::Info);
    ax::preprocessLog(item);
    EXPECT_TRUE(item.prefixView().starts_with("I/["));

    // A full prefix is some 70 bytes; start the item near the end to reach the cut.
    constexpr size_t kUsed = ax::LogItem::kPrefixCapacity - 5;
    // With a capacity of 128, 123 bytes are already used, so just the 5 bytes "I/[20" of the new
    // prefix fit.
    ax::LogItem nearlyFull(ax::LogLevel::Info);
    std::fill_n(nearlyFull.prefix, kUsed, 'p');
    nearlyFull.prefixLength = kUsed;
    ax::preprocessLog(nearlyFull);
    EXPECT_EQ(nearlyFull.prefixLength, ax::LogItem::kPrefixCapacity);
    EXPECT_EQ(nearlyFull.prefixView(), std::string(kUsed, 'p') + "I/[20");

    const std::string longText(1000, 'x');
    FdCapture out(1);
    ax::logInfo("{}{}\n", longText);
    const std::string line = out.take();
    EXPECT_TRUE(line.ends_with(longText + "\n"));
}

TEST(Log, ControlBytesInArgumentsAreEscapedButTheFormatsOwnAreNot)
{
    FdCapture out(1);
    // Escape and delete become visible text such as \x1b, while the tab in the argument and the
    // newline in the format pass through.
    ax::logInfo("{}name: {}\n", std::string("evil\x1b[2J\ttab\x7f"));
    EXPECT_EQ(out.take(), "name: evil\\x1b[2J\ttab\\x7f\n");
}

TEST(Log, NullTextArgumentIsWrittenAsNull)
{
    FdCapture out(1);
    const char* missing = nullptr;
    char* alsoMissing = nullptr;
    ax::logInfo("{}renderer: {} {}\n", missing, alsoMissing);
    EXPECT_EQ(out.take(), "renderer: (null) (null)\n");
}
