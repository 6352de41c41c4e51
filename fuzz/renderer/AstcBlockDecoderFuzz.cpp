// The ASTC block decoder, the part that reads the bits of each block, without the image around it: the
// first byte picks one of the 14 footprints, whose tables are built once per run; every 16 bytes after
// it are one block, decoded from physical to symbolic form to texels and stored into a one-block image.
// The image target covers the same code behind the per-image table set-up, at a small part of the speed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/decoders/AstcBlockDecoder.h"
#include "renderer/decoders/AstcBlockTables.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

struct Footprint {
    uint32_t width;
    uint32_t height;
};

constexpr Footprint kFootprints[] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6}, {8, 8}, {10, 5}, {10, 6},
    {10, 8}, {10, 10}, {12, 10}, {12, 12}};
constexpr size_t kFootprintCount = std::size(kFootprints);

const ax::AstcBlockTables& tablesFor(size_t index)
{
    static std::unique_ptr<ax::AstcBlockTables> tables[kFootprintCount];
    if (!tables[index]) {
        tables[index] = std::make_unique<ax::AstcBlockTables>();
        if (!ax::init_astc_block_tables(kFootprints[index].width, kFootprints[index].height, 1, *tables[index]))
            __builtin_trap();
    }
    return *tables[index];
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const size_t index = data[0] % kFootprintCount;
    const ax::AstcBlockTables& tables = tablesFor(index);
    std::vector<uint8_t> pixels(size_t(kFootprints[index].width) * kFootprints[index].height * 4);
    const ax::AstcOutputImage image{pixels.data(), kFootprints[index].width, kFootprints[index].height};
    auto symbolic = std::make_unique<ax::AstcSymbolicBlock>();
    auto decoded = std::make_unique<ax::AstcDecodedBlock>();
    for (size_t at = 1; at + 16 <= size; at += 16) {
        // Each block on its own in an exact 16-byte buffer, so a read past it shows.
        std::vector<uint8_t> block(data + at, data + at + 16);
        *symbolic = {};
        ax::decode_astc_physical_block(tables, block.data(), *symbolic);
        ax::decode_astc_symbolic_block(ax::AstcProfile::Ldr, tables, 0, 0, 0, *symbolic, *decoded);
        ax::store_astc_block(image, *decoded, tables);
    }
    return 0;
}
