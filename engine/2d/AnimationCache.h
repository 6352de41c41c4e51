#pragma once

#include <string>
#include <string_view>

#include "base/HashLookup.h"

namespace ax {

class Animation;

// Named sprite-frame animations; each entry holds a reference.
class AnimationCache {
public:
    static AnimationCache* getInstance();
    // Releases every animation.
    static void destroyInstance();

    // Retains the animation; an earlier one under the name is released.
    void addAnimation(Animation* animation, std::string_view name);
    void removeAnimation(std::string_view name);
    // Null when none is stored under the name.
    Animation* getAnimation(std::string_view name) const;

private:
    AnimationCache();
    ~AnimationCache();

    hlookup::string_map<Animation*> animations;
};

}
