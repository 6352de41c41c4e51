// Base64 text decoded both ways: into a new block and into a destination of exactly the documented size;
// the two must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Base64.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<uint8_t> destination((size + 3) / 4 * 3);
    const int64_t written = ax::utils::base64DecodeInto(destination.data(), text, int64_t(size));
    if (written < 0 || size_t(written) > destination.size())
        __builtin_trap();
    uint8_t* block = nullptr;
    const int decoded = ax::utils::base64Decode(text, uint32_t(size), &block);
    if (block != nullptr && (decoded != written || std::memcmp(block, destination.data(), size_t(decoded)) != 0))
        __builtin_trap();
    std::free(block);
    return 0;
}
