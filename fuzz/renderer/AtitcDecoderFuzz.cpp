// The ATC (ATITC) decoder on one level: sizes and the kind (RGB, explicit or interpolated alpha, or an unknown one) from the
// input's first bytes, then the decoded pixels converted as an upload does.
#include <cstddef>
#include <cstdint>

#include "renderer/decoders/AtitcDecoder.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/TextureInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    const auto input = kelvor::fuzz::TextureInput::read(data, size);
    if (!input || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static constexpr int32_t kKinds[] = {ax::kBlockAlphaNone, ax::kBlockAlphaExplicit, ax::kBlockAlphaInterpolated, 0};
    const int32_t kind = kKinds[input->selector % 4];
    const size_t blockBytes = kind == ax::kBlockAlphaNone ? 8 : 16;
    const auto blocks = input->blocks(size_t((input->width + 3) / 4) * ((input->height + 3) / 4) * blockBytes);
    std::vector<uint8_t> pixels(size_t(input->width) * input->height * 4);
    ax::decode_atc_image(blocks.data(), pixels.data(), int32_t(input->width), int32_t(input->height), kind);
    kelvor::fuzz::TextureInput::convertPixels(pixels, input->selector);
    return 0;
}
