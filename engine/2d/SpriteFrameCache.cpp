/*
 * Creates the shared cache on first use; after destroyInstance the next getInstance builds a new
 * one.
 */
#include "2d/SpriteFrameCache.h"

namespace ax {

namespace {
SpriteFrameCache* instance = nullptr;
}

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!instance)
        instance = new SpriteFrameCache();
    return instance;
}

void SpriteFrameCache::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

}
