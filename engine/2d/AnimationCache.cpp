#include "2d/AnimationCache.h"

namespace ax {

namespace {
AnimationCache* instance = nullptr;
}

AnimationCache* AnimationCache::getInstance()
{
    if (!instance)
        instance = new AnimationCache();
    return instance;
}

void AnimationCache::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

}
