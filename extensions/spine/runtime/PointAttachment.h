#pragma once

#include "spine/runtime/Attachment.h"

namespace spine {

class Bone;

// A point with a direction on its bone; never drawn.
class PointAttachment : public Attachment {
public:
    static const RTTI rtti;

    using Attachment::Attachment;
    const RTTI& getRTTI() const override { return rtti; }

    float x = 0;
    float y = 0;
    float rotation = 0;
};

}
