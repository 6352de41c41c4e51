#pragma once

// The XML reading front end: runs one in-place parse over a copy of caller bytes or over a whole
// file and hands the events to a delegator. Parse errors end as one log line and a false result.

#include <cstddef>
#include <string_view>

namespace ax {

class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // The context is the SAXParser running the parse; the attribute list holds name, value, ...,
    // NULL.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, size_t len) = 0;
};

class SAXParser {
public:
    enum class TextMode : int {
        VERBATIM = 0,
        CONDENSED = 1,
        TRIMMED = 2,
    };

    // Longest excerpt of the document an error line shows.
    static constexpr size_t kErrorExcerptBytes = 40;

    SAXParser() = default;
    ~SAXParser() = default;

    void setDelegator(SAXDelegator* newDelegator) { delegator = newDelegator; }

    // Parses a copy, so that the caller's bytes stay untouched.
    bool parse(const char* xmlData, size_t dataLength, TextMode mode);
    // Reads the whole file through the file service, resolving it against the search paths.
    bool parse(std::string_view filename, TextMode mode);

private:
    bool parseInPlace(char* buffer, size_t length, TextMode mode);

    SAXDelegator* delegator = nullptr;
};

}
