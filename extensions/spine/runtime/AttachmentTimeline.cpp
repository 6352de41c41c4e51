/*
 * Switches the attachment of one slot as an animation plays. Keys are kept as parallel lists of
 * times and names; apply picks the key for the current time, and the name is looked up through the
 * skeleton on each call. Nothing is blended, so alpha is ignored.
 */
#include "spine/runtime/AttachmentTimeline.h"

#include "spine/runtime/Bone.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"

namespace spine {

namespace {

void attach(Skeleton& skeleton, Slot& slot, const std::string& name)
{
    slot.setAttachment(name.empty() ? nullptr : skeleton.getAttachment(static_cast<size_t>(slot.getData().getIndex()), name));
}

}

AttachmentTimeline::AttachmentTimeline(size_t frameCount, int slotIndex) : Timeline(frameCount, 1), slotIndex(slotIndex), names(frameCount)
{
    propertyIds.push_back(makePropertyId(Property::Attachment, slotIndex));
}

void AttachmentTimeline::setFrame(size_t frame, float time, std::string attachmentName)
{
    frames[frame] = time;
    names[frame] = std::move(attachmentName);
}

void AttachmentTimeline::apply(Skeleton& skeleton, float, float time, std::vector<Event*>*, float, MixBlend blend, MixDirection direction)
{
    Slot& slot = *skeleton.getSlots()[static_cast<size_t>(slotIndex)];
    if (!slot.getBone().isActive())
        return;
    // While mixing out the keys are not followed: Setup puts the setup attachment back, and other
    // blends leave the slot alone.
    if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup)
            attach(skeleton, slot, slot.getData().getAttachmentName());
        return;
    }
    // No key holds yet, so blends other than Setup and First keep whatever the slot shows.
    if (time < frameTime(0)) {
        if (blend == MixBlend::Setup || blend == MixBlend::First)
            attach(skeleton, slot, slot.getData().getAttachmentName());
        return;
    }
    attach(skeleton, slot, names[search(time)]);
}

}
