#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Object.h"
#include "base/TexturedVertex.h"

namespace ax {

class Texture2D;

// One texture and a growable array of its quads with the matching indices, for nodes that draw
// many quads in one command. It stores and rearranges quads; drawing is its owner's.
class TextureAtlas : public Object {
public:
    TextureAtlas() = default;
    ~TextureAtlas() override;

    virtual std::string getDescription() const;

    // False, with the texture let go, when the arrays cannot be allocated.
    bool initWithTexture(Texture2D* texture, size_t capacity);
    // Keeps the first quads up to the new capacity; false, with everything freed, when the heap
    // refuses.
    bool resizeCapacity(size_t newCapacity);

    // The caller keeps index <= total < capacity.
    void insertQuad(const TexturedQuad& quad, size_t index);
    // The caller keeps index < total.
    void removeQuadAtIndex(size_t index);
    void removeAllQuads() { totalQuads = 0; }
    // The caller keeps index < capacity.
    void updateQuad(const TexturedQuad& quad, size_t index);
    void increaseQuadCount(size_t amount) { totalQuads += amount; }

    // Marks the atlas dirty: the caller may write through the pointer.
    TexturedQuad* getQuads();
    const uint16_t* getIndices() const { return indices; }
    size_t getTotalQuads() const { return totalQuads; }
    size_t getCapacity() const { return capacity; }
    Texture2D* getTexture() const { return texture; }
    void setTexture(Texture2D* newTexture);
    bool isDirty() const { return dirty; }
    // For an owner that keeps copies of the quads: it clears the mark once its copies are current.
    void clearDirty() { dirty = false; }

    // Six indices a quad, two triangles over the corners of quad after quad; quads past 16,383 wrap,
    // since 16-bit indices address no more.
    static void writeQuadIndices(uint16_t* out, size_t quads);

private:
    void freeArrays();

    uint16_t* indices = nullptr;
    bool dirty = false;
    size_t totalQuads = 0;
    size_t capacity = 0;
    Texture2D* texture = nullptr;
    TexturedQuad* quads = nullptr;
};

}
