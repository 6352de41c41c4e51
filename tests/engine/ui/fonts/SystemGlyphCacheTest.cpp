/*
 * Checks that glyph cache keys do not collide and that stored coverage stays within a fixed
 * budget. Glyphs of a chosen area are inserted under hand-picked keys, and the count, the byte
 * total and lookups then show what was kept, what was stored without its coverage and when the
 * cache started over.
 */
#include <gtest/gtest.h>

#include "ui/fonts/SystemGlyphCache.h"

namespace ax {
namespace {

// Coverage takes one byte per pixel, so the area is also the glyph's cost against the budget.
SystemGlyph glyphOfArea(int32_t width, int32_t rows)
{
    SystemGlyph glyph;
    glyph.width = width;
    glyph.rows = rows;
    glyph.coverage.assign(size_t(width) * size_t(rows), 1);
    return glyph;
}

TEST(SystemGlyphCache, KeysTellFacesSizesAndCharactersApart)
{
    // The first four keys differ in one or two parts. The last two join the highest Unicode code
    // point with neighbouring large sizes, where parts packed too tightly would run into each
    // other.
    const uint64_t keys[] = {SystemGlyphCache::keyOf(1, 16, U'a'), SystemGlyphCache::keyOf(2, 16, U'a'),
                             SystemGlyphCache::keyOf(1, 17, U'a'), SystemGlyphCache::keyOf(1, 16, U'b'),
                             SystemGlyphCache::keyOf(1, 16384, 0x10FFFF), SystemGlyphCache::keyOf(1, 16383, 0x10FFFF)};
    for (size_t i = 0; i < std::size(keys); ++i)
        for (size_t j = i + 1; j < std::size(keys); ++j)
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;
}

TEST(SystemGlyphCache, CoverageStaysWithinTheBudget)
{
    SystemGlyphCache cache;
    const SystemGlyph& kept = cache.insert(1, glyphOfArea(10, 10));
    EXPECT_TRUE(kept.kept());
    EXPECT_EQ(cache.find(1), &kept);
    EXPECT_EQ(cache.find(2), nullptr);

    // Too large to keep: the metrics stay, the coverage does not.
    const SystemGlyph& huge = cache.insert(2, glyphOfArea(1024, 1024));
    EXPECT_FALSE(huge.kept());
    EXPECT_EQ(huge.rows, 1024);
    // Only the 10x10 glyph counts.
    EXPECT_EQ(cache.coverageBytes(), 100u);

    // Filling past the budget starts over with the glyph that did not fit.
    const size_t side = 512;
    uint64_t key = 10;
    // Stops when one more glyph of 512 * 512 = 262144 bytes would pass the budget, so the insert
    // after the loop is the one that must clear the cache.
    while (cache.coverageBytes() + side * side <= SystemGlyphCache::kBudgetBytes)
        cache.insert(key++, glyphOfArea(int32_t(side), int32_t(side)));
    cache.insert(key, glyphOfArea(int32_t(side), int32_t(side)));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.coverageBytes(), side * side);
    EXPECT_NE(cache.find(key), nullptr);
}

}
}
