// The XML reader on a whole file read through the file service, where the buffer holds no terminator
// of its own; the first byte picks the text mode.
#include <cstddef>
#include <cstdint>

#include "platform/SAXParser.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/WalkingDelegator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    auto mode = static_cast<ax::SAXParser::TextMode>(data[0] % 3);
    std::string path = environment.writeFile("document.xml", data + 1, size - 1);
    kelvor::fuzz::WalkingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    parser.parse(std::string_view(path), mode);
    return 0;
}
