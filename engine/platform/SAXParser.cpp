/*
 * Both parse overloads obtain a buffer that may be written to and pass it to parseInPlace, which
 * wires the delegator to the parser through a SAX2Hander. The buffer lives until the parse
 * returns, so the names and text handed to the delegator must be copied if they are needed later.
 */
#include "platform/SAXParser.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "base/Data.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/SAX2Hander.h"
#include "platform/xsxml/sax_parser.h"

namespace ax {

namespace {

// Ends at a zero byte, at the excerpt limit or at the buffer's end, whichever comes first: with 12
// bytes left, at most 12 are shown.
std::string_view excerptAt(const char* position, const char* bufferEnd)
{
    const size_t room = std::min(SAXParser::kErrorExcerptBytes, size_t(bufferEnd - position));
    return {position, strnlen(position, room)};
}

}

bool SAXParser::parse(const char* xmlData, size_t dataLength, TextMode mode)
{
    if (xmlData == nullptr || dataLength == 0)
        return false;
    auto copy = std::make_unique_for_overwrite<char[]>(dataLength + 1);
    std::memcpy(copy.get(), xmlData, dataLength);
    copy[dataLength] = 0;
    return parseInPlace(copy.get(), dataLength, mode);
}

bool SAXParser::parse(std::string_view filename, TextMode mode)
{
    Data data = FileUtils::getInstance()->getDataFromFile(filename);
    if (data.isNull())
        return false;
    return parseInPlace(reinterpret_cast<char*>(data.getBytes()), size_t(data.getSize()), mode);
}

bool SAXParser::parseInPlace(char* buffer, size_t length, TextMode mode)
{
    if (delegator == nullptr) {
        logError("{}[SAXParser] No delegator set for the parse\n");
        return false;
    }
    // The parser takes a signed 32-bit length, and a larger one would not survive the cast below.
    if (length > size_t(std::numeric_limits<int32_t>::max())) {
        logError("{}[SAXParser] Document of {} bytes is too large to parse\n", length);
        return false;
    }
    SAX2Hander glue(this, delegator);
    xsxml::sax_parser parser(glue.callbacks(), static_cast<xsxml::text_mode>(mode));
    try {
        parser.parse(buffer, int32_t(length));
    } catch (const xsxml::parse_error& error) {
        logError("{}SAXParser: Error parsing xml: {} at {}\n", std::string_view(error.what()),
            excerptAt(error.where(), buffer + length));
        return false;
    }
    return true;
}

}
