#pragma once

// Collects the log lines written while it lives, for tests that check what was logged.

#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"

class LogCapture : public ax::LogSink {
public:
    LogCapture() { ax::setLogSink(this); }
    ~LogCapture() override { ax::setLogSink(nullptr); }

    void write(const ax::LogItem& item, std::string_view) override
    {
        std::lock_guard lock(mutex);
        lines.push_back(item.text);
        levels.push_back(item.level);
    }

    std::vector<std::string> lines;
    std::vector<ax::LogLevel> levels;

private:
    std::mutex mutex;
};
