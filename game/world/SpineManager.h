#pragma once

// The process-wide cache of skeleton data: each skeleton file and each atlas is read once and the data is
// shared by every skeleton node that shows it. Nothing is evicted; the game manager ends the cache.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/Object.h"
#include "spine/EngineTextureLoader.h"

namespace spine {
class Atlas;
class SkeletonData;
}

namespace kelvor {

class SpineManager : public ax::Object {
public:
    static constexpr float kSkeletonScale = 0.16f;

    static SpineManager* getInstance();
    static void destroyInstance();

    ~SpineManager() override;

    // Null, logged once, when the skeleton or its atlas cannot be read; a failed name stays failed, so a
    // missing skeleton is not read again for every entity that asks.
    spine::SkeletonData* getSkeletonData(const std::string& name);
    spine::SkeletonData* loadSkeletonData(std::string_view json, const std::string& atlasFile);

private:
    SpineManager() = default;

    spine::EngineTextureLoader textureLoader;
    std::map<std::string, std::unique_ptr<spine::Atlas>> atlases;
    std::map<std::string, std::unique_ptr<spine::SkeletonData>> skeletons;
    std::set<std::string> failedSkeletons;
};

}
