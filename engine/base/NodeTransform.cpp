/*
 * Turns a node's placement properties into matrices and uses them to carry points between node,
 * parent and world space. Setters store a value and call markTransformDirty; nothing is computed
 * until getTransformToParent is asked, which builds the matrix, folds in an additional transform
 * and caches the result. World transforms are not cached here: they are multiplied up the parent
 * chain on each call. The conversions and hit tests at the end rest on those products or on a
 * matrix the caller passes in.
 */
#include "base/Node.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/Camera.h"
#include "base/Director.h"

namespace ax {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.29578f;

// The tolerance is absolute, about 0.00000012. From 2 upwards neighbouring floats lie further
// apart than that, so for sizes in points this amounts to an exact comparison; it only forgives
// rounding in small values such as anchors and fractions.
bool nearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= FLT_EPSILON;
}

}

// ---- Transform properties ----

void Node::markTransformDirty()
{
    // These belong together: the matrix, its inverse, the model-view of the next visit and world
    // transforms cached by generation all depend on the same properties. Leaving one out would let
    // that value go stale.
    transformDirty = true;
    inverseDirty = true;
    transformUpdated = true;
    ++transformGeneration;
}

void Node::setScaleX(float scale)
{
    // An unchanged value returns early here and in the setters below, because raising the flags
    // makes the next visit compose the matrices of the whole subtree again.
    if (scaleX == scale)
        return;
    scaleX = scale;
    markTransformDirty();
}

void Node::setScaleY(float scale)
{
    if (scaleY == scale)
        return;
    scaleY = scale;
    markTransformDirty();
}

void Node::setScaleZ(float scale)
{
    if (scaleZ == scale)
        return;
    scaleZ = scale;
    markTransformDirty();
}

void Node::setScaleXY(float sx, float sy)
{
    if (scaleX == sx && scaleY == sy)
        return;
    scaleX = sx;
    scaleY = sy;
    markTransformDirty();
}

void Node::setScale(float scale)
{
    if (scaleX == scale && scaleY == scale && scaleZ == scale)
        return;
    scaleX = scaleY = scaleZ = scale;
    markTransformDirty();
}

void Node::setPositionXY(float x, float y)
{
    // The last condition lets a call with the current point still end placement by normalized
    // position; otherwise the next change of the parent's size would move the node away again.
    if (position.x == x && position.y == y && !usingNormalizedPosition)
        return;
    position = Vec2(x, y);
    markTransformDirty();
    usingNormalizedPosition = false;
}

void Node::getPositionXY(float* x, float* y) const
{
    if (x)
        *x = position.x;
    if (y)
        *y = position.y;
}

void Node::setPositionZ(float z)
{
    if (positionZ == z)
        return;
    positionZ = z;
    markTransformDirty();
}

void Node::setPosition3D(const Vec3& p)
{
    setPositionZ(p.z);
    setPositionXY(p.x, p.y);
}

