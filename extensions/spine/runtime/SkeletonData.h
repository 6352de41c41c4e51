#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/HashLookup.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

class Animation;
class BoneData;
class EventData;
class Skin;
class SlotData;

// Everything a skeleton file holds; shared by every skeleton made from it.
class SkeletonData : public SpineObject {
public:
    SkeletonData();
    SkeletonData(const SkeletonData&) = delete;
    SkeletonData& operator=(const SkeletonData&) = delete;
    ~SkeletonData();

    BoneData* findBone(std::string_view name) const;
    SlotData* findSlot(std::string_view name) const;
    Skin* findSkin(std::string_view name) const;
    EventData* findEvent(std::string_view name) const;
    Animation* findAnimation(std::string_view name) const;

    const std::vector<std::unique_ptr<BoneData>>& getBones() const { return bones; }
    const std::vector<std::unique_ptr<SlotData>>& getSlots() const { return slots; }
    const std::vector<std::unique_ptr<Skin>>& getSkins() const { return skins; }
    const std::vector<std::unique_ptr<EventData>>& getEvents() const { return events; }
    const std::vector<std::unique_ptr<Animation>>& getAnimations() const { return animations; }
    // The skin named "default", holding attachments that belong to no other skin; may be null.
    Skin* getDefaultSkin() const { return defaultSkin; }

    std::string name;
    std::string version;
    std::string hash;
    std::string imagesPath;
    std::string audioPath;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float fps = 30;

    // Filled by the skeleton reader, in file order.
    void addBone(std::unique_ptr<BoneData> bone);
    void addSlot(std::unique_ptr<SlotData> slot);
    // A skin named "default" becomes the default skin.
    void addSkin(std::unique_ptr<Skin> skin);
    void addEvent(std::unique_ptr<EventData> event);
    void addAnimation(std::unique_ptr<Animation> animation);

private:
    std::vector<std::unique_ptr<BoneData>> bones;
    std::vector<std::unique_ptr<SlotData>> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;
    // The first of each name, as a scan from the start would find it: the reader looks up every
    // parent, slot bone and timeline target by name, so lookups must not grow with the skeleton.
    hlookup::string_map<BoneData*> bonesByName;
    hlookup::string_map<SlotData*> slotsByName;
    hlookup::string_map<Skin*> skinsByName;
    hlookup::string_map<EventData*> eventsByName;
    hlookup::string_map<Animation*> animationsByName;
    Skin* defaultSkin = nullptr;
};

}
