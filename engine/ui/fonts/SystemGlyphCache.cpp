/*
 * Keeps rendered glyphs in a hash map under one packed 64-bit key and drops them all at once when
 * their coverage would pass the budget.
 */
#include "ui/fonts/SystemGlyphCache.h"

#include <utility>

namespace ax {

// 21 bits of character, 15 of pixel size (sizes stop at 16384) and the face above them.
uint64_t SystemGlyphCache::keyOf(uint32_t faceId, int32_t pixelSize, char32_t c)
{
    return (uint64_t(faceId) << 36) | (uint64_t(uint32_t(pixelSize) & 0x7fff) << 21) | uint64_t(c & 0x1fffff);
}

const SystemGlyph* SystemGlyphCache::find(uint64_t key) const
{
    const auto it = glyphs.find(key);
    return it == glyphs.end() ? nullptr : &it->second;
}

const SystemGlyph& SystemGlyphCache::insert(uint64_t key, SystemGlyph glyph)
{
    // The limit is 512 KiB; width and rows stay, so kept() turns false.
    if (glyph.coverage.size() > kBudgetBytes / 16) {
        glyph.coverage.clear();
        glyph.coverage.shrink_to_fit();
    }
    // Cleared before inserting, so the returned reference survives.
    if (bytes + glyph.coverage.size() > kBudgetBytes)
        clear();
    bytes += glyph.coverage.size();
    return glyphs.insert_or_assign(key, std::move(glyph)).first->second;
}

void SystemGlyphCache::clear()
{
    glyphs.clear();
    bytes = 0;
}

}
