#pragma once

// The engine's one logger. A message is an fmt format string whose first "{}" takes the line prefix:
//   ax::log(ax::LogLevel::Info, "{}[GameManager] Gateway server: {}\n", address);
// A call below the threshold costs one comparison and formats nothing. String arguments have their
// control bytes escaped, since they may carry text from the network or from files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace ax {

enum class LogLevel : int32_t {
    Verbose = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
};

namespace LogFormatFlags {
inline constexpr uint32_t Level = 0x01;
inline constexpr uint32_t TimeStamp = 0x02;
inline constexpr uint32_t ProcessId = 0x04;
inline constexpr uint32_t ThreadId = 0x08;
inline constexpr uint32_t Colored = 0x10;
}

struct LogItem {
    static constexpr size_t kPrefixCapacity = 128;

    explicit LogItem(LogLevel level) : level(level) {}

    std::string_view prefixView() const { return {prefix, prefixLength}; }

    LogLevel level;
    bool colourTag = false;
    size_t prefixLength = 0;
    std::string text;
    char prefix[kPrefixCapacity];
};

// Takes finished lines instead of the console writer.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogItem& item, std::string_view tag) = 0;
};

LogLevel getLogLevel();
void setLogLevel(LogLevel level);
uint32_t getLogFormatFlags();
void setLogFormatFlags(uint32_t flags);
void setLogSink(LogSink* sink);

LogItem& preprocessLog(LogItem& item);
void outputLog(LogItem& item, std::string_view tag);
int writeLogToConsole(const LogItem& item);

// Text from outside, logged with its control bytes escaped ("\x1b").
struct EscapedText {
    std::string_view text;
    bool keepLineBreaks = false;
};

// Text whose line breaks are written as they are (a message box's); other control bytes are escaped.
struct MultilineText {
    std::string_view text;
};

// Cuts outside text to a length that keeps a log line readable.
std::string_view clipForLog(std::string_view text, size_t maxBytes = 256);

namespace detail {

template <typename T>
decltype(auto) logArgument(const T& value)
{
    // A null C string (glGetString can give one) is not a string_view.
    if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, const char*>)
        return EscapedText{value ? std::string_view(value) : std::string_view("(null)")};
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return EscapedText{std::string_view(value)};
    else
        return (value);
}

void finishLog(LogItem& item, fmt::string_view format, fmt::format_args args);

}

template <typename... Args>
void log(LogLevel level, fmt::format_string<std::string_view, Args...> format, const Args&... args)
{
    if (level < getLogLevel())
        return;
    LogItem item(level);
    preprocessLog(item);
    detail::finishLog(item, fmt::string_view(format), fmt::make_format_args(item.prefixView(), detail::logArgument(args)...));
}

template <typename... Args>
void logVerbose(fmt::format_string<std::string_view, Args...> format, const Args&... args)
{
    log(LogLevel::Verbose, format, args...);
}

template <typename... Args>
void logDebug(fmt::format_string<std::string_view, Args...> format, const Args&... args)
{
    log(LogLevel::Debug, format, args...);
}

template <typename... Args>
void logInfo(fmt::format_string<std::string_view, Args...> format, const Args&... args)
{
    log(LogLevel::Info, format, args...);
}

template <typename... Args>
void logWarn(fmt::format_string<std::string_view, Args...> format, const Args&... args)
{
    log(LogLevel::Warn, format, args...);
}

template <typename... Args>
void logError(fmt::format_string<std::string_view, Args...> format, const Args&... args)
{
    log(LogLevel::Error, format, args...);
}

}

template <>
struct fmt::formatter<ax::EscapedText> : fmt::formatter<std::string_view> {
    format_context::iterator format(const ax::EscapedText& value, format_context& context) const;
};

template <>
struct fmt::formatter<ax::MultilineText> : fmt::formatter<ax::EscapedText> {
    format_context::iterator format(const ax::MultilineText& value, format_context& context) const
    {
        return formatter<ax::EscapedText>::format(ax::EscapedText{value.text, true}, context);
    }
};
