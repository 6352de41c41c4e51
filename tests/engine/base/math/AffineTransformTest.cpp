/*
 * Checks 2D affine transforms: composition, inversion, the rotate, scale and translate helpers,
 * and extraction from a 4x4 matrix. Most results are compared by what they do to a point, using a
 * mapping written out here as the reference, and not field by field. The random tests use fixed
 * seeds, so a failing round can be run again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "base/math/AffineTransform.h"
#include "base/math/Mat4.h"
#include "base/math/Vec2.h"

namespace {

ax::Vec2 apply(const ax::AffineTransform& t, ax::Vec2 p)
{
    // The pair a, b is where the x axis goes and c, d where the y axis goes. With (2, 0, 0, 3, 10,
    // 20) the point (1, 1) maps to (12, 23).
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

ax::AffineTransform randomTransform(std::mt19937& engine)
{
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    return ax::AffineTransform::make(value(engine), value(engine), value(engine), value(engine), value(engine), value(engine));
}

void expectNear(ax::Vec2 actual, ax::Vec2 expected)
{
    // The tolerance is relative above 1 and absolute below: an expected 50 may be off by 0.05, an
    // expected 0 by 0.001.
    EXPECT_NEAR(actual.x, expected.x, 1e-3f * std::max(1.0f, std::fabs(expected.x)));
    EXPECT_NEAR(actual.y, expected.y, 1e-3f * std::max(1.0f, std::fabs(expected.y)));
}

}

TEST(AffineTransform, ConcatAppliesTheFirstTransformFirst)
{
    std::mt19937 engine(7);
    for (int round = 0; round < 100; ++round) {
        const ax::AffineTransform t1 = randomTransform(engine);
        const ax::AffineTransform t2 = randomTransform(engine);
        const ax::Vec2 p(1.5f, -2.5f);
        expectNear(apply(ax::AffineTransform::concat(t1, t2), p), apply(t2, apply(t1, p)));
    }
}

TEST(AffineTransform, InvertUndoesTheTransform)
{
    std::mt19937 engine(11);
    for (int round = 0; round < 100; ++round) {
        const ax::AffineTransform t = randomTransform(engine);
        // A small determinant would magnify float rounding in the inverse beyond the tolerance, so
        // such draws are skipped.
        if (std::fabs(t.a * t.d - t.b * t.c) < 0.5f)
            continue;
        const ax::Vec2 p(3, 4);
        expectNear(apply(ax::AffineTransform::invert(t), apply(t, p)), p);
    }
}

TEST(AffineTransform, InvertOfASingularTransformReturnsItUnchanged)
{
    // The first three determinants are 0. The last is about 1e-40, which is not zero but has a
    // reciprocal too large for a float, so it must count as singular too.
    const ax::AffineTransform cases[] = {
        ax::AffineTransform::make(0, 0, 0, 0, 5, 6),
        ax::AffineTransform::make(1, 2, 2, 4, -1, 1),
        ax::AffineTransform::scale(ax::AffineTransform::IDENTITY, 0, 3),
        ax::AffineTransform::scale(ax::AffineTransform::IDENTITY, 1e-20f, 1e-20f),
    };
    for (const ax::AffineTransform& t : cases)
        EXPECT_EQ(ax::AffineTransform::invert(t), t);
}

TEST(AffineTransform, RotateScaleAndTranslateApplyBeforeTheTransform)
{
    const ax::AffineTransform base = ax::AffineTransform::make(2, 0, 0, 3, 10, 20);
    const ax::Vec2 p(1, 1);

    // The shift happens before base: (1, 1) becomes (5, 6), which base maps to (20, 38).
    expectNear(apply(ax::AffineTransform::translate(base, 4, 5), p), apply(base, {5, 6}));
    expectNear(apply(ax::AffineTransform::scale(base, 2, -1), p), apply(base, {2, -1}));
    // A positive angle turns counter-clockwise: (1, 0) goes to (cos, sin).
    const ax::AffineTransform rotated = ax::AffineTransform::rotate(ax::AffineTransform::IDENTITY, 0.5f);
    expectNear(apply(rotated, {1, 0}), {std::cos(0.5f), std::sin(0.5f)});
    expectNear(apply(ax::AffineTransform::rotate(base, 0.5f), p), apply(base, apply(rotated, p)));
    EXPECT_EQ(ax::AffineTransform::rotate(base, 0.5f).tx, 10);
}

TEST(AffineTransform, FromMat4TakesThe2DPartOfTheMatrix)
{
    // Each element holds its index plus one, so the expected values show which are picked: 0, 1, 4
    // and 5 for the axes, 12 and 13 for the translation.
    ax::Mat4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i + 1);
    EXPECT_EQ(ax::AffineTransform::fromMat4(m), ax::AffineTransform::make(1, 2, 5, 6, 13, 14));
}
