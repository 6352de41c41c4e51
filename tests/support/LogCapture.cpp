/*
 * Makes itself the log sink for its lifetime and stores each line under a mutex, which the readers
 * take too. The destructor clears the sink instead of putting an earlier one back, so captures
 * must not be nested.
 */
#include "support/LogCapture.h"

namespace ax::test {

LogCapture::LogCapture()
{
    setLogSink(this);
}

LogCapture::~LogCapture()
{
    setLogSink(nullptr);
}

void LogCapture::write(const LogItem& item, std::string_view)
{
    std::lock_guard lock(mutex);
    // Drops the prefix: with prefixLength 3, "I: ready" is kept as "ready".
    captured.push_back({item.level, item.text.substr(item.prefixLength)});
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard lock(mutex);
    // The copy is made under the lock, so callers can walk it while other threads log.
    return captured;
}

std::vector<std::string> LogCapture::texts() const
{
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    result.reserve(captured.size());
    for (const Line& line : captured)
        result.push_back(line.text);
    return result;
}

bool LogCapture::empty() const
{
    std::lock_guard lock(mutex);
    return captured.empty();
}

void LogCapture::clear()
{
    std::lock_guard lock(mutex);
    captured.clear();
}

bool LogCapture::contains(std::string_view fragment) const
{
    std::lock_guard lock(mutex);
    for (const Line& line : captured) {
        if (line.text.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

}
