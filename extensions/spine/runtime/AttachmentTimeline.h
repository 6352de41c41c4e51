/*
 * Holds the times at which a slot changes its attachment and applies them to a skeleton. The
 * constructor fixes the number of frames; setFrame overwrites an entry and never grows the list,
 * so frame must be below that count.
 */
#pragma once

#include <string>

#include "spine/runtime/Timeline.h"

namespace spine {

// Attachment keys of one slot; an empty name clears the slot.
class AttachmentTimeline : public Timeline {
public:
    AttachmentTimeline(size_t frameCount, int slotIndex);

    int getSlotIndex() const { return slotIndex; }
    void setFrame(size_t frame, float time, std::string attachmentName);
    const std::string& getAttachmentName(size_t frame) const { return names[frame]; }

    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event*>* events, float alpha, MixBlend blend,
        MixDirection direction) override;

private:
    int slotIndex;
    std::vector<std::string> names;
};

}
