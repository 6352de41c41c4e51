/*
 * Keeps a fixed set of retained blocks and moves them as one rectangle from place to place in the
 * zone. Creation makes the blocks once and ends in the same reset that a reused chunk goes
 * through. The reset takes the chunk size from the zone, so the zone's geometry must be set first.
 * Cells marked as filled are then counted against those inside the zone.
 */
#include "world/WorldChunk.h"

#include <algorithm>
#include <atomic>

#include "world/BaseBlock.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
std::atomic<int64_t> liveChunks{0};
}

WorldChunk::WorldChunk(WorldZone* zone, uint32_t blockCount) : zone(zone), blockCount(blockCount)
{
    ++liveChunks;
}

WorldChunk* WorldChunk::create(WorldZone* zone, int16_t chunkX, int16_t chunkY, uint32_t blockCount)
{
    auto* chunk = new WorldChunk(zone, blockCount);
    chunk->blocks.reserve(blockCount);
    for (uint32_t i = 0; i < blockCount; ++i) {
        BaseBlock* block = BaseBlock::create(zone, 0, 0);
        block->retain();
        chunk->blocks.push_back(block);
    }
    chunk->reset(chunkX, chunkY);
    chunk->autorelease();
    return chunk;
}

int64_t WorldChunk::getLiveCount()
{
    return liveChunks;
}

WorldChunk::~WorldChunk()
{
    for (BaseBlock* block : blocks)
        block->release();
    --liveChunks;
}

void WorldChunk::reset(int16_t newChunkX, int16_t newChunkY)
{
    const int32_t chunkWidth = zone->getChunkWidth();
    const int32_t chunkHeight = zone->getChunkHeight();
    chunkX = newChunkX;
    chunkY = newChunkY;
    originX = int16_t(chunkX * chunkWidth);
    originY = int16_t(chunkY * chunkHeight);
    // Chunks are numbered row by row: with 5 chunks across, chunk (2, 3) has index 17.
    index = int32_t(chunkX) + int32_t(chunkY) * zone->getChunksAcross();
    for (uint32_t i = 0; i < blockCount; ++i) {
        blocks[i]->detach();
        blocks[i]->setCoordinates(int16_t(originX + int32_t(i % uint32_t(chunkWidth))),
            int16_t(originY + int32_t(i / uint32_t(chunkWidth))));
    }
    filled.assign(blockCount, 0);
    filledCount = 0;
    // Chunks at the right and bottom edges may stick out of the zone. With a zone width of 50 and
    // chunks of 20, the chunk at column 40 counts only 10 columns.
    const int32_t columns = std::clamp(zone->getWidth() - originX, 0, chunkWidth);
    const int32_t rows = std::clamp(zone->getHeight() - originY, 0, chunkHeight);
    cellsInZone = uint32_t(columns * rows);
    loadTime = zone->now();
}

void WorldChunk::markFilled(uint32_t cell)
{
    // A cell written twice must count once, or the chunk would pass as complete too early.
    if (cell >= blockCount || filled[cell])
        return;
    filled[cell] = 1;
    ++filledCount;
}

bool WorldChunk::holds(const BaseBlock* block) const
{
    const int32_t column = block->getX() - originX;
    const int32_t row = block->getY() - originY;
    const int32_t chunkWidth = zone->getChunkWidth();
    // Without the column test, a block past the right edge would map to a cell of the next row.
    if (column < 0 || row < 0 || column >= chunkWidth)
        return false;
    const auto cell = uint32_t(column + row * chunkWidth);
    return cell < blockCount && blocks[cell] == block;
}

BaseBlock* WorldChunk::getBlock(int32_t column, int32_t row) const
{
    const int64_t cell = int64_t(column) + int64_t(zone->getChunkWidth()) * row;
    if (column < 0 || row < 0 || cell >= int64_t(blockCount))
        return nullptr;
    return blocks[size_t(cell)];
}

void WorldChunk::detachAll()
{
    for (BaseBlock* block : blocks) {
        block->setDirty(true);
        block->detach();
    }
}

}
