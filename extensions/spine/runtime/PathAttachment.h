#pragma once

#include "spine/runtime/VertexAttachment.h"

namespace spine {

// A Bézier path for path constraints, which this runtime reads but does not apply; never drawn.
class PathAttachment : public VertexAttachment {
public:
    static const RTTI rtti;

    using VertexAttachment::VertexAttachment;
    const RTTI& getRTTI() const override { return rtti; }

    Vector<float>& getLengths() { return lengths; }
    bool closed = false;
    bool constantSpeed = true;

private:
    Vector<float> lengths;
};

}
