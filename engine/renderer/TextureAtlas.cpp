/*
 * Keeps a heap array of quads beside an index array that is filled once per allocation and depends
 * only on quad positions. Inserting, removing and updating therefore shift or overwrite quads
 * alone and leave the indices as they are. Each of those edits marks the atlas dirty, so an owner
 * holding copies knows to refresh them. Initialising or resizing must succeed before quads are
 * written.
 */
#include "renderer/TextureAtlas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "renderer/Texture2D.h"

namespace ax {

namespace {

constexpr size_t kIndicesPerQuad = 6;

// Counts whose byte size would wrap around are refused before they reach the heap.
template <typename T>
bool fitsInMemory(size_t count)
{
    // Dividing avoids the very overflow being tested for. The spare factor of six means a quad
    // count that passes can also be multiplied into an index count without wrapping.
    return count <= SIZE_MAX / sizeof(T) / kIndicesPerQuad;
}

// Grows or shrinks a malloc'ed array; new space is zeroed. Null (the old block kept) on failure.
template <typename T>
T* reallocZeroed(T* block, size_t oldCount, size_t newCount)
{
    if (!fitsInMemory<T>(newCount))
        return nullptr;
    // A size of zero may make realloc free the block and return null, which would look like a
    // failure, so one element is kept.
    if (newCount == 0)
        newCount = 1;
    auto* grown = static_cast<T*>(std::realloc(block, newCount * sizeof(T)));
    if (grown && newCount > oldCount)
        std::memset(static_cast<void*>(grown + oldCount), 0, (newCount - oldCount) * sizeof(T));
    return grown;
}

}

TextureAtlas::~TextureAtlas()
{
    freeArrays();
    if (texture)
        texture->release();
}

std::string TextureAtlas::getDescription() const
{
    return fmt::format("<TextureAtlas | totalQuads = {}>", totalQuads);
}

bool TextureAtlas::initWithTexture(Texture2D* newTexture, size_t newCapacity)
{
    capacity = newCapacity;
    totalQuads = 0;
    setTexture(newTexture);
    freeArrays();
    if (fitsInMemory<TexturedQuad>(capacity)) {
        quads = static_cast<TexturedQuad*>(std::calloc(std::max<size_t>(capacity, 1), sizeof(TexturedQuad)));
        indices = static_cast<uint16_t*>(std::calloc(std::max<size_t>(capacity, 1) * kIndicesPerQuad, sizeof(uint16_t)));
    }
    // One array may have been allocated without the other; freeArrays copes with either being
    // null.
    if (!quads || !indices) {
        freeArrays();
        setTexture(nullptr);
        capacity = 0;
        return false;
    }
    writeQuadIndices(indices, capacity);
    dirty = true;
    return true;
}

bool TextureAtlas::resizeCapacity(size_t newCapacity)
{
    if (newCapacity == capacity)
        return true;
    // Both old counts are taken before capacity changes, since they tell reallocZeroed where the
    // new, unzeroed space begins.
    const size_t oldCapacity = quads ? capacity : 0;
    const size_t oldIndexCount = indices ? capacity * kIndicesPerQuad : 0;
    totalQuads = std::min(totalQuads, newCapacity);
    capacity = newCapacity;

    TexturedQuad* newQuads = reallocZeroed(quads, oldCapacity, newCapacity);
    if (newQuads)
        quads = newQuads;
    // Skipped when the quads failed, so the multiplication runs only on a capacity that
    // fitsInMemory has accepted.
    uint16_t* newIndices = newQuads ? reallocZeroed(indices, oldIndexCount, newCapacity * kIndicesPerQuad) : nullptr;
    if (newIndices)
        indices = newIndices;
    if (!newQuads || !newIndices) {
        freeArrays();
        totalQuads = 0;
        capacity = 0;
        return false;
    }
    writeQuadIndices(indices, capacity);
    dirty = true;
    return true;
}

void TextureAtlas::insertQuad(const TexturedQuad& quad, size_t index)
{
    // With 5 quads and index 2, quads 2 to 4 move to 3 to 5. The ranges overlap, hence memmove;
    // appending at index 5 moves nothing.
    if (index < totalQuads)
        std::memmove(quads + index + 1, quads + index, (totalQuads - index) * sizeof(TexturedQuad));
    ++totalQuads;
    quads[index] = quad;
    dirty = true;
}

void TextureAtlas::removeQuadAtIndex(size_t index)
{
    const size_t following = totalQuads - index - 1;
    if (following > 0)
        std::memmove(quads + index, quads + index + 1, following * sizeof(TexturedQuad));
    --totalQuads;
    dirty = true;
}

void TextureAtlas::updateQuad(const TexturedQuad& quad, size_t index)
{
    quads[index] = quad;
    // Writing past the end extends the count: with 3 quads, index 5 makes it 6, and slots 3 and 4
    // are counted with whatever they hold.
    totalQuads = std::max(totalQuads, index + 1);
    dirty = true;
}

TexturedQuad* TextureAtlas::getQuads()
{
    dirty = true;
    return quads;
}

void TextureAtlas::setTexture(Texture2D* newTexture)
{
    // Retaining first keeps the texture alive when the same one is set again and the atlas holds
    // its last reference.
    if (newTexture)
        newTexture->retain();
    if (texture)
        texture->release();
    texture = newTexture;
}

void TextureAtlas::writeQuadIndices(uint16_t* out, size_t quads)
{
    for (size_t i = 0; i < quads; ++i, out += kIndicesPerQuad) {
        // Quad 2 starts at corner 8 and gives triangles 8, 9, 10 and 11, 10, 9, which share the
        // edge 9 to 10.
        const auto base = uint16_t(i * 4);
        out[0] = base;
        out[1] = uint16_t(base + 1);
        out[2] = uint16_t(base + 2);
        out[3] = uint16_t(base + 3);
        out[4] = uint16_t(base + 2);
        out[5] = uint16_t(base + 1);
    }
}

void TextureAtlas::freeArrays()
{
    std::free(quads);
    std::free(indices);
    quads = nullptr;
    indices = nullptr;
}

}
