// Property lists from memory, read as a dictionary (the file service's form) and as an array; each
// result is walked and written back as a property list, as the settings and sprite-sheet code do.
#include <cstddef>
#include <cstdint>

#include "platform/DictMaker.h"
#include "platform/FileUtils.h"
#include "platform/PlistWriter.h"
#include "platform/SAXParser.h"
#include "support/FuzzEnvironment.h"
#include "support/ValueWalker.h"

using kelvor::fuzz::ValueWalker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    ax::ValueMap map = ax::FileUtils::getInstance()->getValueMapFromData(bytes, int(size));
    ValueWalker::walk(map);
    ax::PlistWriter::toXml(map);

    ax::DictMaker maker;
    maker.resultKind = ax::DictMaker::ResultKind::ARRAY;
    ax::SAXParser parser;
    parser.setDelegator(&maker);
    parser.parse(bytes, size, ax::SAXParser::TextMode::VERBATIM);
    ValueWalker::walk(maker.resultVector);
    ax::PlistWriter::toXml(maker.resultVector);
    return 0;
}
