/*
 * Keeps animations by name in one shared instance, created on first use and rebuilt empty if it is
 * asked for again after destroyInstance().
 */
#include "2d/AnimationCache.h"

#include "2d/Animation.h"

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

AnimationCache::AnimationCache()
{
    animations.max_load_factor(0.5f);
}

AnimationCache::~AnimationCache()
{
    for (auto& [name, animation] : animations)
        animation->release();
}

void AnimationCache::addAnimation(Animation* animation, std::string_view name)
{
    if (!animation)
        return;
    // Retained before anything is released, so storing the same animation again under its name
    // cannot destroy it. On a first insertion this is the reference the entry holds.
    animation->retain();
    auto [slot, inserted] = animations.try_emplace(std::string(name), animation);
    if (inserted)
        return;
    Animation* previous = slot->second;
    slot.value() = animation;
    previous->release();
}

void AnimationCache::removeAnimation(std::string_view name)
{
    const auto found = animations.find(name);
    if (found == animations.end())
        return;
    Animation* animation = found->second;
    animations.erase(found);
    // Released last, once the map no longer holds the pointer.
    animation->release();
}

Animation* AnimationCache::getAnimation(std::string_view name) const
{
    const auto found = animations.find(name);
    return found == animations.end() ? nullptr : found->second;
}

}
