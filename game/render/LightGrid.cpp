/*
 * Stores texels in one flat byte array, four bytes each, with a single bounds test shared by reads
 * and writes.
 */
#include "render/LightGrid.h"

#include <algorithm>

namespace kelvor {

void LightGrid::resize(int32_t newWidth, int32_t newHeight)
{
    // The clamp keeps the buffer from being empty after a resize, whatever the window gives.
    width = std::max(1, newWidth);
    height = std::max(1, newHeight);
    bytes.assign(size_t(width) * size_t(height) * 4, kUnwritten);
}

void LightGrid::clear()
{
    std::fill(bytes.begin(), bytes.end(), kUnwritten);
}

bool LightGrid::contains(int32_t column, int32_t row) const
{
    return column >= 0 && row >= 0 && column < width && row < height;
}

size_t LightGrid::offsetOf(int32_t column, int32_t row) const
{
    // Callers test contains first, since a negative index would wrap here. In a grid 10 wide,
    // column 3 of row 2 starts at byte (2 × 10 + 3) × 4 = 92.
    return (size_t(row) * size_t(width) + size_t(column)) * 4;
}

void LightGrid::setTexel(int32_t column, int32_t row, const Texel& texel)
{
    if (!contains(column, row))
        return;
    std::copy(texel.begin(), texel.end(), bytes.begin() + std::ptrdiff_t(offsetOf(column, row)));
}

LightGrid::Texel LightGrid::getTexel(int32_t column, int32_t row) const
{
    if (!contains(column, row))
        return {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    const size_t i = offsetOf(column, row);
    return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

}
