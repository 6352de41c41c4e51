// The XML reader on caller bytes; the first byte picks the text mode.
#include <cstddef>
#include <cstdint>

#include "platform/SAXParser.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/WalkingDelegator.h"

// Parses the input in place, by pointer and length, with a new parser and delegator per call, so
// no parse state carries over in them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    // Must precede the read of data[0]; a single byte passes and gives a parse of length zero.
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    // The remainder keeps the mode within 0 to 2: a first byte of 7 gives 1.
    auto mode = static_cast<ax::SAXParser::TextMode>(data[0] % 3);
    kelvor::fuzz::WalkingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    parser.parse(reinterpret_cast<const char*>(data + 1), size - 1, mode);
    return 0;
}
