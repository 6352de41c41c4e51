#pragma once

// The cache of skeleton data for animated characters. The skeletons themselves come with the world's
// entities; the game manager ends the cache when it is destroyed.

namespace kelvor {

class SpineManager {
public:
    static SpineManager* getInstance();
    static void destroyInstance();

private:
    SpineManager() = default;
};

}
