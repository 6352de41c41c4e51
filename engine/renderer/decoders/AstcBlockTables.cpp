/*
 * Precomputes what decoding needs to know about one 2D footprint before any block is read.
 * init_astc_block_tables records the footprint first, because both builders size and index their
 * tables from it. buildBlockModes then decodes the 2048 possible mode values, keeps those that fit
 * the footprint and gives each grid size one shared infill list. buildPartitions runs the
 * partition hash for every seed, texel and partition count from 2 to 4, so later lookups are plain
 * array reads.
 */
#include "renderer/decoders/AstcBlockTables.h"

#include <algorithm>

#include "renderer/decoders/AstcIntegerSequence.h"

namespace ax {

namespace {

struct DecodedMode {
    int gridWidth;
    int gridHeight;
    int weightLevel;
    bool dualPlane;
};

// The 2D block-mode layout; false for reserved values.
bool decodeBlockMode(uint32_t mode, DecodedMode& out)
{
    // Bits 5-6 and 7-8 usually give the grid size. Mode 0x42 has a = 2 and b = 0, its low two bits
    // make range 4, and the result is a 4x4 grid at weight level 2.
    const uint32_t a = (mode >> 5) & 3;
    const uint32_t b = (mode >> 7) & 3;
    bool highPrecision = (mode >> 9) & 1;
    bool dualPlane = (mode >> 10) & 1;
    uint32_t range = 0;
    int width = 0, height = 0;
    if (mode & 3) {
        range = ((mode >> 4) & 1) | (mode & 3) << 1;
        switch ((mode >> 2) & 3) {
        case 0: width = int(b + 4), height = int(a + 2); break;
        case 1: width = int(b + 8), height = int(a + 2); break;
        case 2: width = int(a + 2), height = int(b + 8); break;
        default:
            if (mode & 0x100)
                width = int((b & 1) + 2), height = int(a + 2);
            else
                width = int(a + 2), height = int((b & 1) + 6);
        }
    } else {
        range = ((mode >> 4) & 1) | ((mode >> 2) & 3) << 1;
        if ((mode & 15) == 0)
            return false;
        switch ((mode >> 7) & 3) {
        case 0: width = 12, height = int(a + 2); break;
        case 1: width = int(a + 2), height = 12; break;
        // Bits 9 and 10 hold the height here, so both flags taken from them above must be cleared
        // or tall grids would turn into high-precision or dual-plane modes.
        case 2:
            width = int(a + 6), height = int(((mode >> 9) & 3) + 6);
            highPrecision = false, dualPlane = false;
            break;
        default:
            if (((mode >> 5) & 3) == 0)
                width = 6, height = 10;
            else if (((mode >> 5) & 3) == 1)
                width = 10, height = 6;
            else
                return false;
        }
    }
    // Ranges 0 and 1 are reserved. Refusing them also keeps range - 2 from wrapping; the six
    // ranges left give levels 0 to 5, or 6 to 11 with high precision.
    if (range < 2)
        return false;
    out = {width, height, int(range - 2) + (highPrecision ? 6 : 0), dualPlane};
    return true;
}

// Weight-grid infill with the ASTC definition's fixed-point arithmetic.
AstcWeightGrid buildGrid(int footprintWidth, int footprintHeight, int gridWidth, int gridHeight)
{
    AstcWeightGrid grid{uint8_t(gridWidth), uint8_t(gridHeight), uint8_t(gridWidth * gridHeight), {}};
    // Scales texel positions to about 1024 across the footprint. For width 8 and grid width 4, ds
    // is 146, so texel 1 gives gs = (438 + 32) >> 6 = 7: column 0 with fraction 7/16, hence
    // factors 9 and 7 on the top row.
    const int ds = (1024 + footprintWidth / 2) / (footprintWidth - 1);
    const int dt = (1024 + footprintHeight / 2) / (footprintHeight - 1);
    for (int t = 0; t < footprintHeight; ++t) {
        for (int s = 0; s < footprintWidth; ++s) {
            const int gs = (ds * s * (gridWidth - 1) + 32) >> 6;
            const int gt = (dt * t * (gridHeight - 1) + 32) >> 6;
            const int js = gs >> 4, fs = gs & 15;
            const int jt = gt >> 4, ft = gt & 15;
            const int w11 = (fs * ft + 8) >> 4;
            const int factors[4]{16 - fs - ft + w11, fs - w11, ft - w11, w11};
            const int indices[4]{js + jt * gridWidth, js + 1 + jt * gridWidth, js + (jt + 1) * gridWidth, js + 1 + (jt + 1) * gridWidth};
            AstcTexelInfill infill{};
            for (int k = 0; k < 4; ++k) {
                // Zero factors are dropped, so count covers real contributors alone. In the last
                // column the right neighbour's index would wrap to the next row, but its factor is
                // zero there.
                if (factors[k] == 0 || indices[k] >= gridWidth * gridHeight)
                    continue;
                infill.weightIndex[infill.count] = uint8_t(indices[k]);
                infill.factor[infill.count] = uint8_t(factors[k]);
                ++infill.count;
            }
            // Row by row, the same texel order as the partition tables.
            grid.texels.push_back(infill);
        }
    }
    return grid;
}

// Appends to blockModes and weightGrids, so both must be empty on entry. A mode skipped below
// keeps kInvalidMode in the map.
void buildBlockModes(AstcBlockTables& tables)
{
    std::fill(std::begin(tables.blockModeMap), std::end(tables.blockModeMap), AstcBlockTables::kInvalidMode);
    for (uint32_t mode = 0; mode < 2048; ++mode) {
        DecodedMode decoded{};
        if (!decodeBlockMode(mode, decoded))
            continue;
        if (decoded.gridWidth > tables.footprintWidth || decoded.gridHeight > tables.footprintHeight)
            continue;
        // Each plane has its own weights: a 6x6 grid with two planes needs 72 and is refused.
        const int weightCount = decoded.gridWidth * decoded.gridHeight * (decoded.dualPlane ? 2 : 1);
        if (weightCount > AstcBlockTables::kMaxWeights)
            continue;
        const int weightBits = astc::iseBitCount(decoded.weightLevel, weightCount);
        // The format allows 24 to 96 weight bits. A 4x4 grid at level 0 takes 16 and is refused;
        // at level 2 it takes 32.
        if (weightBits < 24 || weightBits > 96)
            continue;
        auto grid = std::find_if(tables.weightGrids.begin(), tables.weightGrids.end(), [&](const AstcWeightGrid& g) {
            return g.width == decoded.gridWidth && g.height == decoded.gridHeight;
        });
        if (grid == tables.weightGrids.end()) {
            tables.weightGrids.push_back(buildGrid(tables.footprintWidth, tables.footprintHeight, decoded.gridWidth, decoded.gridHeight));
            // push_back may have moved the storage, so the iterator is taken again.
            grid = tables.weightGrids.end() - 1;
        }
        tables.blockModeMap[mode] = uint16_t(tables.blockModes.size());
        tables.blockModes.push_back({uint16_t(mode), uint8_t(grid - tables.weightGrids.begin()), uint8_t(decoded.weightLevel),
                                     uint8_t(weightBits), decoded.dualPlane});
    }
}

// Depends on unsigned wraparound and on this exact order of steps; any change would assign texels
// to other partitions than the encoder did.
uint32_t hash52(uint32_t p)
{
    p ^= p >> 15;
    p -= p << 17;
    p += p << 7;
    p += p << 4;
    p ^= p >> 5;
    p += p << 16;
    p ^= p >> 7;
    p ^= p >> 3;
    p ^= p << 6;
    p ^= p >> 17;
    return p;
}

// The ASTC partition hash for a 2D texel.
uint8_t selectPartition(uint32_t seed, uint32_t x, uint32_t y, int partitionCount, bool smallBlock)
{
    if (smallBlock)
        x <<= 1, y <<= 1;
    // Gives each partition count its own patterns: seed 5 with 3 partitions hashes 2053. Multiples
    // of 1024 leave the low two bits, tested below, unchanged.
    seed += uint32_t(partitionCount - 1) * 1024;
    const uint32_t rnum = hash52(seed);
    uint32_t s[8];
    for (int i = 0; i < 8; ++i) {
        s[i] = (rnum >> (4 * i)) & 0xF;
        s[i] *= s[i];
    }
    const int sh1 = (seed & 1) ? ((seed & 2) ? 4 : 5) : (partitionCount == 3 ? 6 : 5);
    const int sh2 = (seed & 1) ? (partitionCount == 3 ? 6 : 5) : ((seed & 2) ? 4 : 5);
    for (int i = 0; i < 8; ++i)
        s[i] >>= (i & 1) ? sh2 : sh1;
    uint32_t a = (s[0] * x + s[1] * y + (rnum >> 14)) & 0x3F;
    uint32_t b = (s[2] * x + s[3] * y + (rnum >> 10)) & 0x3F;
    uint32_t c = (s[4] * x + s[5] * y + (rnum >> 6)) & 0x3F;
    uint32_t d = (s[6] * x + s[7] * y + (rnum >> 2)) & 0x3F;
    // With d and c forced to zero, the comparisons below cannot return a partition beyond the
    // count. Ties go to the lower index.
    if (partitionCount < 4)
        d = 0;
    if (partitionCount < 3)
        c = 0;
    if (a >= b && a >= c && a >= d)
        return 0;
    if (b >= c && b >= d)
        return 1;
    return c >= d ? 2 : 3;
}

void buildPartitions(AstcBlockTables& tables)
{
    // Blocks such as 6x5 (30 texels) count as small and have their coordinates doubled in the
    // hash; 6x6 (36) does not.
    const bool smallBlock = tables.texelCount < 32;
    for (int count = 2; count <= AstcBlockTables::kMaxPartitions; ++count) {
        auto& assignment = tables.partitionOfTexel[count - 2];
        assignment.resize(size_t(1024) * tables.texelCount);
        for (uint32_t seed = 0; seed < 1024; ++seed)
            for (uint32_t y = 0; y < tables.footprintHeight; ++y)
                for (uint32_t x = 0; x < tables.footprintWidth; ++x)
                    assignment[seed * tables.texelCount + y * tables.footprintWidth + x] = selectPartition(seed, x, y, count, smallBlock);
    }
}

}

// Order matters: 5x4 is accepted, 4x5 is not.
bool isAstcFootprint(uint32_t blockWidth, uint32_t blockHeight)
{
    static constexpr uint32_t kFootprints[14][2]{{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6},
                                                 {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    return std::any_of(std::begin(kFootprints), std::end(kFootprints),
                       [&](const uint32_t* f) { return f[0] == blockWidth && f[1] == blockHeight; });
}

bool init_astc_block_tables(uint32_t blockWidth, uint32_t blockHeight, uint32_t depth, AstcBlockTables& tables)
{
    // Refused before anything is written, so tables stays as it was.
    if (depth != 1 || !isAstcFootprint(blockWidth, blockHeight))
        return false;
    tables.footprintWidth = uint8_t(blockWidth);
    tables.footprintHeight = uint8_t(blockHeight);
    tables.footprintDepth = 1;
    tables.texelCount = blockWidth * blockHeight;
    buildBlockModes(tables);
    buildPartitions(tables);
    return true;
}

}
