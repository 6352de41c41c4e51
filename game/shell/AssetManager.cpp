/*
 * Loads sprite sheets into the shared sprite frame cache, in list order, and logs the outcome of
 * each one it tries.
 */
#include "shell/AssetManager.h"

#include "2d/sprites/SpriteFrameCache.h"
#include "base/Log.h"

namespace kelvor {

bool AssetManager::loadEssentialAssets()
{
    return loadAssets(essentialAssets);
}

bool AssetManager::loadAssets(std::span<const std::string_view> sheets)
{
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    for (std::string_view sheet : sheets) {
        cache->addSpriteFramesWithFile(sheet, ax::SpriteFrameCache::kPlistFormat);
        // The cache is asked afterwards, since the result of the load is taken from there.
        if (!cache->isSpriteSheetLoaded(sheet)) {
            ax::logWarn("{}[AssetManager] Failed to load asset {}\n", sheet);
            return false;
        }
        ax::logInfo("{}[AssetManager] Loaded asset {}\n", sheet);
    }
    return true;
}

}
