/*
 * Turns a rectangle's placement and its atlas region into four corner offsets in bone space and
 * matching texture coordinates. updateRegion does this once, and computeWorldVertices then only
 * applies the bone's transform, so the offsets must be brought up to date before world corners are
 * read.
 */
#include "spine/runtime/RegionAttachment.h"

#include "spine/runtime/Atlas.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/MathUtil.h"
#include "spine/runtime/Slot.h"

namespace spine {

const RTTI RegionAttachment::rtti("RegionAttachment");

RegionAttachment::RegionAttachment(std::string name) : Attachment(std::move(name))
{
    // Four x, y pairs; both arrays keep this size, which the loops below rely on.
    offsets.setSize(8, 0.0f);
    uvs.setSize(8, 0.0f);
}

void RegionAttachment::updateRegion()
{
    // The packed image may be smaller than the original: place it inside the attachment's rectangle.
    float localX = -width / 2 * scaleX;
    float localY = -height / 2 * scaleY;
    float localX2 = -localX;
    float localY2 = -localY;
    if (region && region->originalWidth > 0 && region->originalHeight > 0) {
        // Attachment units per original image pixel. With width 100, original width 50, offset 5
        // and packed width 40, the scale is 2 and the rectangle runs from -50 + 10 = -40 to -40 +
        // 80 = 40.
        const float regionScaleX = width / static_cast<float>(region->originalWidth) * scaleX;
        const float regionScaleY = height / static_cast<float>(region->originalHeight) * scaleY;
        localX += region->offsetX * regionScaleX;
        localY += region->offsetY * regionScaleY;
        localX2 = localX + static_cast<float>(region->width) * regionScaleX;
        localY2 = localY + static_cast<float>(region->height) * regionScaleY;
    }
    const float cosine = cosDeg(rotation);
    const float sine = sinDeg(rotation);
    const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
    for (size_t i = 0; i < 8; i += 2) {
        // Rotates about the rectangle's own origin first, then moves by x and y; the other order
        // would swing the position too.
        offsets[i] = corners[i] * cosine - corners[i + 1] * sine + x;
        offsets[i + 1] = corners[i] * sine + corners[i + 1] * cosine + y;
    }
    if (!region)
        return;
    // Corners of the packed image, measured from the original image's top-left corner.
    const float left = region->offsetX;
    const float right = left + static_cast<float>(region->width);
    // offsetY counts up from the bottom edge, while image rows count down from the top. An
    // original height of 64 with offset 4 and height 50 gives top 10 and bottom 60.
    const float top = static_cast<float>(region->originalHeight) - region->offsetY - static_cast<float>(region->height);
    const float bottom = top + static_cast<float>(region->height);
    // Same corner order as `corners`, so each texture pair belongs to the offset pair at the same
    // index.
    const float imageCorners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (size_t i = 0; i < 8; i += 2)
        region->imageToUV(imageCorners[i], imageCorners[i + 1], uvs[i], uvs[i + 1]);
}

void RegionAttachment::computeWorldVertices(const Bone& bone, float* out, size_t offset, size_t stride) const
{
    const float x0 = bone.getWorldX(), y0 = bone.getWorldY();
    const float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
    // `offset` advances by `stride` per corner, leaving room for other vertex data between the
    // positions.
    for (size_t i = 0; i < 8; i += 2, offset += stride) {
        const float ox = offsets[i], oy = offsets[i + 1];
        out[offset] = ox * a + oy * b + x0;
        out[offset + 1] = ox * c + oy * d + y0;
    }
}

void RegionAttachment::computeWorldVertices(const Slot& slot, float* out, size_t offset, size_t stride) const
{
    computeWorldVertices(slot.getBone(), out, offset, stride);
}

}