void Node::setPositionNormalized(const Vec2& p)
{
    // Equal fractions end the call only if the mode is already on: after setPositionXY the same
    // fraction has to take hold again.
    if (nearlyEqual(normalizedPosition.x, p.x) && nearlyEqual(normalizedPosition.y, p.y) && usingNormalizedPosition)
        return;
    // Only the fraction is stored. The points depend on the parent's size, so applyParentTransform
    // works them out during the visit.
    normalizedPosition = p;
    usingNormalizedPosition = true;
    normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::setSkewX(float angle)
{
    if (skewX == angle)
        return;
    skewX = angle;
    markTransformDirty();
}

void Node::setSkewY(float angle)
{
    if (skewY == angle)
        return;
    skewY = angle;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    if (nearlyEqual(anchorPoint.x, anchor.x) && nearlyEqual(anchorPoint.y, anchor.y))
        return;
    anchorPoint = anchor;
    anchorPointInPoints = Vec2(anchor.x * contentSize.width, anchor.y * contentSize.height);
    markTransformDirty();
}

void Node::setContentSize(const Size& size)
{
    if (nearlyEqual(contentSize.width, size.width) && nearlyEqual(contentSize.height, size.height))
        return;
    contentSize = size;
    anchorPointInPoints = Vec2(anchorPoint.x * size.width, anchorPoint.y * size.height);
    // Reaches the children as FLAGS_CONTENT_SIZE_DIRTY in the next visit.
    contentSizeDirty = true;
    markTransformDirty();
}

void Node::setCornerPositioning(bool enabled)
{
    if (cornerPositioning == enabled)
        return;
    cornerPositioning = enabled;
    markTransformDirty();
}

void Node::setVisible(bool newVisible)
{
    if (visible == newVisible)
        return;
    visible = newVisible;
    // A hidden node is skipped by the visit and misses changes of its ancestors, so its model-view
    // must be composed again when it reappears. Hiding needs no such work.
    if (visible)
        markTransformDirty();
}

void Node::setRotation(float angle)
{
    // Both angles: after a skewed rotation, a plain one to the same x angle must still take effect.
    if (rotationSkewX == angle && rotationSkewY == angle)
        return;
    rotationSkewX = rotationSkewY = angle;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewX(float angle)
{
    if (rotationSkewX == angle)
        return;
    rotationSkewX = angle;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewY(float angle)
{
    if (rotationSkewY == angle)
        return;
    rotationSkewY = angle;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation)
{
    if (rotationX == rotation.x && rotationY == rotation.y && rotationSkewX == rotation.z && rotationSkewY == rotation.z)
        return;
    rotationX = rotation.x;
    rotationY = rotation.y;
    rotationSkewX = rotationSkewY = rotation.z;
    markTransformDirty();
    updateRotationQuat();
}

void Node::updateRotationQuat()
{
    // A quaternion holds sines and cosines of half the turn. The z angle is negated below, so a
    // positive rotation turns clockwise with y pointing up: for 90 degrees and no tilt, hz is -45
    // degrees, giving z = -0.707 and w = 0.707.
    const float hx = rotationX * 0.5f * kRadiansPerDegree;
    const float hy = rotationY * 0.5f * kRadiansPerDegree;
    // A skewed z rotation is applied to the matrix directly, not through the quaternion.
    const float hz = rotationSkewX == rotationSkewY ? -rotationSkewX * 0.5f * kRadiansPerDegree : 0.0f;
    const float cx = std::cos(hx), sx = std::sin(hx);
    const float cy = std::cos(hy), sy = std::sin(hy);
    const float cz = std::cos(hz), sz = std::sin(hz);
    rotationQuat.x = sx * cy * cz - cx * sy * sz;
    rotationQuat.y = cx * sy * cz + sx * cy * sz;
    rotationQuat.z = cx * cy * sz - sx * sy * cz;
    rotationQuat.w = cx * cy * cz + sx * sy * sz;
}

void Node::setRotationQuat(const Quaternion& q)
{
    // Kept exactly as given; the angles are derived from it for the getters. Setting both skew
    // angles to the same value makes composeRotation use the quaternion alone.
    rotationQuat = q;
    rotationX = std::atan2(2.0f * (q.y * q.z + q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kDegreesPerRadian;
    // Rounding can push the sine just past 1, where asin gives NaN. The clamp brings it back to 1,
    // which yields 90 degrees.
    rotationY = std::asin(std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f)) * kDegreesPerRadian;
    rotationSkewX = rotationSkewY =
        -std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kDegreesPerRadian;
    markTransformDirty();
}

// ---- Transforms ----

void Node::updateTransform()
{
    for (Node* child : children)
        child->updateTransform();
}

void Node::composeRotation(float x, float y) const
{
    Mat4 translation;
    Mat4::createTranslation(x, y, positionZ, &translation);
    Mat4::createRotation(rotationQuat, &transformToParent);
    float* m = transformToParent.m;
    // Adds the skewed turn on top of the tilt. With rotationSkewX 30, rotationSkewY 0 and no tilt,
    // sx is -0.5 and cx 0.866: the x axis stays (1, 0) and the y axis becomes (0.5, 0.866).
    if (rotationSkewX != rotationSkewY) {
        const float ax = -rotationSkewX * kRadiansPerDegree;
        const float ay = -rotationSkewY * kRadiansPerDegree;
        const float cx = std::cos(ax), sx = std::sin(ax);
        const float cy = std::cos(ay), sy = std::sin(ay);
        // Copied first because the lines below overwrite the entries that later lines still need.
        const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
        m[0] = cy * m0 - sx * m1;
        m[4] = cy * m4 - sx * m5;
        m[8] = cy * m8 - sx * m9;
        m[1] = sy * m0 + cx * m1;
        m[5] = sy * m4 + cx * m5;
        m[9] = sy * m8 + cx * m9;
    }
    transformToParent = translation * transformToParent;
}

void Node::computeTransformToParent() const
{
    float x = position.x;
    float y = position.y;
    // Makes position name the unscaled lower left corner: the anchor offset added here cancels the
    // one taken off at the end. With position (10, 20) and anchor offset (50, 25), x and y become
    // 60 and 45, and the final translation is again (10, 20). At scale 2 it is (-40, -5), as
    // scaling still happens about the anchor.
    if (cornerPositioning) {
        x += anchorPointInPoints.x;
        y += anchorPointInPoints.y;
    }
    // Points into the member's own storage, so it stays valid when transformToParent is assigned
    // again below.
    float* m = transformToParent.m;
    // The quaternion alone does not prove there is no turn, since updateRotationQuat leaves its z
    // at zero when the skew angles differ.
    const bool unrotated = rotationQuat.x == 0.0f && rotationQuat.y == 0.0f && rotationQuat.z == 0.0f &&
                           rotationSkewX == rotationSkewY;
    // Without a turn about x or y every step below keeps the matrix in the plane.
    planarToParent = rotationQuat.x == 0.0f && rotationQuat.y == 0.0f;
    if (unrotated) {
        // The product with an identity rotation, without building it; adding zero turns -0 into +0 as the
        // product does, so both paths give the same bits.
        Mat4::createTranslation(x + 0.0f, y + 0.0f, positionZ + 0.0f, &transformToParent);
    } else {
        composeRotation(x, y);
    }
    const float scales[3] = {scaleX, scaleY, scaleZ};
    // The matrix is stored by columns, and scaling a column equals multiplying by the scale on the
    // right: the scale acts before the rotation, along the node's own axes.
    for (int column = 0; column < 3; ++column) {
        if (scales[column] == 1.0f)
            continue;
        for (int row = 0; row < 3; ++row)
            m[column * 4 + row] *= scales[column];
    }
    if (skewX != 0.0f || skewY != 0.0f) {
        // Only the two shear terms are set; the rest comes from the default identity. A skewX of
        // 45 gives m[4] = 1, which carries the point (0, 10) to (10, 10).
        Mat4 skew;
        skew.m[1] = std::tan(skewY * kRadiansPerDegree);
        skew.m[4] = std::tan(skewX * kRadiansPerDegree);
        transformToParent = transformToParent * skew;
    }
    // Moves the anchor to the origin of node space. It has to come last so that the offset passes
    // through rotation, scale and skew: with position (200, 100), anchor offset (50, 25) and scale
    // 2, the translation becomes 200 - 100 = 100 and 100 - 50 = 50.
    if (anchorPointInPoints.x != 0.0f || anchorPointInPoints.y != 0.0f) {
        const float px = anchorPointInPoints.x;
        const float py = anchorPointInPoints.y;
        m[12] += -px * m[0] - py * m[4];
        m[13] += -px * m[1] - py * m[5];
        m[14] += -px * m[2] - py * m[6];
    }
}

const Mat4& Node::getTransformToParent() const
{
    if (transformDirty)
        computeTransformToParent();
    // A matrix just rebuilt from the properties becomes the new plain one before the extra
    // transform is applied. The extra transform acts first on a point, then the plain one.
    if (additionalTransforms) {
        if (transformDirty)
            additionalTransforms->plain = transformToParent;
        if (transformUpdated)
            transformToParent = additionalTransforms->plain * additionalTransforms->additional;
    }
    // The extra transform may tilt the node, so the flag set from the quaternion no longer
    // suffices.
    if (additionalTransforms && (transformDirty || transformUpdated))
        planarToParent = transformToParent.isPlanar();
    // Cleared last, as the steps above still ask whether the matrix was rebuilt.
    additionalTransformDirty = false;
    transformDirty = false;
    return transformToParent;
}

void Node::setTransformToParent(const Mat4& transform)
{
    // Replaces the matrix without touching the properties. Clearing transformDirty keeps the next
    // getter from overwriting it; the next setter that marks the transform dirty brings the matrix
    // of the properties back.
    transformToParent = transform;
    planarToParent = transform.isPlanar();
    transformDirty = false;
    transformUpdated = true;
    ++transformGeneration;
    if (additionalTransforms)
        additionalTransforms->plain = transform;
}

void Node::setAdditionalTransform(const Mat4* transform)
{
    if (transform) {
        if (!additionalTransforms) {
            additionalTransforms = std::make_unique<AdditionalTransforms>();
            // A stale matrix does no harm here: transformDirty is then still set, and the getter
            // replaces plain with the rebuilt one.
            additionalTransforms->plain = transformToParent;
        }
        additionalTransforms->additional = *transform;
    } else if (additionalTransforms) {
        transformToParent = additionalTransforms->plain;
        planarToParent = transformToParent.isPlanar();
        additionalTransforms.reset();
    }
    inverseDirty = true;
    additionalTransformDirty = true;
    transformUpdated = true;
    ++transformGeneration;
}

const Mat4& Node::getTransformFromParent() const
{
    if (inverseDirty) {
        // Goes through the getter so that a pending change is worked in before inverting.
        transformFromParent = getTransformToParent().getInversed();
        inverseDirty = false;
    }
    return transformFromParent;
}

AffineTransform Node::get2DTransformToParent() const
{
    return AffineTransform::fromMat4(getTransformToParent());
}

AffineTransform Node::get2DTransformFromParent() const
{
    return AffineTransform::fromMat4(getTransformFromParent());
}

Mat4 Node::getTransformToAncestor(const Node* ancestor) const
{
    Mat4 transform = getTransformToParent();
    // Stops below the ancestor, whose own transform is left out. An ancestor that is not on the
    // chain, or null, gives the transform to the world.
    for (const Node* p = parent; p && p != ancestor; p = p->parent)
        transform = p->getTransformToParent() * transform;
    return transform;
}

AffineTransform Node::get2DTransformToAncestor(const Node* ancestor) const
{
    AffineTransform transform = get2DTransformToParent();
    // The same walk with the operands swapped, because concat applies its first argument first.
    for (const Node* p = parent; p && p != ancestor; p = p->parent)
        transform = AffineTransform::concat(transform, p->get2DTransformToParent());
    return transform;
}

Mat4 Node::getTransformToWorld() const
{
    return getTransformToAncestor(nullptr);
}

AffineTransform Node::get2DTransformToWorld() const
{
    return get2DTransformToAncestor(nullptr);
}

Mat4 Node::getTransformFromWorld() const
{
    return getTransformToWorld().getInversed();
}

AffineTransform Node::get2DTransformFromWorld() const
{
    return AffineTransform::invert(get2DTransformToWorld());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    Vec3 result;
    // The 1 is the w component, which makes the translation count; the point is taken at depth
    // zero and the resulting z is dropped.
    getTransformFromWorld().transformVector(worldPoint.x, worldPoint.y, 0.0f, 1.0f, &result);
    return Vec2(result.x, result.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    Vec3 result;
    getTransformToWorld().transformVector(nodePoint.x, nodePoint.y, 0.0f, 1.0f, &result);
    return Vec2(result.x, result.y);
}

Vec2 Node::getWorldPosition() const
{
    return convertToWorldSpace(Vec2(anchorPoint.x * contentSize.width, anchorPoint.y * contentSize.height));
}

bool Node::hitTest(const Vec2& worldPoint) const
{
    const Vec2 local = convertToNodeSpace(worldPoint);
    // All four edges count as inside: with a width of 100, a local x of exactly 100 is a hit.
    return local.x >= 0.0f && local.x <= contentSize.width && local.y >= 0.0f && local.y <= contentSize.height;
}

bool Node::hitTestScreenPoint(const Vec2& screenPoint, Camera* camera, const Mat4& worldToNode, const Rect& rect,
                              Vec3* hitPoint)
{
    if (!camera || rect.size.width <= 0.0f || rect.size.height <= 0.0f)
        return false;
    const Vec3 nearWorld = camera->unproject(Vec3(screenPoint.x, screenPoint.y, -1.0f));
    const Vec3 farWorld = camera->unproject(Vec3(screenPoint.x, screenPoint.y, 1.0f));
    Vec3 nearPoint;
    Vec3 farPoint;
    worldToNode.transformVector(nearWorld.x, nearWorld.y, nearWorld.z, 1.0f, &nearPoint);
    worldToNode.transformVector(farWorld.x, farWorld.y, farWorld.z, 1.0f, &farPoint);

    const Vec3 corner(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 right = Vec3(rect.getMaxX(), rect.origin.y, 0.0f) - corner;
    const Vec3 up = Vec3(rect.origin.x, rect.getMaxY(), 0.0f) - corner;
    Vec3 normal;
    Vec3::cross(right, up, &normal);
    const Vec3 direction = farPoint - nearPoint;
    const float along = normal.dot(direction);
    if (along == 0.0f)
        return false;
    // Solves for the place where the ray meets the rectangle's plane. For a rectangle of 10 by 10
    // at the origin, the normal is (0, 0, 100). A ray from (5, 5, 10) to (5, 5, -10) gives along =
    // -2000 and t = (0 - 1000) / -2000 = 0.5, so the hit is (5, 5, 0).
    const float t = (normal.dot(corner) - normal.dot(nearPoint)) / along;
    const Vec3 hit = nearPoint + direction * t;
    // Filled in even if the point lies outside the rectangle, but left alone by the early returns
    // above.
    if (hitPoint)
        *hitPoint = hit;
    return rect.containsPoint(Vec2(hit.x, hit.y));
}

bool Node::initAsFullScreen()
{
    // With corner positioning, a node at position (0, 0) covers the window although its anchor is
    // in the middle, and it still scales and turns about that middle.
    setCornerPositioning(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(director->getWindowSize());
    return true;
}

}
