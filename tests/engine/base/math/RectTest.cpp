/*
 * Checks rectangle geometry with worked cases: points and circles against a rectangle, unions, and
 * bounding boxes after a transform. The matrix route is checked against the affine one, which has
 * its own test with known numbers. Rectangles are given as origin and size, so (10, 20, 30, 40)
 * reaches to (40, 60).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/math/AffineTransform.h"
#include "base/math/Mat4.h"
#include "base/math/Quaternion.h"
#include "base/math/Rect.h"

TEST(Rect, ContainsPointIncludesAllEdges)
{
    const ax::Rect rect(10, 20, 30, 40);
    struct Case {
        ax::Vec2 point;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true},
        {{40, 60}, true},
        {{40, 20}, true},
        {{25, 30}, true},
        {{9.999f, 30}, false},
        {{40.001f, 30}, false},
        {{25, 60.001f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect.containsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;
}

TEST(Rect, IntersectsCircleTestsSidesThenCorners)
{
    const ax::Rect rect(0, 0, 10, 10);
    struct Case {
        ax::Vec2 center;
        float radius;
        bool intersects;
    };
    // Touching counts as intersecting. From (12, 12) the corner (10, 10) is √8 ≈ 2.83 away, so
    // radius 2.9 reaches it and 2.8 does not; (-3, -4) is exactly 5 from the origin.
    const Case cases[] = {
        {{5, 5}, 1, true},
        {{-2, 5}, 2, true},
        {{-2.1f, 5}, 2, false},
        {{5, 13}, 3, true},
        {{12, 12}, 2.9f, true},
        {{12, 12}, 2.8f, false},
        {{-3, -4}, 5, true},
        {{-3, -4}, 4.99f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect.intersectsCircle(c.center, c.radius), c.intersects) << c.center.x << "," << c.center.y << " r " << c.radius;
}

TEST(Rect, UnionOrdersNegativeSpansFirst)
{
    struct Case {
        ax::Rect a, b, expected;
    };
    // A negative size extends to the left or down. In the last case x runs 2 to 4 and -1 to 0, y
    // runs 0 to 3 and -2 to 1, so the union starts at (-1, -2) and measures 5 by 5.
    const Case cases[] = {
        {{0, 0, -10, -10}, {0, 0, 5, 5}, {-10, -10, 15, 15}},
        {{0, 0, 1, 1}, {5, 5, 1, 1}, {0, 0, 6, 6}},
        {{2, 2, 1, 1}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {{4, 0, -2, 3}, {-1, 1, 1, -3}, {-1, -2, 5, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.unionWithRect(c.b), c.expected);
        // The order of the operands must not matter.
        EXPECT_EQ(c.b.unionWithRect(c.a), c.expected);
    }
}

TEST(Rect, AffineTransformGivesTheBoundingBoxOfTheCorners)
{
    const ax::Rect rect(0, 0, 40, 20);
    EXPECT_EQ(ax::Rect::applyAffineTransform(rect, ax::AffineTransform::IDENTITY), rect);
    const ax::AffineTransform shifted = ax::AffineTransform::translate(ax::AffineTransform::IDENTITY, 80, 40);
    EXPECT_EQ(ax::Rect::applyAffineTransform(rect, shifted), ax::Rect(80, 40, 40, 20));
    // A quarter turn with the node convention: (x, y) goes to (y, −x).
    const ax::AffineTransform turned = ax::AffineTransform::make(0, -1, 1, 0, 0, 0);
    // The far corner (40, 20) goes to (20, -40), so the box starts at y = -40 and its sides swap
    // lengths.
    EXPECT_EQ(ax::Rect::applyAffineTransform(rect, turned), ax::Rect(0, -40, 20, 40));
    // x becomes 1 - 2x and runs from -79 to 1; y becomes 1 + y / 2 and runs from 1 to 11. The
    // mirrored edges must be put in order again.
    const ax::AffineTransform mirrored = ax::AffineTransform::make(-2, 0, 0, 0.5f, 1, 1);
    EXPECT_EQ(ax::Rect::applyAffineTransform(rect, mirrored), ax::Rect(-79, 1, 80, 10));
}

TEST(Rect, MatrixTransformAgreesWithTheAffineForm)
{
    const ax::Rect rect(-5, 3, 12, 7);
    ax::Mat4 rotation, translation;
    // The quaternion holds the sine and cosine of half the angle, so this turns by 0.6 radians
    // about z.
    ax::Mat4::createRotation({0, 0, std::sin(0.3f), std::cos(0.3f)}, &rotation);
    // The shift of 5 along z has no place in a 2D result and must not affect it.
    ax::Mat4::createTranslation(10, -20, 5, &translation);
    const ax::Mat4 m = translation * rotation;
    const ax::Rect viaMatrix = ax::Rect::applyTransform(rect, m);
    const ax::Rect viaAffine = ax::Rect::applyAffineTransform(rect, ax::AffineTransform::fromMat4(m));
    EXPECT_NEAR(viaMatrix.origin.x, viaAffine.origin.x, 1e-4f);
    EXPECT_NEAR(viaMatrix.origin.y, viaAffine.origin.y, 1e-4f);
    EXPECT_NEAR(viaMatrix.size.width, viaAffine.size.width, 1e-4f);
    EXPECT_NEAR(viaMatrix.size.height, viaAffine.size.height, 1e-4f);
}
