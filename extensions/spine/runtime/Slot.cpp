/*
 * Holds a slot's live colours and attachment, which construction fills from the setup data.
 */
#include "spine/runtime/Slot.h"

#include "spine/runtime/Bone.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SlotData.h"

namespace spine {

Slot::Slot(SlotData& data, Bone& bone) : data(data), bone(bone)
{
    setToSetupPose();
}

bool Slot::hasDarkColor() const
{
    return data.hasDarkColor();
}

void Slot::setToSetupPose()
{
    color = data.getColor();
    darkColor = data.getDarkColor();
    const auto& name = data.getAttachmentName();
    // An empty setup name means the slot starts with no attachment, so no lookup is made.
    attachment = name.empty() ? nullptr : bone.getSkeleton().getAttachment(data.getIndex(), name);
}

}
