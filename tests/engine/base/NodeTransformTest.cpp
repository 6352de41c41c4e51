/*
 * Checks the matrices a scene graph node builds from its position, anchor, rotation, scale and
 * skew, and what follows from them: world conversions, bounding boxes, hit tests and normalized
 * positions. The tests set properties on fresh nodes, then compare matrices or mapped points with
 * values worked out by hand, within a tolerance or, where the arithmetic is exact, bit for bit.
 * Several tests read a matrix, change a property and read again, which shows that the change
 * reaches a matrix already built. Normalized positions and the updated mark depend on a visit, so
 * those tests visit the node between their steps.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/events/Touch.h"
#include "base/math/Vec3.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::Mat4;
using ax::Node;
using ax::Size;
using ax::Vec2;

// Neighbouring floats just below 1024 are about 6e-5 apart, so this leaves room for about one
// rounding step at the largest coordinates compared here.
constexpr float kTolerance = 1e-4f;

void expectPoint(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
}

// Maps a point of the plane: z is 0 and w is 1, so the translation column counts, and the
// resulting z is dropped.
Vec2 apply(const Mat4& m, const Vec2& p)
{
    ax::Vec3 out;
    m.transformVector(p.x, p.y, 0.0f, 1.0f, &out);
    return Vec2(out.x, out.y);
}

class NodeTransform : public ax::test::SceneGraphFixture {};

// Each case gives one point in both spaces. The forward matrix must take it to the parent and the
// inverse must bring it back, so a case has to keep its matrix invertible, with no zero scale.
TEST_F(NodeTransform, NodeToParentMatrixFollowsPositionAnchorRotationScaleAndSkew)
{
    struct Case {
        const char* what;
        void (*configure)(Node*);
        Vec2 nodePoint;
        Vec2 parentPoint;
    };
    // Skewing by 45 degrees moves a point by tan 45 = 1 per unit of the other axis. The skewed
    // rotations turn a single axis: 30 degrees on x takes (0, 1) to (sin 30, cos 30), while 30
    // degrees on y takes (1, 0) to (cos 30, -sin 30).
    const Case cases[] = {
        {"anchor centred", [](Node* n) {
             // The anchor lies at (20, 10) in the node and lands on the position, so the node's
             // origin ends up at (100 - 20, 50 - 10) = (80, 40).
             n->setPosition(Vec2(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setContentSize(Size(40, 20));
         }, Vec2(0, 0), Vec2(80, 40)},
        {"corner positioning", [](Node* n) {
             n->setPosition(Vec2(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setContentSize(Size(40, 20));
             // Now the position names the node's origin corner and no longer the anchor, so (0, 0)
             // maps to (100, 50) itself.
             n->setCornerPositioning(true);
         }, Vec2(0, 0), Vec2(100, 50)},
        {"rotation turns clockwise", [](Node* n) {
             n->setContentSize(Size(10, 0));
             // Positive angles turn clockwise with y pointing up, so a point on the +x axis moves
             // to -y.
             n->setRotation(90);
         }, Vec2(10, 0), Vec2(0, -10)},
        {"scale about the anchor", [](Node* n) {
             n->setContentSize(Size(10, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             // The anchor is (5, 5) and sits at the parent's origin. The point (10, 10) is (5, 5)
             // away from it, which scales to (10, 15).
             n->setScaleXY(2, 3);
         }, Vec2(10, 10), Vec2(10, 15)},
        {"skew x", [](Node* n) { n->setSkewX(45); }, Vec2(0, 1), Vec2(1, 1)},
        {"skew y", [](Node* n) { n->setSkewY(45); }, Vec2(1, 0), Vec2(1, 1)},
        {"skewed rotation x only", [](Node* n) { n->setRotationSkewX(30); }, Vec2(0, 1), Vec2(0.5f, 0.8660254f)},
        {"skewed rotation y only", [](Node* n) { n->setRotationSkewY(30); }, Vec2(1, 0), Vec2(0.8660254f, -0.5f)},
    };
    for (const Case& c : cases) {
        Node* node = Node::create();
        c.configure(node);
        SCOPED_TRACE(c.what);
        expectPoint(apply(node->getTransformToParent(), c.nodePoint), c.parentPoint);
        expectPoint(apply(node->getTransformFromParent(), c.parentPoint), c.nodePoint);
    }
}

TEST_F(NodeTransform, UnrotatedNodesGetTheExactMatrixOfTheGeneralProduct)
{
    // Values whose products are exact, so the translation·rotation·scale·anchor product is known to the bit;
    // a zero position must come out +0, as the product with an identity rotation gives.
    struct Case {
        Vec2 position;
        float z;
        float scaleX;
        float scaleY;
        Vec2 anchor;
        // True makes the position name the origin corner, so the anchor offset is added to it
        // before the matrix is built.
        bool corner;
    };
    const Case cases[] = {
        {Vec2(0, 0), 0, 1, 1, Vec2(0, 0), false},
        {Vec2(-0.0f, -0.0f), -0.0f, 1, 1, Vec2(0, 0), false},
        {Vec2(100.5f, -37.25f), 3, 1, 1, Vec2(0, 0), false},
        {Vec2(100, 50), 0, 2, 0.5f, Vec2(0.5f, 0.5f), false},
        {Vec2(-8, 16), 0, -1, 4, Vec2(0.25f, 1), false},
        {Vec2(100, 50), 0, 2, 3, Vec2(0.5f, 0.5f), true},
        {Vec2(7, 9), 0, 0, 0, Vec2(1, 1), false},
    };
    const Size content(40, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.y << " scale " << c.scaleX << ","
                                        << c.scaleY << " anchor " << c.anchor.x << "," << c.anchor.y);
        Node* node = Node::create();
        node->setContentSize(content);
        node->setAnchorPoint(c.anchor);
        node->setCornerPositioning(c.corner);
        node->setPosition(c.position);
        node->setPositionZ(c.z);
        node->setScaleXY(c.scaleX, c.scaleY);

        const float ax = c.anchor.x * content.width;
        const float ay = c.anchor.y * content.height;
        const float x = c.corner ? c.position.x + ax : c.position.x;
        const float y = c.corner ? c.position.y + ay : c.position.y;
        Mat4 expected;
        const float scales[2] = {c.scaleX, c.scaleY};
        // The matrix is stored column by column, hence column * 4 + row. The zeros are multiplied
        // by the scale as well, because a scale of -1 turns them into -0, which a byte comparison
        // tells apart from +0.
        for (int column = 0; column < 2; ++column)
            for (int row = 0; row < 3; ++row)
                expected.m[column * 4 + row] = (row == column ? 1.0f : 0.0f) * scales[column];
        // Adding +0 turns a -0 into +0 and leaves other values alone. For position 100, anchor
        // offset 20 and scale 2 this gives 100 - 40 = 60; with corner positioning x is 120 and the
        // result is 80.
        expected.m[12] = x - ax * c.scaleX + 0.0f;
        expected.m[13] = y - ay * c.scaleY + 0.0f;
        expected.m[14] = c.z + 0.0f;
        const Mat4& actual = node->getTransformToParent();
        // Bytes are compared instead of floats because == treats -0 and +0 as equal.
        EXPECT_EQ(std::memcmp(actual.m, expected.m, sizeof(expected.m)), 0);
    }
    // Turning back to no rotation leaves no trace of the rotated matrix.
    Node* turned = Node::create();
    turned->setPosition(Vec2(5, 6));
    turned->setRotation(45);
    // Builds the rotated matrix before the angle goes back to 0, so that there is an old result
    // for the next read to replace.
    turned->getTransformToParent();
    turned->setRotation(0);
    Mat4 plain;
    Mat4::createTranslation(5, 6, 0, &plain);
    EXPECT_EQ(std::memcmp(turned->getTransformToParent().m, plain.m, sizeof(plain.m)), 0);
}

// Setting only the y skew leaves the x angle at 0, equal to the z angle passed next. Comparing
// just the x angle would take the call for no change and leave the y skew at 30.
TEST_F(NodeTransform, Rotation3DReplacesASkewedZRotationWhoseXAngleMatches)
{
    ax::Node* node = ax::Node::create();
    node->setRotationSkewY(30.0f);
    node->setRotation3D({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(node->getRotationSkewY(), 0.0f);
}

// With different x and y angles there is no single z rotation to express, so the quaternion stays
// the identity. Once both are 30 its z is -sin 15 = -0.2588, negative because positive angles turn
// clockwise. Setting that quaternion on another node must give back 30 for both angles.
TEST_F(NodeTransform, SkewedRotationLeavesTheQuaternionWithoutZRotation)
{
    Node* node = Node::create();
    node->setRotationSkewX(30);
    EXPECT_EQ(node->getRotationQuat(), ax::Quaternion(0, 0, 0, 1));
    node->setRotation(30);
    EXPECT_NEAR(node->getRotationQuat().z, -0.25881904f, kTolerance);

    Node* copy = Node::create();
    copy->setRotationQuat(node->getRotationQuat());
    EXPECT_NEAR(copy->getRotation(), 30.0f, kTolerance);
    EXPECT_NEAR(copy->getRotationSkewY(), 30.0f, kTolerance);
}

TEST_F(NodeTransform, AdditionalTransformIsAppliedAndNullRestoresThePlainOne)
{
    Node* node = Node::create();
    node->setPosition(Vec2(10, 20));
    // Copied by value, so the changes below cannot alter what the last line compares with.
    const Mat4 plain = node->getTransformToParent();
    Mat4 doubling;
    doubling.m[0] = doubling.m[5] = 2.0f;
    node->setAdditionalTransform(&doubling);
    // The additional matrix acts on the point before the node's own one: (1, 1) doubles to (2, 2),
    // then moves by (10, 20) to (12, 22). The other order would give (22, 42).
    expectPoint(apply(node->getTransformToParent(), Vec2(1, 1)), Vec2(12, 22));
    node->setPositionX(0);
    expectPoint(apply(node->getTransformToParent(), Vec2(1, 1)), Vec2(2, 22));
    node->setPositionX(10);
    // Rebuilds the matrix with the doubling still in place, so the null below has to take it out
    // of a finished result.
    node->getTransformToParent();
    node->setAdditionalTransform(nullptr);
    EXPECT_EQ(node->getTransformToParent(), plain);
}

TEST_F(NodeTransform, WorldAndNodeSpaceConvertThroughEveryAncestor)
{
    Node* root = Node::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    root->addChild(parent);
    parent->addChild(child);
    root->setPosition(Vec2(1000, 0));
    parent->setPosition(Vec2(10, 20));
    parent->setScale(2);
    child->setPosition(Vec2(5, 5));
    child->setContentSize(Size(4, 4));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));

    // The child's anchor (2, 2) sits at (5, 5) in the parent, scales to (10, 10), moves to (20,
    // 30) and gains 1000 from the root.
    expectPoint(child->convertToWorldSpace(Vec2(2, 2)), Vec2(1020, 30));
    expectPoint(child->convertToNodeSpace(Vec2(1020, 30)), Vec2(2, 2));
    expectPoint(child->getWorldPosition(), Vec2(1020, 30));
    // The ancestor's own transform is left out, so the root's 1000 does not appear.
    expectPoint(apply(child->getTransformToAncestor(root), Vec2(2, 2)), Vec2(20, 30));
    const ax::AffineTransform toWorld = child->get2DTransformToWorld();
    // The child's origin is at (3, 3) in the parent, which gives 3 * 2 + 10 + 1000 = 1016.
    EXPECT_NEAR(toWorld.tx, 1016, kTolerance);
    EXPECT_NEAR(toWorld.a, 2, kTolerance);
    const ax::AffineTransform fromWorld = child->get2DTransformFromWorld();
    EXPECT_NEAR(fromWorld.a, 0.5f, kTolerance);

    // The 4 by 4 content covers 1016 to 1024 and 26 to 34 in the world. Both opposite corners
    // count as hits, so the edges are inclusive.
    EXPECT_TRUE(child->hitTest(Vec2(1016, 26)));
    EXPECT_TRUE(child->hitTest(Vec2(1024, 34)));
    EXPECT_FALSE(child->hitTest(Vec2(1024.1f, 30)));
    EXPECT_FALSE(child->hitTest(Vec2(1015.9f, 30)));
}

// Turned clockwise by 90 degrees, the 10 wide and 4 high content hangs down from (100, 100): x
// runs from 100 to 104 and y from 90 to 100, so width and height change places.
TEST_F(NodeTransform, BoundingBoxIsTheContentInTheParentsSpace)
{
    Node* node = Node::create();
    node->setContentSize(Size(10, 4));
    node->setPosition(Vec2(100, 100));
    node->setRotation(90);
    const ax::Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 100, kTolerance);
    EXPECT_NEAR(box.origin.y, 90, kTolerance);
    EXPECT_NEAR(box.size.width, 4, kTolerance);
    EXPECT_NEAR(box.size.height, 10, kTolerance);
}

TEST_F(NodeTransform, NormalizedPositionResolvesAtTheVisitAndFollowsTheParentsSize)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->setContentSize(Size(200, 100));
    parent->addChild(child);
    child->setPositionNormalized(Vec2(0.5f, 0.5f));
    parent->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    expectPoint(child->getPosition(), Vec2(100, 50));

    parent->setContentSize(Size(400, 200));
    parent->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    expectPoint(child->getPosition(), Vec2(200, 100));

    // An absolute position ends the normalized one; otherwise the visit after the resize to 10 by
    // 10 would move the child to (5, 5).
    child->setPositionXY(1, 2);
    parent->setContentSize(Size(10, 10));
    parent->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    expectPoint(child->getPosition(), Vec2(1, 2));
}

TEST_F(NodeTransform, SettersChangeNothingForUnchangedOrNearlyEqualValues)
{
    Node* node = Node::create();
    node->setContentSize(Size(0.5f, 0.5f));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The visit uses up the mark left by the setters above, so the checks below see only what
    // comes after it.
    node->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    ASSERT_FALSE(node->isTransformUpdated());

    // Both below FLT_EPSILON away.
    node->setContentSize(Size(0.50000006f, 0.5f));
    node->setAnchorPoint(Vec2(0.50000006f, 0.5f));
    node->setPosition(Vec2(0, 0));
    node->setScale(1);
    node->setRotation(0);
    node->setVisible(true);
    EXPECT_FALSE(node->isTransformUpdated());

    node->setContentSize(Size(0.5001f, 0.5f));
    EXPECT_TRUE(node->isTransformUpdated());
}

TEST_F(NodeTransform, ScreenPointHitTestCastsARayThroughTheCamera)
{
    installView(ax::Director::Projection::_3D);
    ax::Camera* camera = ax::Camera::create();
    Node* node = Node::create();
    node->setPosition(Vec2(700, 400));
    node->setContentSize(Size(100, 50));
    const ax::Rect rect(0, 0, 100, 50);

    ax::Vec3 hit;
    // The point is (50, 25) away from the node's position (700, 400), and that is the local hit
    // expected, on the node's plane z = 0.
    EXPECT_TRUE(Node::hitTestScreenPoint(Vec2(750, 425), camera, node->getTransformFromWorld(), rect, &hit));
    // Unprojection through a perspective in floats loses a few hundredths of a point.
    EXPECT_NEAR(hit.x, 50, 0.05f);
    EXPECT_NEAR(hit.y, 25, 0.05f);
    EXPECT_NEAR(hit.z, 0, 0.05f);
    // This point lies 50 to the left of the node and misses. A null camera and a rectangle without
    // width give false as well.
    EXPECT_FALSE(Node::hitTestScreenPoint(Vec2(650, 425), camera, node->getTransformFromWorld(), rect, nullptr));
    EXPECT_FALSE(Node::hitTestScreenPoint(Vec2(750, 425), nullptr, node->getTransformFromWorld(), rect, nullptr));
    EXPECT_FALSE(
        Node::hitTestScreenPoint(Vec2(750, 425), camera, node->getTransformFromWorld(), ax::Rect(0, 0, 0, 5), nullptr));
}

TEST_F(NodeTransform, WithoutARenderViewWindowPointsAndTouchLocationsStayAsTheyAre)
{
    EXPECT_EQ(director->convertToGL(Vec2(100, 150)), Vec2(100, 150));
    // Created with new, so the test holds the only reference it knows of and gives it back with
    // release.
    auto* touch = new ax::Touch();
    touch->setTouchInfo(0, 30, 40);
    EXPECT_EQ(touch->getLocation(), Vec2(30, 40));
    touch->release();
}

}
