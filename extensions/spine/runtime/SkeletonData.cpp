/*
 * Stores the parts of a loaded skeleton in owning vectors and answers lookups by name through hash
 * maps kept beside them. The add calls go through addNamed, which enters an item in both; the find
 * calls go through findNamed, which returns null for an unknown name. The maps and the default
 * skin are plain pointers to objects the vectors own, so a found pointer must not outlive the
 * SkeletonData.
 */
#include "spine/runtime/SkeletonData.h"

#include "spine/runtime/Animation.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/EventData.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/SlotData.h"

namespace spine {

namespace {

template <typename T>
void addNamed(std::vector<std::unique_ptr<T>>& items, hlookup::string_map<T*>& byName, std::unique_ptr<T> item)
{
    // Indexed before the move below empties `item`. emplace keeps an entry that is already there,
    // so of two bones named "arm" both stay in the list and findBone returns the first.
    byName.emplace(item->getName(), item.get());
    items.push_back(std::move(item));
}

template <typename T>
T* findNamed(const hlookup::string_map<T*>& byName, std::string_view name)
{
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

}

SkeletonData::SkeletonData() = default;

// Animations and skins refer to bones and slots, so they go first.
SkeletonData::~SkeletonData()
{
    animations.clear();
    skins.clear();
    slots.clear();
    bones.clear();
}

void SkeletonData::addBone(std::unique_ptr<BoneData> bone)
{
    addNamed(bones, bonesByName, std::move(bone));
}

void SkeletonData::addSlot(std::unique_ptr<SlotData> slot)
{
    addNamed(slots, slotsByName, std::move(slot));
}

void SkeletonData::addSkin(std::unique_ptr<Skin> skin)
{
    if (skin->getName() == "default")
        defaultSkin = skin.get();
    addNamed(skins, skinsByName, std::move(skin));
}

void SkeletonData::addEvent(std::unique_ptr<EventData> event)
{
    addNamed(events, eventsByName, std::move(event));
}

void SkeletonData::addAnimation(std::unique_ptr<Animation> animation)
{
    addNamed(animations, animationsByName, std::move(animation));
}

BoneData* SkeletonData::findBone(std::string_view name) const
{
    return findNamed(bonesByName, name);
}

SlotData* SkeletonData::findSlot(std::string_view name) const
{
    return findNamed(slotsByName, name);
}

Skin* SkeletonData::findSkin(std::string_view name) const
{
    return findNamed(skinsByName, name);
}

EventData* SkeletonData::findEvent(std::string_view name) const
{
    return findNamed(eventsByName, name);
}

Animation* SkeletonData::findAnimation(std::string_view name) const
{
    return findNamed(animationsByName, name);
}

}
