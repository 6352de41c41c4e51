#include "spine/runtime/Skin.h"

#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"

namespace spine {

void Skin::setAttachment(size_t slotIndex, std::string_view attachmentName, std::unique_ptr<Attachment> attachment)
{
    if (slotIndex >= slots.size())
        slots.resize(slotIndex + 1);
    for (auto& entry : slots[slotIndex])
        if (entry.name == attachmentName) {
            entry.attachment = std::move(attachment);
            return;
        }
    slots[slotIndex].push_back({std::string(attachmentName), std::move(attachment)});
}

Attachment* Skin::getAttachment(size_t slotIndex, std::string_view attachmentName) const
{
    if (slotIndex >= slots.size())
        return nullptr;
    for (const auto& entry : slots[slotIndex])
        if (entry.name == attachmentName)
            return entry.attachment.get();
    return nullptr;
}

const std::vector<Skin::Entry>& Skin::getAttachments(size_t slotIndex) const
{
    static const std::vector<Entry> none;
    return slotIndex < slots.size() ? slots[slotIndex] : none;
}

void Skin::attachAll(Skeleton& skeleton, const Skin& oldSkin) const
{
    const auto& skeletonSlots = skeleton.getSlots();
    for (size_t slotIndex = 0; slotIndex < oldSkin.slots.size() && slotIndex < skeletonSlots.size(); ++slotIndex) {
        Slot& slot = *skeletonSlots[slotIndex];
        for (const auto& entry : oldSkin.slots[slotIndex]) {
            if (slot.getAttachment() != entry.attachment.get())
                continue;
            if (Attachment* replacement = getAttachment(slotIndex, entry.name))
                slot.setAttachment(replacement);
        }
    }
}

}
