#pragma once

// A fixed rectangle of the zone's blocks. Chunks are pooled by the zone and re-targeted instead of
// freed, so blocks are never allocated while playing once the pool is full.

#include <cstdint>
#include <vector>

#include "base/Object.h"

namespace kelvor {

class BaseBlock;
class WorldZone;

class WorldChunk : public ax::Object {
public:
    static WorldChunk* create(WorldZone* zone, int16_t chunkX, int16_t chunkY, uint32_t blockCount);
    static int64_t getLiveCount();

    ~WorldChunk() override;

    // Moves the chunk and its blocks to another place; their contents stay until overwritten, but nothing
    // of the last place collides any more, and no cell counts as filled.
    void reset(int16_t chunkX, int16_t chunkY);
    // Cell i was written by block data since the last reset.
    void markFilled(uint32_t cell);
    // Every cell that lies inside the zone was written since the last reset; until then the chunk still
    // shows its last place in the cells not written.
    bool isComplete() const { return filledCount >= cellsInZone; }
    // Block belongs to this chunk at its current place.
    bool holds(const BaseBlock* block) const;
    // Null past the block count.
    BaseBlock* getBlock(int32_t column, int32_t row) const;
    // Every block becomes dirty and drops its nodes and collision shape.
    void detachAll();

    int16_t getChunkX() const { return chunkX; }
    int16_t getChunkY() const { return chunkY; }
    int16_t getOriginX() const { return originX; }
    int16_t getOriginY() const { return originY; }
    int32_t getIndex() const { return index; }
    double getLoadTime() const { return loadTime; }
    uint32_t getBlockCount() const { return blockCount; }
    BaseBlock* getBlockAt(uint32_t cell) const { return blocks[cell]; }
    // Block count entries, in cell order.
    BaseBlock* const* getBlocks() const { return blocks.data(); }

private:
    WorldChunk(WorldZone* zone, uint32_t blockCount);

    WorldZone* zone;
    uint32_t blockCount;
    // Retained; cell i is column i mod chunk width, row i div chunk width.
    std::vector<BaseBlock*> blocks;
    int16_t chunkX = 0;
    int16_t chunkY = 0;
    int16_t originX = 0;
    int16_t originY = 0;
    int32_t index = 0;
    double loadTime = 0.0;
    // One flag per cell.
    std::vector<uint8_t> filled;
    uint32_t filledCount = 0;
    uint32_t cellsInZone = 0;
};

}
