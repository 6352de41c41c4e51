// A PKM file as the image loader takes it: the 16-byte header is checked with the PKM tests and gives
// the sizes and the kind (ETC1, ETC2 RGB8, ETC2 RGBA8); the level after it is decoded and the pixels
// converted as an upload does. A level shorter than the header's sizes is refused, as by the loader.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "renderer/decoders/EtcDecoder.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/TextureInput.h"

namespace {

constexpr size_t kPkmHeaderBytes = 16;
// The loader's bound on a decoded level: 4096 x 4096 pixels.
constexpr uint64_t kMaxPixels = uint64_t(1) << 24;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < kPkmHeaderBytes || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const bool etc1 = ax::pkm_is_etc1(data);
    const bool etc2 = ax::pkm_is_etc2(data);
    if (!etc1 && !etc2)
        return 0;
    const uint32_t width = ax::pkm_width(data);
    const uint32_t height = ax::pkm_height(data);
    const int32_t kind = etc2 && ax::pkm_format(data) == 3 ? ax::kEtcRgba8 : ax::kEtcRgb8;
    const size_t blockBytes = kind == ax::kEtcRgb8 ? 8 : 16;
    const size_t levelBytes = size_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
    if (uint64_t(width) * height > kMaxPixels || size - kPkmHeaderBytes < levelBytes)
        return 0;
    // Exactly the level's bytes on the heap, so a read past them shows.
    std::vector<uint8_t> level(data + kPkmHeaderBytes, data + kPkmHeaderBytes + levelBytes);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    if (ax::decode_etc_image(kind, level.data(), pixels.data(), width, height) != 0)
        __builtin_trap();
    kelvor::fuzz::TextureInput::convertPixels(pixels, data[kPkmHeaderBytes - 1]);
    return 0;
}
