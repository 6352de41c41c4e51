/*
 * Stores attachments per slot as an ordered entry list plus a name-to-position map, so lookups by
 * name avoid scanning. Both vectors grow together, so one bounds check on slots covers
 * entryIndexes too. Slots receive raw pointers, while the entries keep ownership.
 */
#include "spine/runtime/Skin.h"

#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"

namespace spine {

void Skin::setAttachment(size_t slotIndex, std::string_view attachmentName, std::unique_ptr<Attachment> attachment)
{
    if (slotIndex >= slots.size()) {
        slots.resize(slotIndex + 1);
        entryIndexes.resize(slotIndex + 1);
    }
    std::vector<Entry>& entries = slots[slotIndex];
    // entries.size() is read before the push below, so a new name maps to the position its entry
    // is about to take.
    const auto [place, added] = entryIndexes[slotIndex].try_emplace(std::string(attachmentName), entries.size());
    if (!added) {
        // Assigning destroys the previous attachment, but the entry keeps its position, so the map
        // stays valid.
        entries[place->second].attachment = std::move(attachment);
        return;
    }
    entries.push_back({std::string(attachmentName), std::move(attachment)});
}

Attachment* Skin::getAttachment(size_t slotIndex, std::string_view attachmentName) const
{
    if (slotIndex >= slots.size())
        return nullptr;
    const auto& index = entryIndexes[slotIndex];
    const auto found = index.find(attachmentName);
    return found == index.end() ? nullptr : slots[slotIndex][found->second].attachment.get();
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
            // A name missing here leaves the old skin's attachment showing.
            if (Attachment* replacement = getAttachment(slotIndex, entry.name))
                slot.setAttachment(replacement);
        }
    }
}

}
