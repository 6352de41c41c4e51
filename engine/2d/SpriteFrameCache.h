#pragma once

namespace ax {

// Sprite frames and the sheets they come from. Caching is not built yet.
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

private:
    SpriteFrameCache() = default;
};

}
