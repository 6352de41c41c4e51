#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "spine/runtime/Color.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

class Attachment;
class Bone;
class Skin;
class SkeletonData;
class Slot;

// How world transforms treat physics constraints; numbered as the engine passes them. This runtime
// applies no physics, so the mode only keeps the call's shape.
enum class Physics { None = 0, Reset = 1, Update = 2, Pose = 3 };

// One instance of skeleton data: its own bones, slots, draw order, skin and colour.
class Skeleton : public SpineObject {
public:
    explicit Skeleton(SkeletonData& data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;
    ~Skeleton();

    SkeletonData& getData() const { return data; }
    const std::vector<std::unique_ptr<Bone>>& getBones() const { return bones; }
    const std::vector<std::unique_ptr<Slot>>& getSlots() const { return slots; }
    std::vector<Slot*>& getDrawOrder() { return drawOrder; }
    Bone* getRootBone() const { return bones.empty() ? nullptr : bones.front().get(); }
    Color& getColor() { return color; }

    // World transforms of every active bone, parents first.
    void updateWorldTransform(Physics physics);
    void setToSetupPose();
    // Bones only (constraints, which this runtime does not apply, have no pose to reset).
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    Bone* findBone(std::string_view name) const;
    Slot* findSlot(std::string_view name) const;

    Skin* getSkin() const { return skin; }
    // Null, or a name the data lacks, leaves the skeleton without a skin and its attachments as they are.
    void setSkin(std::string_view skinName);
    // Slots showing the old skin's attachments switch to the new skin's of the same name; without an old
    // skin, slots take the new skin's setup attachments.
    void setSkin(Skin* newSkin);

    // From the current skin, then the data's default skin; null when neither has it.
    Attachment* getAttachment(std::string_view slotName, std::string_view attachmentName) const;
    Attachment* getAttachment(size_t slotIndex, std::string_view attachmentName) const;
    // An empty name clears the slot. False, and nothing changes, when the slot or attachment is missing.
    bool setAttachment(std::string_view slotName, std::string_view attachmentName);

    float getX() const { return x; }
    float getY() const { return y; }
    void setPosition(float newX, float newY)
    {
        x = newX;
        y = newY;
    }
    float getScaleX() const { return scaleX; }
    void setScaleX(float value) { scaleX = value; }
    float getScaleY() const { return scaleY; }
    void setScaleY(float value) { scaleY = value; }

    // Seconds the skeleton has been updated for.
    float getTime() const { return time; }
    void setTime(float value) { time = value; }
    void update(float delta) { time += delta; }

private:
    void updateActiveBones();

    SkeletonData& data;
    std::vector<std::unique_ptr<Bone>> bones;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Slot*> drawOrder;
    Skin* skin = nullptr;
    Color color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, time = 0;
};

}
