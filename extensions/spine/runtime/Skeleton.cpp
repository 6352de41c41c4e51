/*
 * Builds live bones and slots from shared skeleton data and keeps them in the data's order, so an
 * index from the data also addresses the instance. Bones and slots are owned here, while the draw
 * order merely points at the slots. The current skin affects both which bones are active and where
 * attachments are looked up, so changing it goes through setSkin, which refreshes the active
 * flags.
 */
#include "spine/runtime/Skeleton.h"

#include <algorithm>

#include "spine/runtime/Bone.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"

namespace spine {

Skeleton::Skeleton(SkeletonData& data) : data(data)
{
    // The data lists parents before children, so a parent's Bone exists when its child is made.
    for (const auto& boneData : data.getBones()) {
        Bone* parent = boneData->getParent() ? bones[static_cast<size_t>(boneData->getParent()->getIndex())].get() : nullptr;
        bones.push_back(std::make_unique<Bone>(*boneData, *this, parent));
    }
    for (const auto& slotData : data.getSlots()) {
        // Slots refer to their bones directly, so all bones have to exist before this loop.
        Bone& bone = *bones[static_cast<size_t>(slotData->getBoneData().getIndex())];
        slots.push_back(std::make_unique<Slot>(*slotData, bone));
        drawOrder.push_back(slots.back().get());
    }
    // No skin is set yet, so bones that require one start inactive, along with their descendants.
    updateActiveBones();
}

Skeleton::~Skeleton() = default;

void Skeleton::updateActiveBones()
{
    for (auto& bone : bones) {
        const BoneData& boneData = bone->getData();
        // Parents come earlier in the list, so their flag is already current and inactivity
        // spreads down the tree in one pass.
        bool active = !bone->parent || bone->parent->active;
        if (active && boneData.skinRequired) {
            const auto& skinBones = skin ? skin->getBones() : std::vector<BoneData*>();
            // Compared by address: the skin must list this very BoneData, not one of equal name.
            active = std::find(skinBones.begin(), skinBones.end(), &boneData) != skinBones.end();
        }
        bone->active = active;
    }
}

void Skeleton::updateWorldTransform(Physics)
{
    // Inactive bones are skipped and keep whatever world transform they last had.
    for (auto& bone : bones)
        if (bone->active)
            bone->updateWorldTransform();
}

void Skeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose()
{
    for (auto& bone : bones)
        bone->setToSetupPose();
}

void Skeleton::setSlotsToSetupPose()
{
    for (size_t i = 0; i < slots.size(); ++i) {
        // Restores the draw order as well, undoing what draw order keys changed.
        drawOrder[i] = slots[i].get();
        slots[i]->setToSetupPose();
    }
}

Bone* Skeleton::findBone(std::string_view name) const
{
    for (const auto& bone : bones)
        if (bone->getData().getName() == name)
            return bone.get();
    return nullptr;
}

Slot* Skeleton::findSlot(std::string_view name) const
{
    for (const auto& slot : slots)
        if (slot->getData().getName() == name)
            return slot.get();
    return nullptr;
}

void Skeleton::setSkin(std::string_view skinName)
{
    setSkin(skinName.empty() ? nullptr : data.findSkin(skinName));
}

void Skeleton::setSkin(Skin* newSkin)
{
    if (newSkin == skin)
        return;
    // Attachments are switched while `skin` still holds the old skin, which attachAll needs as its
    // source. A null skin skips this, so slots keep what they show.
    if (newSkin) {
        if (skin)
            newSkin->attachAll(*this, *skin);
        else
            for (auto& slot : slots) {
                const auto& name = slot->getData().getAttachmentName();
                // Slots without a setup attachment are left alone, as are those whose attachment
                // the new skin lacks.
                if (name.empty())
                    continue;
                if (Attachment* attachment = newSkin->getAttachment(static_cast<size_t>(slot->getData().getIndex()), name))
                    slot->setAttachment(attachment);
            }
    }
    skin = newSkin;
    // Must follow the assignment, since the active flags are worked out from the current skin.
    updateActiveBones();
}

Attachment* Skeleton::getAttachment(std::string_view slotName, std::string_view attachmentName) const
{
    const Slot* slot = findSlot(slotName);
    return slot ? getAttachment(static_cast<size_t>(slot->getData().getIndex()), attachmentName) : nullptr;
}

Attachment* Skeleton::getAttachment(size_t slotIndex, std::string_view attachmentName) const
{
    // The current skin takes precedence, so it can replace a default attachment by using the same
    // name.
    if (skin)
        if (Attachment* attachment = skin->getAttachment(slotIndex, attachmentName))
            return attachment;
    return data.getDefaultSkin() ? data.getDefaultSkin()->getAttachment(slotIndex, attachmentName) : nullptr;
}

bool Skeleton::setAttachment(std::string_view slotName, std::string_view attachmentName)
{
    Slot* slot = findSlot(slotName);
    if (!slot)
        return false;
    // Handled before the lookup, because clearing a slot needs no attachment to be found.
    if (attachmentName.empty()) {
        slot->setAttachment(nullptr);
        return true;
    }
    Attachment* attachment = getAttachment(static_cast<size_t>(slot->getData().getIndex()), attachmentName);
    if (!attachment)
        return false;
    slot->setAttachment(attachment);
    return true;
}

}
