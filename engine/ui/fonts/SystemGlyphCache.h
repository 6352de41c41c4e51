#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tsl/robin_map.h>

namespace ax {

// One rendered glyph of a system face at one pixel size: 8-bit coverage rows and the metrics that
// place it, in whole pixels from the pen on the baseline (y up).
struct SystemGlyph {
    int32_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    // Empty for a glyph too large to keep; it is rendered again where it is drawn.
    std::vector<uint8_t> coverage;
    bool kept() const { return coverage.size() == size_t(width) * size_t(rows); }
};

// The glyphs system-font text has drawn, by face, pixel size and character, so that a text is laid
// out and drawn without rendering any glyph twice. The coverage kept is bounded: past the budget the
// cache starts over. References stay valid only until the next insertion.
class SystemGlyphCache {
public:
    // Coverage bytes kept in all; a glyph above a sixteenth of it is never kept.
    static constexpr size_t kBudgetBytes = size_t(8) << 20;

    static uint64_t keyOf(uint32_t faceId, int32_t pixelSize, char32_t c);

    const SystemGlyph* find(uint64_t key) const;
    const SystemGlyph& insert(uint64_t key, SystemGlyph glyph);
    void clear();

    size_t size() const { return glyphs.size(); }
    size_t coverageBytes() const { return bytes; }

private:
    tsl::robin_map<uint64_t, SystemGlyph> glyphs;
    size_t bytes = 0;
};

}
