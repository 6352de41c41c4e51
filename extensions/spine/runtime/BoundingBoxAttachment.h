/*
 * Adds only a type identity and a colour to the vertex attachment base, whose inherited
 * constructors and geometry it uses unchanged.
 */
#pragma once

#include "spine/runtime/Color.h"
#include "spine/runtime/VertexAttachment.h"

namespace spine {

// A polygon for hit tests; never drawn.
class BoundingBoxAttachment : public VertexAttachment {
public:
    static const RTTI rtti;

    using VertexAttachment::VertexAttachment;
    const RTTI& getRTTI() const override { return rtti; }
    Color& getColor() { return color; }

private:
    Color color{0.38f, 0.94f, 0, 1};
};

}
