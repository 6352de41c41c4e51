/*
 * Pins startup constants to literal values: the names, order and count of the sprite sheet lists,
 * and the pixel formats that PVR header codes map to. The tests only read the tables, so they may
 * run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/PvrFormatTables.h"
#include "base/StartupConstants.h"

TEST(StartupConstants, SpriteSheetListsHoldTheLoadingOrder)
{
    EXPECT_EQ(ax::spriteSheets::essential.size(), 2u);
    EXPECT_EQ(ax::spriteSheets::essential.front(), "guiv2.plist");
    EXPECT_EQ(ax::spriteSheets::essential.back(), "title.plist");
    EXPECT_EQ(ax::spriteSheets::queued.size(), 25u);
    EXPECT_EQ(ax::spriteSheets::queued.front(), "accents+hd2.plist");
    EXPECT_EQ(ax::spriteSheets::queued[13], "biome-arctic+hd2.plist");
    EXPECT_EQ(ax::spriteSheets::queued.back(), "biome-temperate-background+hd2.plist");
    // A set drops repeats, so a size of 25 proves that no sheet is queued twice.
    const std::set<std::string_view> distinct(ax::spriteSheets::queued.begin(), ax::spriteSheets::queued.end());
    EXPECT_EQ(distinct.size(), 25u);
    for (std::string_view sheet : ax::spriteSheets::queued)
        EXPECT_TRUE(sheet.ends_with("+hd2.plist")) << sheet;
}

TEST(StartupConstants, PvrTablesMapHeaderCodesToPixelFormats)
{
    using ax::backend::PixelFormat;
    EXPECT_EQ(ax::PvrV2FormatTable.size(), 11u);
    EXPECT_EQ(ax::PvrV3FormatTable.size(), 30u);
    struct Case {
        uint64_t key;
        PixelFormat format;
    };
    // Large keys carry channel letters in the low four bytes and bit widths in the high four:
    // 0x0005060500626772 reads r, g, b with 5, 6 and 5 bits.
    const Case v3Cases[] = {
        {0x0808080861626772ull, PixelFormat::RGBA8},
        {0x0808080861726762ull, PixelFormat::BGRA8},
        {0x0005060500626772ull, PixelFormat::R5G6B5},
        {0x0000000800000061ull, PixelFormat::R8},
        {0x000008080000616cull, PixelFormat::RG8},
        {2, PixelFormat::PVRTC4},
        {27, PixelFormat::ASTC4x4},
        {40, PixelFormat::ASTC12x12},
    };
    for (const auto& c : v3Cases)
        EXPECT_EQ(ax::PvrV3FormatTable.at(c.key), c.format) << std::hex << c.key;
    EXPECT_EQ(ax::PvrV3FormatTable.count(4), 0u);
    // The codes and the ASTC enumerators must run in step: code 40 gives ASTC4x4 + 13, which the
    // table above expects as ASTC12x12.
    for (uint64_t code = 27; code <= 40; ++code)
        EXPECT_EQ(uint32_t(ax::PvrV3FormatTable.at(code)), uint32_t(PixelFormat::ASTC4x4) + uint32_t(code - 27));
    EXPECT_EQ(ax::PvrV2FormatTable.at(0x19), PixelFormat::PVRTC4A);
    EXPECT_EQ(ax::PvrV2FormatTable.count(0x14), 0u);
}
