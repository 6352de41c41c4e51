#pragma once

#include <map>
#include <string_view>
#include <utility>

#include "spine/runtime/SpineObject.h"

namespace spine {

class Animation;
class SkeletonData;

// Cross-fade durations, in seconds, between pairs of animations, with a default for other pairs.
class AnimationStateData : public SpineObject {
public:
    explicit AnimationStateData(SkeletonData* skeletonData) : skeletonData(skeletonData) {}

    SkeletonData* getSkeletonData() const { return skeletonData; }
    float getDefaultMix() const { return defaultMix; }
    void setDefaultMix(float value) { defaultMix = value; }

    // False, and nothing set, when either name is not an animation of the skeleton data.
    bool setMix(std::string_view fromName, std::string_view toName, float duration);
    void setMix(const Animation* from, const Animation* to, float duration);
    float getMix(const Animation* from, const Animation* to) const;

private:
    SkeletonData* skeletonData;
    float defaultMix = 0;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes;
};

}
