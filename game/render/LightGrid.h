#pragma once

// The light map's texels: W × H of four bytes (red, green, blue, darkness), row by row from the light
// rectangle's top row down, each row from its left column. A texel no block writes keeps 127 in every
// channel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvor {

class LightGrid {
public:
    using Texel = std::array<uint8_t, 4>;
    static constexpr uint8_t kUnwritten = 127;

    // W × H unwritten texels; a size below 1 counts as 1.
    void resize(int32_t width, int32_t height);
    // Every texel unwritten again, the size kept.
    void clear();

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    bool isEmpty() const { return bytes.empty(); }
    bool contains(int32_t column, int32_t row) const;
    // Outside the grid nothing is written: a column past the width must not land in the next row.
    void setTexel(int32_t column, int32_t row, const Texel& texel);
    // The unwritten texel outside the grid.
    Texel getTexel(int32_t column, int32_t row) const;

    const uint8_t* getData() const { return bytes.data(); }
    size_t getByteCount() const { return bytes.size(); }

private:
    size_t offsetOf(int32_t column, int32_t row) const;

    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};

}
