#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/HashLookup.h"
#include "spine/runtime/Attachment.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

class BoneData;
class Skeleton;

// Named attachments per slot. The skin owns its attachments.
class Skin : public SpineObject {
public:
    struct Entry {
        std::string name;
        std::unique_ptr<Attachment> attachment;
    };

    explicit Skin(std::string name) : name(std::move(name)) {}
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    const std::string& getName() const { return name; }

    // Replaces an attachment of the same slot and name.
    void setAttachment(size_t slotIndex, std::string_view attachmentName, std::unique_ptr<Attachment> attachment);
    Attachment* getAttachment(size_t slotIndex, std::string_view attachmentName) const;
    const std::vector<Entry>& getAttachments(size_t slotIndex) const;
    size_t getSlotCount() const { return slots.size(); }

    // Bones that are active only while this skin is on.
    std::vector<BoneData*>& getBones() { return bones; }

    // For each slot that shows an attachment of the old skin, the attachment of the same name in this one.
    void attachAll(Skeleton& skeleton, const Skin& oldSkin) const;

private:
    std::string name;
    std::vector<std::vector<Entry>> slots;
    // Per slot, each name's place in its entries: skins of many attachments are read in linear time.
    std::vector<hlookup::string_map<size_t>> entryIndexes;
    std::vector<BoneData*> bones;
};

}
