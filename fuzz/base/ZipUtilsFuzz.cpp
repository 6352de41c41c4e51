// The decompression helpers. The first byte picks the helper and its output limit: inflate into a
// growing block (zlib or gzip, size hint from the trailer or the default), inflate into a caller's
// buffer of fixed size (as the server link does), or unpack a CCZ or CCZp container (a key is set).
// The rest is the compressed input; what comes out is read to its end.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/ZipUtils.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

using ax::ZipUtils;

namespace {

void readAll(const uint8_t* bytes, int64_t length)
{
    size_t digest = 0;
    for (int64_t i = 0; i < length; i += 509)
        digest += bytes[i];
    kelvor::fuzz::FuzzEnvironment::keep(length > 0 ? digest + bytes[length - 1] : digest);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static const bool keySet = (ZipUtils::setCCZKey({0x12345678u, 0x9abcdef0u, 0x0fedcba9u, 0x87654321u}), true);
    (void)keySet;
    const uint8_t selector = data[0];
    // The helpers take their input as one exact block, so a read past it shows.
    std::vector<uint8_t> in(data + 1, data + size);
    const auto length = int64_t(in.size());
    // 1 KiB to 4 MiB, the server link's buffer.
    const int64_t limit = int64_t(1) << (10 + (selector >> 2) % 13);
    switch (selector & 3) {
    case 0: {
        ax::Data out = ZipUtils::inflateMemoryWithHint(in.data(), length, selector & 0x80 ? 0 : 4096, limit);
        if (out.getSize() > limit)
            __builtin_trap();
        readAll(out.getBytes(), out.getSize());
        break;
    }
    case 1: {
        uint8_t* out = nullptr;
        const int64_t inflated = ZipUtils::inflateMemory(in.data(), length, &out, limit);
        if (inflated > limit || (inflated > 0) != (out != nullptr))
            __builtin_trap();
        readAll(out, inflated);
        std::free(out);
        break;
    }
    case 2: {
        auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(limit));
        const int64_t inflated = ZipUtils::inflateMemoryInto(in.data(), length, buffer.get(), limit);
        if (inflated > limit + 1)
            __builtin_trap();
        if (inflated > 0)
            readAll(buffer.get(), std::min(inflated, limit));
        break;
    }
    default: {
        (void)ZipUtils::isGZipBuffer(in.data(), length);
        if (!ZipUtils::isCCZBuffer(in.data(), length))
            break;
        // The block for the declared length is made before inflating: beyond 16 MiB (up to the limit) that
        // is the same path, and only the sanitizer's bookkeeping for the block grows.
        const uint32_t declared = uint32_t(in[12]) << 24 | uint32_t(in[13]) << 16 | uint32_t(in[14]) << 8 | in[15];
        if (declared > (16u << 20) && declared <= ZipUtils::kAssetInflateLimit)
            break;
        uint8_t* out = nullptr;
        const int unpacked = ZipUtils::inflateCCZBuffer(in.data(), length, &out);
        if (unpacked > ZipUtils::kAssetInflateLimit || (unpacked > 0) != (out != nullptr))
            __builtin_trap();
        readAll(out, unpacked);
        std::free(out);
        break;
    }
    }
    return 0;
}
