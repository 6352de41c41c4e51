#pragma once

// A SAX delegator that reads every event the way a real delegator does (names, each attribute pair,
// the text) and traps when the parser breaks its promise of a NUL byte right behind every text.

#include <cstddef>
#include <cstring>

#include "platform/SAXParser.h"

namespace kelvor::fuzz {

class WalkingDelegator : public ax::SAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        digest += std::strlen(name);
        for (const char** attribute = atts; *attribute != nullptr; attribute += 2)
            digest += std::strlen(attribute[0]) + std::strlen(attribute[1]);
        ++depth;
    }
    void endElement(void*, const char* name) override
    {
        digest += std::strlen(name);
        --depth;
    }
    void textHandler(void*, const char* s, size_t len) override
    {
        if (s[len] != 0)
            __builtin_trap();
        for (size_t i = 0; i < len; ++i)
            digest += uint8_t(s[i]);
    }

    size_t digest = 0;
    long depth = 0;
};

}
