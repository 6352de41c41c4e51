#pragma once

#include <array>
#include <cstdint>

#include "base/Data.h"

namespace ax {

// Decompression helpers on zlib: zlib or gzip streams with the header detected, and the engine's
// CCZ container (a zlib stream behind a 16-byte header, plain "CCZ!" or protected "CCZp").
// Failures log one warning line and give an empty result (or -1). Safe on any thread.
class ZipUtils {
public:
    // Bound on what an asset file (image, container) may inflate to.
    static constexpr int64_t kAssetInflateLimit = int64_t(256) << 20;

    // Inflates into a new buffer; a hint below 1 takes the gzip trailer's size (clamped) as the
    // first reservation. Output beyond outLimit bytes fails the call.
    static Data inflateMemoryWithHint(const uint8_t* in, int64_t inLength, int outLengthHint,
                                      int64_t outLimit = kAssetInflateLimit);
    // Hands the inflated malloc'ed block to *out (freed when out is null); 0 and null on failure.
    static int64_t inflateMemory(const uint8_t* in, int64_t inLength, uint8_t** out,
                                 int64_t outLimit = kAssetInflateLimit);
    // Streams the inflated bytes straight into the caller's buffer and stops one byte past it:
    // returns the inflated length, outCapacity + 1 when the stream holds more than fits (not
    // logged: the caller reports it), or -1 after a warning.
    static int64_t inflateMemoryInto(const uint8_t* in, int64_t inLength, uint8_t* out, int64_t outCapacity);

    // Unpacks a CCZ container to exactly the length its header declares (at most
    // kAssetInflateLimit). A protected buffer is unscrambled in place. Returns the length with the
    // malloc'ed block in *out, or -1.
    static int inflateCCZBuffer(uint8_t* buffer, int64_t length, uint8_t** out);
    static bool isCCZBuffer(const uint8_t* buffer, int64_t length);
    static bool isGZipBuffer(const uint8_t* buffer, int64_t length);

    // The 128-bit key of protected containers, set by the application before it loads one;
    // protected containers are refused while no key is set.
    static void setCCZKey(const std::array<uint32_t, 4>& key);
};

}
