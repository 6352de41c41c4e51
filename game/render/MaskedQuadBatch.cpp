/*
 * Keeps masked quads in one block of memory: slots below the count are in use, the rest up to the
 * capacity are spare. Inserting or updating never grows the block; only resizeCapacity does.
 * Methods that change the quads raise the dirty flag and leave clearing it to the caller of
 * setDirty.
 */
#include "render/MaskedQuadBatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/Log.h"

namespace kelvor {

MaskedQuadBatch* MaskedQuadBatch::create(int64_t capacity)
{
    auto* batch = new MaskedQuadBatch();
    if (!batch->resizeCapacity(capacity)) {
        delete batch;
        return nullptr;
    }
    batch->autorelease();
    return batch;
}

MaskedQuadBatch::~MaskedQuadBatch()
{
    std::free(quads);
}

bool MaskedQuadBatch::resizeCapacity(int64_t newCapacity)
{
    constexpr auto kLargest = int64_t(std::numeric_limits<size_t>::max() / sizeof(MaskedQuad));
    void* grown = nullptr;
    // Capacity 0 still asks for one quad, since realloc with size 0 may free the block and return
    // null.
    if (newCapacity >= 0 && newCapacity <= kLargest)
        grown = std::realloc(quads, size_t(newCapacity == 0 ? 1 : newCapacity) * sizeof(MaskedQuad));
    if (!grown) {
        ax::logError("{}[MaskedQuadBatch] Allocation for {} capacity failed\n", newCapacity);
        return false;
    }
    // Assigned only after the check, because a failed realloc leaves the old block valid. A
    // successful one may move it, so pointers from getQuads do not outlive a resize.
    quads = static_cast<MaskedQuad*>(grown);
    if (newCapacity > capacity)
        std::fill(quads + capacity, quads + newCapacity, MaskedQuad{});
    capacity = newCapacity;
    if (count > capacity)
        count = capacity;
    dirty = true;
    return true;
}

bool MaskedQuadBatch::insertQuad(int64_t index)
{
    if (count >= capacity || index < 0 || index > count)
        return false;
    // With 3 quads, inserting at 1 moves two quads to slots 2 and 3; slot 1 keeps its old content
    // until updateQuad fills it.
    std::memmove(static_cast<void*>(quads + index + 1), quads + index, size_t(count - index) * sizeof(MaskedQuad));
    ++count;
    dirty = true;
    return true;
}

void MaskedQuadBatch::removeQuadAtIndex(int64_t index)
{
    if (index < 0 || index >= count)
        return;
    std::memmove(static_cast<void*>(quads + index), quads + index + 1, size_t(count - index - 1) * sizeof(MaskedQuad));
    --count;
    dirty = true;
}

bool MaskedQuadBatch::updateQuad(int64_t index, const MaskedQuad& quad)
{
    if (index < 0 || index >= capacity)
        return false;
    // A sprite that writes what its slot holds (a hidden one moving) leaves the uploaded quads as they are.
    if (index < count && std::memcmp(&quads[index], &quad, sizeof(MaskedQuad)) == 0)
        return true;
    quads[index] = quad;
    // Writing slot 5 at a count of 3 raises the count to 6; slots 3 and 4 then count as used with
    // whatever they held.
    if (index + 1 > count)
        count = index + 1;
    dirty = true;
    return true;
}

void MaskedQuadBatch::swapQuads(int64_t first, int64_t second)
{
    if (first < 0 || second < 0 || first >= count || second >= count)
        return;
    std::swap(quads[first], quads[second]);
    dirty = true;
}

void MaskedQuadBatch::removeAllQuads()
{
    std::fill(quads, quads + capacity, MaskedQuad{});
    count = 0;
    dirty = true;
}

}
