#pragma once

namespace ax {

// Named sprite-frame animations. Caching is not built yet.
class AnimationCache {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

private:
    AnimationCache() = default;
};

}
