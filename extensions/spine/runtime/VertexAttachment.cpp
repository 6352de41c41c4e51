/*
 * Transforms vertices to world space, through the slot bone alone when the bones list is empty,
 * otherwise by blending several skeleton bones per vertex. The weighted path walks bones and
 * vertices with separate cursors, because a vertex takes a varying number of entries in each.
 */
#include "spine/runtime/VertexAttachment.h"

#include "spine/runtime/Bone.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"

namespace spine {

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, float* out, size_t offset, size_t stride) const
{
    // count is in floats, two per vertex: offset 2, count 8 and stride 5 give four vertices and an
    // end of 22.
    const size_t end = offset + (count >> 1) * stride;
    if (bones.empty()) {
        const Bone& bone = slot.getBone();
        const float x = bone.getWorldX(), y = bone.getWorldY();
        const float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
        for (size_t v = start, w = offset; w < end; v += 2, w += stride) {
            const float vx = vertices[v], vy = vertices[v + 1];
            out[w] = vx * a + vy * b + x;
            out[w + 1] = vx * c + vy * d + y;
        }
        return;
    }
    // Skip the bone lists and weights of the vertices before `start`.
    size_t v = 0;
    size_t weight = 0;
    // With bone counts 2 and 1, a start of 4 leaves v at 5 and weight at 9.
    for (size_t i = 0; i < start; i += 2) {
        const size_t boneCount = static_cast<size_t>(bones[v]);
        v += boneCount + 1;
        weight += boneCount * 3;
    }
    const auto& skeletonBones = slot.getBone().getSkeleton().getBones();
    for (size_t w = offset; w < end; w += stride) {
        float wx = 0, wy = 0;
        size_t boneCount = static_cast<size_t>(bones[v++]);
        for (; boneCount > 0; --boneCount, ++v, weight += 3) {
            const Bone& bone = *skeletonBones[static_cast<size_t>(bones[v])];
            const float vx = vertices[weight], vy = vertices[weight + 1], influence = vertices[weight + 2];
            // Each influence has its own x, y in that bone's space. Weights are used as stored,
            // not normalised, so a sum other than 1 scales the result.
            wx += (vx * bone.getA() + vy * bone.getB() + bone.getWorldX()) * influence;
            wy += (vx * bone.getC() + vy * bone.getD() + bone.getWorldY()) * influence;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

}
