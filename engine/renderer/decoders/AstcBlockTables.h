#pragma once

// Lookup tables for one ASTC footprint, built before any block of an image is decoded: which block
// modes are valid and what they mean, the weight-grid infill factors and the partition assignments.

#include <cstdint>
#include <vector>

namespace ax {

struct AstcBlockMode {
    uint16_t value;
    uint8_t gridIndex;
    uint8_t weightLevel;
    uint8_t weightBits;
    bool dualPlane;
};

// One texel's contributing weights, as indices into the grid and factors in sixteenths (summing to 16).
struct AstcTexelInfill {
    uint8_t count;
    uint8_t weightIndex[4];
    uint8_t factor[4];
};

struct AstcWeightGrid {
    uint8_t width;
    uint8_t height;
    uint8_t weightCount;
    std::vector<AstcTexelInfill> texels;
};

struct AstcBlockTables {
    static constexpr int kMaxTexels = 216;
    static constexpr int kMaxWeights = 64;
    static constexpr int kMaxPartitions = 4;
    static constexpr int kMaxColourValues = 18;
    static constexpr uint16_t kInvalidMode = 0xffff;

    uint8_t footprintWidth = 0;
    uint8_t footprintHeight = 0;
    uint8_t footprintDepth = 0;
    uint32_t texelCount = 0;
    uint16_t blockModeMap[2048];
    std::vector<AstcBlockMode> blockModes;
    std::vector<AstcWeightGrid> weightGrids;
    // partitionOfTexel[partitions - 2][seed * texelCount + texel] for 2, 3 and 4 partitions.
    std::vector<uint8_t> partitionOfTexel[3];

    uint8_t partitionOf(int partitionCount, uint32_t seed, uint32_t texel) const
    {
        return partitionCount < 2 ? 0 : partitionOfTexel[partitionCount - 2][seed * texelCount + texel];
    }
};

// Whether the tables are built for this 2D footprint: the 14 of the ASTC definition.
bool isAstcFootprint(uint32_t blockWidth, uint32_t blockHeight);

// Builds every valid block mode and every partitioning of a 2D footprint (depth 1); false for any
// other footprint.
bool init_astc_block_tables(uint32_t blockWidth, uint32_t blockHeight, uint32_t depth, AstcBlockTables& tables);

}
