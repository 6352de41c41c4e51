/*
 * Checks that AssetManager::loadAssets takes sheets in order, logs the outcome of each one it
 * tries and returns false at the first failure. The results are read from captured log text and
 * from the shared sprite frame cache.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "2d/sprites/SpriteFrameCache.h"
#include "shell/AssetManager.h"
#include "support/LogCapture.h"

namespace {

using kelvor::AssetManager;

TEST(AssetManager, LoadingStopsAtTheFirstSheetThatFails)
{
    ax::test::LogCapture log;
    constexpr std::array<std::string_view, 3> sheets = {"masks+hd2.plist", "missing+hd2.plist", "signs+hd2.plist"};
    EXPECT_FALSE(AssetManager::loadAssets(sheets));
    EXPECT_TRUE(log.contains("[AssetManager] Loaded asset masks+hd2.plist\n"));
    EXPECT_TRUE(log.contains("[AssetManager] Failed to load asset missing+hd2.plist\n"));
    // The name appears in no line at all, so the third sheet was not even tried.
    EXPECT_FALSE(log.contains("signs+hd2.plist"));
    EXPECT_TRUE(ax::SpriteFrameCache::getInstance()->isSpriteSheetLoaded("masks+hd2.plist"));
    EXPECT_FALSE(ax::SpriteFrameCache::getInstance()->isSpriteSheetLoaded("signs+hd2.plist"));
}

TEST(AssetManager, ASheetAlreadyLoadedAndAnEmptyListBothSucceed)
{
    constexpr std::array<std::string_view, 1> sheet = {"masks+hd2.plist"};
    // This load comes before the capture, so the line found below belongs to the second call.
    ASSERT_TRUE(AssetManager::loadAssets(sheet));
    ax::test::LogCapture log;
    EXPECT_TRUE(AssetManager::loadAssets(sheet));
    EXPECT_TRUE(log.contains("[AssetManager] Loaded asset masks+hd2.plist\n"));
    EXPECT_TRUE(AssetManager::loadAssets(std::span<const std::string_view>()));
}

}
