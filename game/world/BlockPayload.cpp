#include "world/BlockPayload.h"

#include <cstdint>

#include "base/Log.h"
#include "render/WorldRenderer.h"
#include "world/BaseBlock.h"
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
    if (!inBlockRange(x) || !inBlockRange(y) || w <= 0 || h <= 0 || w > zone->getChunkWidth() ||
        h > zone->getChunkHeight() || int64_t(words.size()) < 3 * w * h) {
        ax::logWarn("{}[WorldZone] Skipping block data {}x{} of {} x {} with {} numbers\n", x, y, w, h, words.size());
        return false;
    }
    WorldRenderer* renderer = zone->getWorldRenderer();
    size_t cell = 0;
    for (int64_t row = 0; row < h; ++row) {
        for (int64_t column = 0; column < w; ++column, ++cell) {
            BaseBlock* block = zone->getBlock(int32_t(x + column), int32_t(y + row), true);
            if (!block)
                continue;
            block->setFromBlockData(words, cell);
            if (renderer && renderer->isBlockVisible(block))
                renderer->queueBlockRender(block);
        }
    }
    zone->clearChunkRequest(int32_t(x), int32_t(y));
    return true;
}

}
