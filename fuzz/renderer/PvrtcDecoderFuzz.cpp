// The PVRTC decoder on one level: sizes (any, so that the refusal of non-powers of two runs too) and
// 2 or 4 bits per pixel from the input's first bytes, then the decoded pixels converted as an upload does.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "renderer/decoders/PvrtcDecoder.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/TextureInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    auto input = kelvor::fuzz::TextureInput::read(data, size);
    if (!input || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const bool twoBpp = input->selector & 1;
    // Mostly powers of two, as real levels are.
    if (input->selector & 2) {
        input->width = std::bit_floor(input->width);
        input->height = std::bit_floor(input->height);
    }
    const uint32_t blockWidth = twoBpp ? 8 : 4;
    const size_t blockCount = size_t(std::max(input->width / blockWidth, 2u)) * std::max(input->height / 4, 2u);
    const auto blocks = input->blocks(blockCount * 8);
    std::vector<uint8_t> pixels(size_t(input->width) * input->height * 4);
    ax::decode_pvrtc_image(blocks.data(), int32_t(input->width), int32_t(input->height), pixels.data(), twoBpp);
    kelvor::fuzz::TextureInput::convertPixels(pixels, input->selector);
    return 0;
}
