// Property lists from memory, read as a dictionary (the file service's form) and as an array; each
// result is walked and written back as a property list, as the settings and sprite-sheet code do, and
// what was written must read back to exactly the same values.
#include <cstddef>
#include <cstdint>

#include "platform/DictMaker.h"
#include "platform/FileUtils.h"
#include "platform/PlistWriter.h"
#include "platform/SAXParser.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/ValueWalker.h"

using kelvor::fuzz::ValueWalker;

namespace {

ax::ValueVector readArray(const char* bytes, size_t size)
{
    ax::DictMaker maker;
    maker.resultKind = ax::DictMaker::ResultKind::ARRAY;
    ax::SAXParser parser;
    parser.setDelegator(&maker);
    parser.parse(bytes, size, ax::SAXParser::TextMode::VERBATIM);
    return std::move(maker.resultVector);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const char* bytes = reinterpret_cast<const char*>(data);
    const ax::ValueMap map = files->getValueMapFromData(bytes, int(size));
    ValueWalker::walk(map);
    const std::string mapText = ax::PlistWriter::toXml(map);
    if (!ValueWalker::same(ax::Value(map), ax::Value(files->getValueMapFromData(mapText.data(), int(mapText.size())))))
        __builtin_trap();

    const ax::ValueVector array = readArray(bytes, size);
    ValueWalker::walk(array);
    const std::string arrayText = ax::PlistWriter::toXml(array);
    if (!ValueWalker::same(ax::Value(array), ax::Value(readArray(arrayText.data(), arrayText.size()))))
        __builtin_trap();
    return 0;
}
