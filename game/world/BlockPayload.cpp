/*
 * Validates a whole element before touching the zone, then walks its rectangle row by row, cutting
 * each row into runs that stay inside one chunk. The chunk is looked up once per run rather than
 * once per cell, and the count applyRun returns moves the column on. clearChunkRequest is called
 * only after the last row.
 */
#include "world/BlockPayload.h"

#include <algorithm>
#include <cstdint>

#include "base/Log.h"
#include "render/WorldRenderer.h"
#include "world/BaseBlock.h"
#include "world/WorldChunk.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

bool isInteger(const ax::Value& value)
{
    const auto kind = value.getType();
    return kind == ax::Value::Type::INTEGER || kind == ax::Value::Type::UNSIGNED || kind == ax::Value::Type::INT64 ||
        kind == ax::Value::Type::UINT64;
}

// Blocks coordinates are 16-bit in the zone; anything past that range lies outside every zone.
bool inBlockRange(int64_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

}

int64_t BlockPayload::applyRun(WorldZone* zone, WorldRenderer* renderer, const ax::ValueVector& words, int32_t x,
    int32_t y, int64_t cells, size_t firstCell)
{
    WorldChunk* chunk = zone->getChunkOfBlock(x, y, true);
    // Returning one, not zero, keeps the column loop in apply moving past a cell that has no
    // chunk.
    if (!chunk)
        return 1;
    // The cells up to the chunk's right edge, or the zone's, lie side by side in the chunk.
    const int32_t column = x - chunk->getOriginX();
    // With chunks 20 wide, x = 38 in the chunk starting at 20 is column 18, so at most 2 cells are
    // taken.
    const int64_t run = std::min({cells, int64_t(zone->getChunkWidth() - column), int64_t(zone->getWidth() - x)});
    const auto firstInChunk = uint32_t(column + (y - chunk->getOriginY()) * zone->getChunkWidth());
    BaseBlock* const* blocks = chunk->getBlocks() + firstInChunk;
    for (int64_t i = 0; i < run; ++i) {
        BaseBlock* block = blocks[i];
        block->setFromBlockData(words, firstCell + size_t(i));
        chunk->markFilled(firstInChunk + uint32_t(i));
        if (renderer && renderer->isBlockVisible(block))
            renderer->queueBlockRender(block);
    }
    return run;
}

bool BlockPayload::apply(WorldZone* zone, const ax::ValueVector& element)
{
    if (element.size() < 5 || !isInteger(element[0]) || !isInteger(element[1]) || !isInteger(element[2]) ||
        !isInteger(element[3]) || element[4].getType() != ax::Value::Type::VECTOR) {
        ax::logWarn("{}[WorldZone] Skipping a block data entry that is not [x, y, w, h, data]\n");
        return false;
    }
    const int64_t x = element[0].asInt64();
    const int64_t y = element[1].asInt64();
    const int64_t w = element[2].asInt64();
    const int64_t h = element[3].asInt64();
    const ax::ValueVector& words = element[4].asValueVector();
    // The order counts: a huge w or h is turned away before 3 * w * h is computed.
    if (!inBlockRange(x) || !inBlockRange(y) || w <= 0 || h <= 0 || w > zone->getChunkWidth() ||
        h > zone->getChunkHeight() || int64_t(words.size()) < 3 * w * h) {
        ax::logWarn("{}[WorldZone] Skipping block data {}x{} of {} x {} with {} numbers\n", x, y, w, h, words.size());
        return false;
    }
    WorldRenderer* renderer = zone->getWorldRenderer();
    for (int64_t row = 0; row < h; ++row) {
        for (int64_t column = 0; column < w;) {
            // Counts cells, not words: with w = 5, row 1 and column 2 give cell 7.
            const size_t cell = size_t(row * w + column);
            column += applyRun(zone, renderer, words, int32_t(x + column), int32_t(y + row), w - column, cell);
        }
    }
    zone->clearChunkRequest(int32_t(x), int32_t(y));
    return true;
}

}
