#pragma once

#include <cstdint>

#include "base/Object.h"
#include "render/MaskedQuad.h"

namespace kelvor {

// A growable array of masked quads; the slots beyond the count are zero when they are made.
class MaskedQuadBatch : public ax::Object {
public:
    // Null when the storage cannot be had.
    static MaskedQuadBatch* create(int64_t capacity);
    ~MaskedQuadBatch() override;

    // False, leaving the batch as it was, when the storage cannot be had or the capacity is negative.
    bool resizeCapacity(int64_t capacity);
    // Opens a slot at index; false when the batch is full or the index is past the count.
    bool insertQuad(int64_t index);
    void removeQuadAtIndex(int64_t index);
    // False for an index outside the capacity; a quad equal to the one in its slot leaves the batch clean.
    bool updateQuad(int64_t index, const MaskedQuad& quad);
    void swapQuads(int64_t first, int64_t second);
    void removeAllQuads();

    int64_t getCapacity() const { return capacity; }
    int64_t getCount() const { return count; }
    MaskedQuad* getQuads() const { return quads; }
    bool isDirty() const { return dirty; }
    void setDirty(bool value) { dirty = value; }

private:
    MaskedQuadBatch() = default;

    int64_t capacity = 0;
    int64_t count = 0;
    MaskedQuad* quads = nullptr;
    bool dirty = false;
};

}
