// The msgpack reader on one payload: read as a value (any kind) and as the array a command payload
// is, then walked.
#include <cstddef>
#include <cstdint>

#include "shell/wire/MsgpackReader.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/ValueWalker.h"

namespace msgpack = kelvor::msgpack;
using kelvor::fuzz::ValueWalker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    try {
        msgpack::Reader reader(data, size);
        ValueWalker::walk(msgpack::unpackValue(reader));
    } catch (const msgpack::ParseException&) {
    }
    try {
        msgpack::Reader reader(data, size);
        ValueWalker::walk(msgpack::unpackArray(reader));
    } catch (const msgpack::ParseException&) {
    }
    return 0;
}
