/*
 * Holds the state needed between an element's name event and the end of its attributes, when both
 * are reported together.
 */
#pragma once

// Glue between the in-place parser's five callbacks and a SAXDelegator, alive for one parse.

#include <cstddef>
#include <vector>

#include "platform/xsxml/sax_parser.h"

namespace ax {

class SAXDelegator;
class SAXParser;

class SAX2Hander {
public:
    // Counts pointers, not attributes: 31 name and value pairs plus the closing null take 63,
    // while a 32nd pair makes the vector grow.
    static constexpr size_t kReservedAttributes = 64;

    SAX2Hander(SAXParser* parser, SAXDelegator* delegator);
    SAX2Hander(const SAX2Hander&) = delete;
    SAX2Hander& operator=(const SAX2Hander&) = delete;

    const xsxml::sax_handler& callbacks() const { return handler; }

private:
    void startElement(const char* name, size_t length);
    void attribute(const char* name, const char* value);
    void endAttributes();
    void endElement(const char* name);
    void text(const char* text, size_t length);

    SAXParser* parser;
    SAXDelegator* delegator;
    const char* elementName = "";
    size_t elementNameLength = 0;
    std::vector<const char*> attributes;
    xsxml::sax_handler handler;
};

}
