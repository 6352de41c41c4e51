/*
 * Turns a bone's local pose into its world transform. A bone without a parent starts from the
 * skeleton's scale and position; any other combines its pose with the parent's stored matrix as
 * its inherit mode asks. The parent's values are read as they stand, so a parent must be updated
 * before its children.
 */
#include "spine/runtime/Bone.h"

#include <cmath>

#include "spine/runtime/BoneData.h"
#include "spine/runtime/MathUtil.h"
#include "spine/runtime/Skeleton.h"

namespace spine {

Bone::Bone(BoneData& data, Skeleton& skeleton, Bone* parent) : data(data), skeleton(skeleton), parent(parent)
{
    // The parent stores this bone's address, so the bone must stay at the same place in memory.
    if (parent)
        parent->children.push_back(this);
    setToSetupPose();
}

void Bone::setToSetupPose()
{
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
    shearX = data.shearX;
    shearY = data.shearY;
}

float Bone::getWorldRotationX() const
{
    // The local x axis maps to the column (a, c), so a = 0 and c = 1 give 90 degrees.
    return atan2Deg(c, a);
}

void Bone::updateWorldTransform()
{
    const float skeletonScaleX = skeleton.getScaleX();
    const float skeletonScaleY = skeleton.getScaleY();
    if (parent) {
        updateWorldTransformWithParent(*parent);
        return;
    }
    const float rotationX = rotation + shearX;
    const float rotationY = rotation + 90 + shearY;
    // Skeleton scale stretches the world axes, not the bone's, so its x part multiplies the row a,
    // b and its y part the row c, d.
    a = cosDeg(rotationX) * scaleX * skeletonScaleX;
    b = cosDeg(rotationY) * scaleY * skeletonScaleX;
    c = sinDeg(rotationX) * scaleX * skeletonScaleY;
    d = sinDeg(rotationY) * scaleY * skeletonScaleY;
    worldX = x * skeletonScaleX + skeleton.getX();
    worldY = y * skeletonScaleY + skeleton.getY();
}

void Bone::updateWorldTransformWithParent(const Bone& parentBone)
{
    float pa = parentBone.a, pb = parentBone.b, pc = parentBone.c, pd = parentBone.d;
    // The origin goes through the parent's full matrix in every mode; inherit only affects a to d.
    // Under a parent turned 90 degrees (0 -1; 1 0), a local x of 10 moves the bone 10 along world
    // y.
    worldX = pa * x + pb * y + parentBone.worldX;
    worldY = pc * x + pd * y + parentBone.worldY;

    switch (data.inherit) {
    case Inherit::Normal: {
        const float rotationY = rotation + 90 + shearY;
        const float la = cosDeg(rotation + shearX) * scaleX;
        const float lb = cosDeg(rotationY) * scaleY;
        const float lc = sinDeg(rotation + shearX) * scaleX;
        const float ld = sinDeg(rotationY) * scaleY;
        a = pa * la + pb * lc;
        b = pa * lb + pb * ld;
        c = pc * la + pd * lc;
        d = pc * lb + pd * ld;
        // Returns past the scaling at the end: the parent's matrix already contains the skeleton's
        // scale, which would otherwise count twice.
        return;
    }
    case Inherit::OnlyTranslation: {
        const float rotationY = rotation + 90 + shearY;
        a = cosDeg(rotation + shearX) * scaleX;
        b = cosDeg(rotationY) * scaleY;
        c = sinDeg(rotation + shearX) * scaleX;
        d = sinDeg(rotationY) * scaleY;
        break;
    }
    case Inherit::NoRotationOrReflection: {
        // Keep the parent's scale and shear but none of its rotation or mirroring.
        const float sx = skeleton.getScaleX() == 0 ? 1 : skeleton.getScaleX();
        const float sy = skeleton.getScaleY() == 0 ? 1 : skeleton.getScaleY();
        float squared = pa * pa + pc * pc;
        float parentRotation;
        // This is the squared length of the parent's x axis. When it is close to zero its angle
        // means nothing, so the other branch takes the rotation from the y axis.
        if (squared > 0.0001f) {
            // The determinant over the squared length gives the y scale relative to x. For an
            // unsheared parent scaled 2 by 3 that is 6 / 4 = 1.5, and the rebuilt pd is 2 × 1.5 =
            // 3. The absolute value drops mirroring.
            squared = std::fabs(pa * pd - pb * pc) / squared;
            pa /= sx;
            pc /= sy;
            pb = pc * squared;
            pd = pa * squared;
            parentRotation = atan2Deg(pc, pa);
        } else {
            pa = 0;
            pc = 0;
            parentRotation = 90 - atan2Deg(pd, pb);
        }
        // The rebuilt matrix still holds the parent's angle, so it is subtracted here to cancel
        // out.
        const float rx = rotation + shearX - parentRotation;
        const float ry = rotation + shearY - parentRotation + 90;
        const float la = cosDeg(rx) * scaleX;
        const float lb = cosDeg(ry) * scaleY;
        const float lc = sinDeg(rx) * scaleX;
        const float ld = sinDeg(ry) * scaleY;
        a = pa * la - pb * lc;
        b = pa * lb - pb * ld;
        c = pc * la + pd * lc;
        d = pc * lb + pd * ld;
        break;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection: {
        // The parent's rotation (and, for NoScale, its mirroring) without its scale.
        const float sx = skeleton.getScaleX() == 0 ? 1 : skeleton.getScaleX();
        const float sy = skeleton.getScaleY() == 0 ? 1 : skeleton.getScaleY();
        const float cosine = cosDeg(rotation);
        const float sine = sinDeg(rotation);
        // The bone's rotated x axis as seen through the parent, with the skeleton's scale divided
        // out because it is multiplied back in at the end.
        float za = (pa * cosine + pb * sine) / sx;
        float zc = (pc * cosine + pd * sine) / sy;
        float length = std::sqrt(za * za + zc * zc);
        if (length > 0.00001f) {
            za /= length;
            zc /= length;
        }
        length = std::sqrt(za * za + zc * zc);
        // A negative determinant means mirroring. One negative skeleton scale already explains it,
        // so the y axis flips only when the parent chain mirrors beyond that.
        if (data.inherit == Inherit::NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
            length = -length;
        // The y axis is rebuilt at a right angle to x, which discards the parent's shear: (1, 0)
        // gives (0, 1), or (0, -1) when length was negated.
        const float turned = kPi / 2 + std::atan2(zc, za);
        const float zb = std::cos(turned) * length;
        const float zd = std::sin(turned) * length;
        const float la = cosDeg(shearX) * scaleX;
        const float lb = cosDeg(90 + shearY) * scaleY;
        const float lc = sinDeg(shearX) * scaleX;
        const float ld = sinDeg(90 + shearY) * scaleY;
        a = za * la + zb * lc;
        b = za * lb + zb * ld;
        c = zc * la + zd * lc;
        d = zc * lb + zd * ld;
        break;
    }
    }
    // The modes that reach this point left the skeleton's scale out of their matrix.
    a *= skeleton.getScaleX();
    b *= skeleton.getScaleX();
    c *= skeleton.getScaleY();
    d *= skeleton.getScaleY();
}

}
