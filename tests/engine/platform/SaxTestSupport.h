#pragma once

// Shared by the XML and property-list tests: a delegator that records every event as text, and a
// property-list read from memory.

#include <string>
#include <string_view>
#include <vector>

#include "platform/DictMaker.h"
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

// Reads the document into a maker of the given kind; parsed, when given, takes the parser's result.
inline ax::DictMaker readPlist(std::string_view document, ax::DictMaker::ResultKind kind, bool* parsed = nullptr)
{
    ax::DictMaker maker;
    maker.resultKind = kind;
    ax::SAXParser parser;
    parser.setDelegator(&maker);
    const bool ok = parser.parse(document.data(), document.size(), ax::SAXParser::TextMode::VERBATIM);
    if (parsed != nullptr)
        *parsed = ok;
    return maker;
}

}
