#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"

namespace ax::test {

// Collects log lines (any thread) while it lives, instead of writing them to the console.
class LogCapture : public LogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    LogCapture();
    ~LogCapture() override;

    void write(const LogItem& item, std::string_view tag) override;
    std::vector<Line> lines() const;
    // Only the texts, for tests that do not care about the level.
    std::vector<std::string> texts() const;
    bool empty() const;
    void clear();
    bool contains(std::string_view fragment) const;

private:
    mutable std::mutex mutex;
    std::vector<Line> captured;
};

}
