#include <gtest/gtest.h>

#include <set>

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
    const std::set<std::string_view> distinct(ax::spriteSheets::queued.begin(), ax::spriteSheets::queued.end());
    EXPECT_EQ(distinct.size(), 25u);
    for (std::string_view sheet : ax::spriteSheets::queued)
        EXPECT_TRUE(sheet.ends_with("+hd2.plist")) << sheet;
}
