/*
 * Compares the 4x4 float matrix with glm as the reference for products, vector transforms,
 * inverses, projections, look-at and rotations, and checks decomposition by taking apart matrices
 * built from known parts. Both libraries keep their elements in the same order, so matrices cross
 * over as raw arrays of sixteen floats. Each random test starts its own generator from the same
 * seed, and draws too close to a degenerate case are skipped. Singular matrices, undefined angles
 * and flattened axes have tests of their own, which fix what stays unchanged and what is reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/Log.h"
#include "base/math/Mat4.h"
#include "base/math/Quaternion.h"
#include "base/math/Vec3.h"
#include "base/math/Vec4.h"
#include "support/LogCapture.h"

namespace {

// Random matrices and vectors from a fixed seed, so that a failure reproduces.
class RandomMath {
public:
    float number() { return distribution(engine); }

    ax::Mat4 matrix()
    {
        // All sixteen elements are random, the bottom row included, so a shortcut that assumes an
        // affine matrix would fail the comparisons.
        ax::Mat4 result;
        for (float& element : result.m)
            element = number();
        return result;
    }

    ax::Quaternion unitQuaternion()
    {
        // glm's constructor takes w first while ax::Quaternion takes it last, so the components
        // are passed on by name.
        glm::quat q = glm::normalize(glm::quat(number(), number(), number(), number()));
        return {q.x, q.y, q.z, q.w};
    }

private:
    std::mt19937 engine{20261221};
    std::uniform_real_distribution<float> distribution{-10.0f, 10.0f};
};

glm::mat4 toGlm(const ax::Mat4& m)
{
    return glm::make_mat4(m.m);
}

// Relative to the size of the values, since random products reach the hundreds.
void expectNear(const ax::Mat4& actual, const glm::mat4& expected, float tolerance = 1e-5f)
{
    // With the default tolerance an element expected to be 300 may be off by 0.003, and one
    // expected to be 0.5 by 0.00001.
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], e[i], tolerance * std::max(1.0f, std::fabs(e[i]))) << "element " << i;
}

// Skipped draws count as rounds too, so a test that filters its input checks fewer than this.
constexpr int kRandomRounds = 200;

}

TEST(Mat4, StartsAsIdentityWithTranslationInElementsTwelveToFourteen)
{
    ax::Mat4 m;
    EXPECT_TRUE(m.isIdentity());
    ax::Mat4::createTranslation(1, 2, 3, &m);
    EXPECT_EQ(m.m[12], 1);
    EXPECT_EQ(m.m[13], 2);
    EXPECT_EQ(m.m[14], 3);
    expectNear(m, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
}

TEST(Mat4, ProductMatchesGlmOnRandomMatricesAlsoWhenDestinationIsAnOperand)
{
    RandomMath random;
    for (int round = 0; round < kRandomRounds; ++round) {
        const ax::Mat4 a = random.matrix();
        const ax::Mat4 b = random.matrix();
        const glm::mat4 expected = toGlm(a) * toGlm(b);

        expectNear(a * b, expected);
        // The destination is the left operand here, the right one next and both at the end. A
        // product that wrote elements while still reading its operands would fail these cases
        // though the plain a * b passes.
        ax::Mat4 inPlace = a;
        inPlace.multiply(b);
        expectNear(inPlace, expected);
        ax::Mat4 right = b;
        a.multiply(right, &right);
        expectNear(right, expected);
        ax::Mat4 square = a;
        ax::Mat4::multiply(square, square, &square);
        expectNear(square, toGlm(a) * toGlm(a));
    }
}

TEST(Mat4, ScalarProductScalesEveryElement)
{
    RandomMath random;
    const ax::Mat4 a = random.matrix();
    ax::Mat4 scaled;
    a.multiply(-2.5f, &scaled);
    // Each element is a single float product with no sum to round, so exact equality can be asked
    // for.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(scaled.m[i], a.m[i] * -2.5f);
}

TEST(Mat4, TransformVectorMatchesGlmOnRandomInputs)
{
    RandomMath random;
    for (int round = 0; round < kRandomRounds; ++round) {
        const ax::Mat4 m = random.matrix();
        const ax::Vec4 v(random.number(), random.number(), random.number(), random.number());
        const glm::vec4 expected = toGlm(m) * glm::vec4(v.x, v.y, v.z, v.w);

        ax::Vec4 full;
        m.transformVector(v, &full);
        ax::Vec3 head;
        // This overload takes w as input but returns only x, y and z. They must match the full
        // result as it stands, with no division by w.
        m.transformVector(v.x, v.y, v.z, v.w, &head);
        // Indexing from the address of x relies on the four components lying next to each other in
        // memory.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((&full.x)[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i])));
        EXPECT_EQ(head, ax::Vec3(full.x, full.y, full.z));
    }
}

TEST(Mat4, InverseMatchesGlmOnRandomInvertibleMatrices)
{
    RandomMath random;
    for (int round = 0; round < kRandomRounds; ++round) {
        ax::Mat4 m = random.matrix();
        // Copied first, because inverse() overwrites m and the original is needed for both
        // comparisons.
        const glm::mat4 original = toGlm(m);
        // Ill-conditioned draws say more about float rounding than about the formula.
        if (std::fabs(glm::determinant(original)) < 1.0f)
            continue;
        EXPECT_NEAR(m.determinant(), glm::determinant(original), 1e-3f * std::fabs(glm::determinant(original)));
        ASSERT_TRUE(m.inverse());
        expectNear(m, glm::inverse(original), 1e-3f);
        // Checks the result without relying on glm's inverse: multiplied by the original it must
        // give the identity.
        expectNear(m * ax::Mat4(glm::value_ptr(original)), glm::mat4(1.0f), 1e-3f);
    }
}

TEST(Mat4, SingularMatrixIsNotInvertedAndStaysUnchanged)
{
    ax::Mat4 m;
    ax::Mat4::createTranslation(4, 5, 6, &m);
    // Clearing the second column makes the determinant 0, while the translation keeps the matrix
    // different from the identity, so a reset would be noticed.
    m.m[4] = m.m[5] = m.m[6] = m.m[7] = 0;
    const ax::Mat4 before = m;
    EXPECT_FALSE(m.inverse());
    EXPECT_EQ(m, before);
    EXPECT_EQ(before.getInversed(), before);
    // getInversed() hands back a copy of a singular matrix, so inverting that copy must fail
    // again.
    EXPECT_FALSE(ax::Mat4::ZERO.getInversed().inverse());
}

TEST(Mat4, ProjectionsMatchGlm)
{
    ax::Mat4 m;
    // The field of view is given in degrees here, while glm expects radians.
    ax::Mat4::createPerspective(60, 1.5f, 10, 1000, &m);
    expectNear(m, glm::perspective(glm::radians(60.0f), 1.5f, 10.0f, 1000.0f));
    ax::Mat4::createOrthographicOffCenter(-30, 70, 5, 55, -1024, 1024, &m);
    expectNear(m, glm::ortho(-30.0f, 70.0f, 5.0f, 55.0f, -1024.0f, 1024.0f));
    // Width and height are centred on the origin: 200 by 100 spans -100 to 100 and -50 to 50.
    ax::Mat4::createOrthographic(200, 100, -1, 1, &m);
    expectNear(m, glm::ortho(-100.0f, 100.0f, -50.0f, 50.0f, -1.0f, 1.0f));
}

TEST(Mat4, PerspectiveAndOrthographicGiveTheKnownElements)
{
    ax::Mat4 m;
    ax::Mat4::createPerspective(60, 1, 10, 1000, &m);
    // This is 1 / tan(30°), from half of the 60 degree field of view. The -1 in element 11 and the
    // 0 in element 15 make the resulting w equal to -z.
    EXPECT_NEAR(m.m[5], 1.7320508f, 1e-6f);
    EXPECT_EQ(m.m[11], -1);
    EXPECT_EQ(m.m[15], 0);

    ax::Mat4::createOrthographicOffCenter(0, 100, 0, 50, -1024, 1024, &m);
    // The scales are 2 / 100 and 2 / 50. The -1 offsets below move the lower left corner (0, 0) to
    // (-1, -1).
    EXPECT_FLOAT_EQ(m.m[0], 0.02f);
    EXPECT_FLOAT_EQ(m.m[5], 0.04f);
    EXPECT_EQ(m.m[12], -1);
    EXPECT_EQ(m.m[13], -1);
    EXPECT_EQ(m.m[15], 1);
}

TEST(Mat4, PerspectiveWithAFieldOfViewWhoseTangentIsUndefinedLogsAndLeavesDestination)
{
    // Halved, these are 0, 90, -90 and 180 degrees, where the tangent is either 0 and cannot be
    // divided by, or has no finite value.
    for (float fieldOfView : {0.0f, 180.0f, -180.0f, 360.0f}) {
        // A new capture for each angle, so the count of one message below belongs to this angle
        // alone.
        ax::test::LogCapture sink;
        ax::Mat4 m;
        // The 7 makes the matrix differ from the identity, so the test can tell an untouched
        // destination from one that was reset.
        m.m[3] = 7;
        const ax::Mat4 before = m;
        ax::Mat4::createPerspective(fieldOfView, 1, 10, 1000, &m);
        EXPECT_EQ(m, before) << fieldOfView;
        ASSERT_EQ(sink.texts().size(), 1u) << fieldOfView;
        EXPECT_NE(sink.texts()[0].find("Invalid field of view value ("), std::string::npos);
        EXPECT_NE(sink.texts()[0].find("which is undefined.\n"), std::string::npos);
    }
    ax::test::LogCapture sink;
    ax::Mat4 m;
    ax::Mat4::createPerspective(0, 1, 10, 1000, &m);
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(sink.texts()[0], "Invalid field of view value (0) causes attempted calculation tan(0), which is undefined.\n");
}

TEST(Mat4, LookAtMatchesGlm)
{
    RandomMath random;
    for (int round = 0; round < kRandomRounds; ++round) {
        const glm::vec3 eye(random.number(), random.number(), random.number());
        const glm::vec3 target(random.number(), random.number(), random.number());
        const glm::vec3 up(random.number(), random.number(), random.number());
        // The side axis comes from this cross product. When up is nearly parallel to the view, or
        // eye and target nearly meet, it is too short to give a stable direction.
        if (glm::length(glm::cross(up, eye - target)) < 1.0f)
            continue;
        ax::Mat4 m;
        ax::Mat4::createLookAt({eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, {up.x, up.y, up.z}, &m);
        expectNear(m, glm::lookAt(eye, target, up), 1e-4f);
    }
}

TEST(Mat4, RotationOfAQuaternionMatchesGlm)
{
    RandomMath random;
    for (int round = 0; round < kRandomRounds; ++round) {
        const ax::Quaternion q = random.unitQuaternion();
        ax::Mat4 m;
        ax::Mat4::createRotation(q, &m);
        expectNear(m, glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)));
    }
}

TEST(Mat4, DecomposeRecoversTranslationRotationAndScale)
{
    RandomMath random;
    for (int round = 0; round < kRandomRounds; ++round) {
        const ax::Quaternion q = random.unitQuaternion();
        const ax::Vec3 scale(random.number(), random.number(), random.number());
        // Finding the rotation means dividing each axis by its scale, so a tiny scale would
        // magnify rounding.
        if (std::fabs(scale.x) < 0.1f || std::fabs(scale.y) < 0.1f || std::fabs(scale.z) < 0.1f)
            continue;
        // Near half turns the trace branch loses digits by design; those are covered below.
        if (std::fabs(q.w) < 0.2f)
            continue;
        // Only the sign of the last axis can be recovered; the first two come out positive.
        const ax::Vec3 positive(std::fabs(scale.x), std::fabs(scale.y), scale.z);
        // Scale applies first, then rotation, then translation; decompose has to undo exactly this
        // order.
        const glm::mat4 composed = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 3)) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)),
                                              glm::vec3(positive.x, positive.y, positive.z));
        const ax::Mat4 m(glm::value_ptr(composed));

        ax::Vec3 outScale, outTranslation;
        ax::Quaternion outRotation;
        ASSERT_TRUE(m.decompose(&outScale, &outRotation, &outTranslation));
        EXPECT_NEAR(outTranslation.x, 1, 1e-5f);
        EXPECT_NEAR(outTranslation.y, -2, 1e-5f);
        EXPECT_NEAR(outTranslation.z, 3, 1e-5f);
        EXPECT_NEAR(outScale.x, positive.x, 1e-4f);
        EXPECT_NEAR(outScale.y, positive.y, 1e-4f);
        EXPECT_NEAR(outScale.z, positive.z, 1e-4f);
        // q and −q are the same rotation.
        const float sign = (outRotation.w * q.w + outRotation.x * q.x + outRotation.y * q.y + outRotation.z * q.z) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * outRotation.x, q.x, 1e-3f);
        EXPECT_NEAR(sign * outRotation.y, q.y, 1e-3f);
        EXPECT_NEAR(sign * outRotation.z, q.z, 1e-3f);
        EXPECT_NEAR(sign * outRotation.w, q.w, 1e-3f);

        // The matrix still carries its scale, so fromMatrix has to remove that as well to agree
        // with decompose.
        ax::Quaternion viaMatrix;
        ax::Quaternion::fromMatrix(m, &viaMatrix);
        EXPECT_EQ(viaMatrix, outRotation);
    }
}

TEST(Mat4, RotationOfAHalfTurnIsRecoveredAboutEachAxis)
{
    // Two components of this size give a unit quaternion, since h² + h² = 1.
    const float h = std::sqrt(0.5f);
    // With w = 0 the diagonal of the rotation sums to 4w² - 1 = -1, so w cannot serve as the
    // divisor and the largest of x, y and z has to. In the last three cases two diagonal elements
    // tie for the largest.
    const ax::Quaternion cases[] = {
        {1, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, 1, 0},
        {h, h, 0, 0},
        {0, h, h, 0},
        {h, 0, h, 0},
    };
    for (const ax::Quaternion& q : cases) {
        ax::Mat4 m;
        ax::Mat4::createRotation(q, &m);
        ax::Quaternion rotation;
        ASSERT_TRUE(m.getRotation(&rotation));
        const float sign = (rotation.x * q.x + rotation.y * q.y + rotation.z * q.z + rotation.w * q.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * rotation.x, q.x, 1e-6f);
        EXPECT_NEAR(sign * rotation.y, q.y, 1e-6f);
        EXPECT_NEAR(sign * rotation.z, q.z, 1e-6f);
        EXPECT_NEAR(sign * rotation.w, q.w, 1e-6f);
    }
}

TEST(Mat4, DecomposeOfANegativeScaleGivesItsSignOnTheLastAxis)
{
    ax::Mat4 m;
    m.m[0] = 2;
    m.m[5] = 3;
    m.m[10] = -4;
    ax::Vec3 scale;
    // Starts with values that are not the expected ones, so the identity below proves that the
    // rotation was written.
    ax::Quaternion rotation(1, 1, 1, 1);
    // The negative determinant, 2 · 3 · -4, shows a mirrored axis. The sign goes to z, which
    // leaves no rotation to report. A null output is simply skipped.
    ASSERT_TRUE(m.decompose(&scale, &rotation, nullptr));
    EXPECT_EQ(scale, ax::Vec3(2, 3, -4));
    EXPECT_EQ(rotation, ax::Quaternion(0, 0, 0, 1));
}

TEST(Mat4, DecomposeRefusesARotationOfADegenerateAxisButStillGivesScaleAndTranslation)
{
    ax::Mat4 m;
    ax::Mat4::createTranslation(7, 8, 9, &m);
    // The second axis now has length 0 and so no direction from which a rotation could be found.
    m.m[5] = 0;
    ax::Vec3 scale, translation;
    // Preset so that the check below can show the failed call leaves the rotation alone, while
    // scale and translation are still filled in.
    ax::Quaternion rotation(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(m.decompose(&scale, &rotation, &translation));
    EXPECT_EQ(scale, ax::Vec3(1, 0, 1));
    EXPECT_EQ(translation, ax::Vec3(7, 8, 9));
    EXPECT_EQ(rotation, ax::Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    // Without a rotation to find, the flattened axis is no obstacle and the same matrix succeeds.
    EXPECT_TRUE(m.decompose(&scale, nullptr, nullptr));
    EXPECT_TRUE(m.decompose(nullptr, nullptr, &translation));
}
