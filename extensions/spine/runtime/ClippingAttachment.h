#pragma once

#include "spine/runtime/Color.h"
#include "spine/runtime/VertexAttachment.h"

namespace spine {

class SlotData;

// A polygon that clips the slots drawn after its own, up to and including its end slot.
class ClippingAttachment : public VertexAttachment {
public:
    static const RTTI rtti;

    using VertexAttachment::VertexAttachment;
    const RTTI& getRTTI() const override { return rtti; }

    SlotData* getEndSlot() const { return endSlot; }
    void setEndSlot(SlotData* value) { endSlot = value; }
    Color& getColor() { return color; }

private:
    SlotData* endSlot = nullptr;
    Color color{0.2275f, 0.2275f, 0.8078f, 1};
};

}
