// The ASTC decoder on one level: sizes and the footprint from the input's first bytes (the selector's
// low four bits pick one of the 14 footprints or an unsupported one), decoded on the calling thread with
// the blocks split into runs as the job manager splits them, then converted as an upload does. With the
// selector's bit 4 set the blocks are the input as it is, which may be too short.
#include <cstddef>
#include <cstdint>

#include "renderer/decoders/AstcDecompressJobManager.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/TextureInput.h"

namespace {

struct Footprint {
    uint32_t width;
    uint32_t height;
};

constexpr Footprint kFootprints[] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6}, {8, 8}, {10, 5}, {10, 6},
    {10, 8}, {10, 10}, {12, 10}, {12, 12}, {3, 3}, {7, 7}};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    const auto input = kelvor::fuzz::TextureInput::read(data, size);
    if (!input || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const Footprint footprint = kFootprints[input->selector & 15];
    const size_t blockCount = size_t((input->width + footprint.width - 1) / footprint.width) *
        ((input->height + footprint.height - 1) / footprint.height);
    const auto blocks = input->selector & 16 ? input->rest() : input->blocks(blockCount * 16);
    std::vector<uint8_t> pixels(size_t(input->width) * input->height * 4);
    const uint32_t jobCount = 2 + (input->selector >> 5);
    const int32_t status = ax::astc_decompress_job_manager::getInstance().decompress_parallel_sync(blocks.data(),
        blocks.size(), pixels.data(), input->width, input->height, footprint.width, footprint.height, nullptr, jobCount);
    if (status == 0)
        kelvor::fuzz::TextureInput::convertPixels(pixels, input->selector);
    return 0;
}
