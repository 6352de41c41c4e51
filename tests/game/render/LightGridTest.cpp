/*
 * Checks how LightGrid lays out its four-byte texels and how it treats coordinates and sizes out
 * of range. Both tests start from a 3 × 2 grid and compare texels with the value that resizing and
 * clearing leave behind.
 */
#include <gtest/gtest.h>

#include "render/LightGrid.h"

namespace kelvor::test {
namespace {

using Texel = LightGrid::Texel;
constexpr Texel kUnwritten = {127, 127, 127, 127};

TEST(LightGridTest, TexelsLieRowByRowFromTheTopLeftAndStartUnwritten)
{
    LightGrid grid;
    grid.resize(3, 2);
    ASSERT_EQ(grid.getByteCount(), size_t(3 * 2 * 4));
    for (size_t i = 0; i < grid.getByteCount(); ++i)
        EXPECT_EQ(grid.getData()[i], 127) << i;
    grid.setTexel(2, 1, Texel{1, 2, 3, 4});
    // Row 1 starts after the three texels of row 0.
    const uint8_t* last = grid.getData() + (1 * 3 + 2) * 4;
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Texel{last[0], last[1], last[2], last[3]}), (Texel{1, 2, 3, 4}));
    EXPECT_EQ(grid.getTexel(2, 1), (Texel{1, 2, 3, 4}));
    EXPECT_EQ(grid.getTexel(0, 1), kUnwritten);

    grid.clear();
    EXPECT_EQ(grid.getTexel(2, 1), kUnwritten);
    EXPECT_EQ(grid.getWidth(), 3);
}

TEST(LightGridTest, TexelsOutsideTheGridAreNeitherWrittenNorRead)
{
    LightGrid grid;
    grid.resize(3, 2);
    // Unchecked, (-1, 1) would land on index 1 * 3 - 1 = 2, the last texel of row 0.
    const std::pair<int32_t, int32_t> outside[] = {{3, 0}, {-1, 1}, {0, 2}, {0, -1}};
    for (const auto& [column, row] : outside) {
        grid.setTexel(column, row, Texel{9, 9, 9, 9});
        EXPECT_EQ(grid.getTexel(column, row), kUnwritten) << column << "," << row;
    }
    // Column 3 of row 0 would have been row 1's first texel.
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 3; ++column)
            EXPECT_EQ(grid.getTexel(column, row), kUnwritten) << column << "," << row;
    grid.resize(0, -4);
    EXPECT_EQ(grid.getByteCount(), 4u) << "a size below 1 counts as 1";
}

}
}
