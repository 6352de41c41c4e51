/*
 * Turns a log call into one finished line and passes it on. The templates in the header drop calls
 * below the threshold, then preprocessLog fills the item's fixed prefix buffer according to the
 * format flags, and finishLog formats the message around that prefix. outputLog gives the result
 * to the installed sink, or to the console if there is none. Threshold, flags and sink are
 * process-wide atomics, so they can be changed while other threads are logging.
 */
#include "base/Log.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/linux/LinuxPlatform.h"

namespace ax {

namespace {

std::atomic<int32_t> logThreshold{int32_t(LogLevel::Info)};
std::atomic<uint32_t> logFormatFlags{0};
// Not owned: whoever installs a sink must keep it alive until it has been replaced and no write is
// still running.
std::atomic<LogSink*> logSink{nullptr};

constexpr std::string_view kColourReset = "\x1b[m";

struct LevelStyle {
    std::string_view tag;
    std::string_view colour;
};

LevelStyle styleOf(LogLevel level)
{
    switch (level) {
    case LogLevel::Verbose: return {"V/", "\x1b[37m"};
    case LogLevel::Debug: return {"D/", "\x1b[36m"};
    case LogLevel::Info: return {"I/", "\x1b[92m"};
    case LogLevel::Warn: return {"W/", "\x1b[33m"};
    case LogLevel::Error: return {"E/", "\x1b[31m"};
    }
    // Reached for a value outside the enumerators, such as a cast integer. The empty colour keeps
    // preprocessLog from setting colourTag.
    return {"?/", ""};
}

template <typename... Args>
void appendPrefix(LogItem& item, fmt::format_string<Args...> format, Args&&... args)
{
    const size_t room = LogItem::kPrefixCapacity - item.prefixLength;
    const auto result = fmt::format_to_n(item.prefix + item.prefixLength, room, format, std::forward<Args>(args)...);
    // format_to_n reports the full length, not what it wrote, hence the cap. With 120 bytes used
    // and a 15-byte piece, room is 8 and the length ends at 128.
    item.prefixLength += std::min(size_t(result.size), room);
}

void appendTimeStamp(LogItem& item)
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto seconds = duration_cast<std::chrono::seconds>(now).count();
    // What is left of the current second: 5042 ms less 5 * 1000 gives 42, printed as "042".
    const auto millis = duration_cast<milliseconds>(now).count() - seconds * 1000;
    const time_t wallSeconds = time_t(seconds);
    tm local{};
    localtime_r(&wallSeconds, &local);
    appendPrefix(item, "[{}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}]", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(millis));
}

bool isControlByte(unsigned char byte)
{
    // Bytes from 0x80 up are not matched, so UTF-8 text passes through unescaped.
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

}

LogLevel getLogLevel()
{
    return LogLevel(logThreshold.load(std::memory_order_relaxed));
}

void setLogLevel(LogLevel level)
{
    logThreshold.store(int32_t(level), std::memory_order_relaxed);
}

uint32_t getLogFormatFlags()
{
    return logFormatFlags.load(std::memory_order_relaxed);
}

void setLogFormatFlags(uint32_t flags)
{
    logFormatFlags.store(flags, std::memory_order_relaxed);
}

void setLogSink(LogSink* sink)
{
    logSink.store(sink);
}

LogItem& preprocessLog(LogItem& item)
{
    const uint32_t flags = getLogFormatFlags();
    if (flags == 0)
        return item;
    // Colored brings the level tag with it, even when Level is not set. Level and ProcessId with
    // process 255 give "I/[PID:ff]".
    if (flags & (LogFormatFlags::Level | LogFormatFlags::Colored)) {
        const LevelStyle style = styleOf(item.level);
        if ((flags & LogFormatFlags::Colored) && !style.colour.empty()) {
            appendPrefix(item, "{}", style.colour);
            item.colourTag = true;
        }
        appendPrefix(item, "{}", style.tag);
    }
    if (flags & LogFormatFlags::TimeStamp)
        appendTimeStamp(item);
    if (flags & LogFormatFlags::ProcessId)
        appendPrefix(item, "[PID:{:x}]", platform::currentProcessId());
    if (flags & LogFormatFlags::ThreadId)
        appendPrefix(item, "[TID:{:x}]", platform::currentThreadId());
    return item;
}

void outputLog(LogItem& item, std::string_view tag)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps the
    // sink in between.
    if (LogSink* sink = logSink.load()) {
        sink->write(item, tag);
        return;
    }
    writeLogToConsole(item);
}

int writeLogToConsole(const LogItem& item)
{
    return platform::writeConsole(item.text, item.level == LogLevel::Error) ? 1 : 0;
}

std::string_view clipForLog(std::string_view text, size_t maxBytes)
{
    return text.substr(0, maxBytes);
}

namespace detail {

void finishLog(LogItem& item, fmt::string_view format, fmt::format_args args)
{
    item.text = fmt::vformat(format, args);
    // The reset follows the whole message, including a line break that ends the format string.
    if (item.colourTag)
        item.text += kColourReset;
    outputLog(item, "engine");
}

}

}

fmt::format_context::iterator fmt::formatter<ax::EscapedText>::format(const ax::EscapedText& value,
                                                                      format_context& context) const
{
    const auto& text = value.text;
    const auto escapes = [&value](unsigned char byte) { return ax::isControlByte(byte) && !(value.keepLineBreaks && byte == '\n'); };
    bool clean = true;
    for (unsigned char byte : text)
        clean = clean && !escapes(byte);
    // Text with nothing to escape is formatted straight from the view, without building a second
    // string.
    if (clean)
        return formatter<std::string_view>::format(text, context);
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (unsigned char byte : text) {
        if (escapes(byte))
            fmt::format_to(std::back_inserter(escaped), "\\x{:02x}", byte);
        else
            escaped += char(byte);
    }
    // The inherited formatter applies width and alignment to the escaped text, where one control
    // byte counts as four characters.
    return formatter<std::string_view>::format(escaped, context);
}
