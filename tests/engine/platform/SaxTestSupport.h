#pragma once

// Shared by the XML and property-list tests: a delegator that records every event as text, and a
// log sink that keeps the lines written while it is installed.

#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "platform/SAXParser.h"

namespace saxtest {

class RecordingDelegator : public ax::SAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        std::string event = std::string("start ") + name;
        for (const char** a = atts; *a != nullptr; a += 2)
            event += std::string(" ") + a[0] + "=" + a[1];
        events.push_back(event);
    }
    void endElement(void*, const char* name) override { events.push_back(std::string("end ") + name); }
    void textHandler(void*, const char* s, size_t len) override
    {
        events.push_back("text |" + std::string(s, len) + "|");
        // The parser promises a terminator right behind every reported text.
        terminated = terminated && s[len] == 0;
    }

    std::vector<std::string> events;
    bool terminated = true;
};

class CapturedLog : public ax::LogSink {
public:
    CapturedLog() { ax::setLogSink(this); }
    ~CapturedLog() override { ax::setLogSink(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void write(const ax::LogItem& item, std::string_view) override { lines.push_back(item.text); }

    std::vector<std::string> lines;
};

}
