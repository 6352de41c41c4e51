/*
 * Stores mix durations by ordered pair of animation pointers, so a mix set from A to B says
 * nothing about B to A.
 */
#include "spine/runtime/AnimationStateData.h"

#include "spine/runtime/SkeletonData.h"

namespace spine {

bool AnimationStateData::setMix(std::string_view fromName, std::string_view toName, float duration)
{
    const Animation* from = skeletonData ? skeletonData->findAnimation(fromName) : nullptr;
    const Animation* to = skeletonData ? skeletonData->findAnimation(toName) : nullptr;
    if (!from || !to)
        return false;
    // Setting a pair again overwrites its duration; a pair never set follows later changes of
    // defaultMix.
    setMix(from, to, duration);
    return true;
}

void AnimationStateData::setMix(const Animation* from, const Animation* to, float duration)
{
    mixes[{from, to}] = duration;
}

float AnimationStateData::getMix(const Animation* from, const Animation* to) const
{
    const auto found = mixes.find({from, to});
    return found == mixes.end() ? defaultMix : found->second;
}

}
