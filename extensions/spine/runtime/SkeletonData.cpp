#include "spine/runtime/SkeletonData.h"

#include "spine/runtime/Animation.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/EventData.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/SlotData.h"

namespace spine {

namespace {

template <typename T>
T* findNamed(const std::vector<std::unique_ptr<T>>& items, std::string_view name)
{
    for (const auto& item : items)
        if (item->getName() == name)
            return item.get();
    return nullptr;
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
    bones.push_back(std::move(bone));
}

void SkeletonData::addSlot(std::unique_ptr<SlotData> slot)
{
    slots.push_back(std::move(slot));
}

void SkeletonData::addSkin(std::unique_ptr<Skin> skin)
{
    if (skin->getName() == "default")
        defaultSkin = skin.get();
    skins.push_back(std::move(skin));
}

void SkeletonData::addEvent(std::unique_ptr<EventData> event)
{
    events.push_back(std::move(event));
}

void SkeletonData::addAnimation(std::unique_ptr<Animation> animation)
{
    animations.push_back(std::move(animation));
}

BoneData* SkeletonData::findBone(std::string_view name) const
{
    return findNamed(bones, name);
}

SlotData* SkeletonData::findSlot(std::string_view name) const
{
    return findNamed(slots, name);
}

Skin* SkeletonData::findSkin(std::string_view name) const
{
    return findNamed(skins, name);
}

EventData* SkeletonData::findEvent(std::string_view name) const
{
    return findNamed(events, name);
}

Animation* SkeletonData::findAnimation(std::string_view name) const
{
    return findNamed(animations, name);
}

}
