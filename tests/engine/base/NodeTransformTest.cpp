#include <gtest/gtest.h>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/Touch.h"
#include "base/Vec3.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::Mat4;
using ax::Node;
using ax::Size;
using ax::Vec2;

constexpr float kTolerance = 1e-4f;

void expectPoint(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
}

Vec2 apply(const Mat4& m, const Vec2& p)
{
    ax::Vec3 out;
    m.transformVector(p.x, p.y, 0.0f, 1.0f, &out);
    return Vec2(out.x, out.y);
}

class NodeTransform : public ax::test::SceneGraphFixture {};

TEST_F(NodeTransform, NodeToParentMatrixFollowsPositionAnchorRotationScaleAndSkew)
{
    struct Case {
        const char* what;
        void (*configure)(Node*);
        Vec2 nodePoint;
        Vec2 parentPoint;
    };
    const Case cases[] = {
        {"anchor centred", [](Node* n) {
             n->setPosition(Vec2(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setContentSize(Size(40, 20));
         }, Vec2(0, 0), Vec2(80, 40)},
        {"corner positioning", [](Node* n) {
             n->setPosition(Vec2(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setContentSize(Size(40, 20));
             n->setCornerPositioning(true);
         }, Vec2(0, 0), Vec2(100, 50)},
        {"rotation turns clockwise", [](Node* n) {
             n->setContentSize(Size(10, 0));
             n->setRotation(90);
         }, Vec2(10, 0), Vec2(0, -10)},
        {"scale about the anchor", [](Node* n) {
             n->setContentSize(Size(10, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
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

TEST_F(NodeTransform, Rotation3DReplacesASkewedZRotationWhoseXAngleMatches)
{
    ax::Node* node = ax::Node::create();
    node->setRotationSkewY(30.0f);
    node->setRotation3D({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(node->getRotationSkewY(), 0.0f);
}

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
    const Mat4 plain = node->getTransformToParent();
    Mat4 doubling;
    doubling.m[0] = doubling.m[5] = 2.0f;
    node->setAdditionalTransform(&doubling);
    expectPoint(apply(node->getTransformToParent(), Vec2(1, 1)), Vec2(12, 22));
    node->setPositionX(0);
    expectPoint(apply(node->getTransformToParent(), Vec2(1, 1)), Vec2(2, 22));
    node->setPositionX(10);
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

    expectPoint(child->convertToWorldSpace(Vec2(2, 2)), Vec2(1020, 30));
    expectPoint(child->convertToNodeSpace(Vec2(1020, 30)), Vec2(2, 2));
    expectPoint(child->getWorldPosition(), Vec2(1020, 30));
    expectPoint(apply(child->getTransformToAncestor(root), Vec2(2, 2)), Vec2(20, 30));
    const ax::AffineTransform toWorld = child->get2DTransformToWorld();
    EXPECT_NEAR(toWorld.tx, 1016, kTolerance);
    EXPECT_NEAR(toWorld.a, 2, kTolerance);
    const ax::AffineTransform fromWorld = child->get2DTransformFromWorld();
    EXPECT_NEAR(fromWorld.a, 0.5f, kTolerance);

    EXPECT_TRUE(child->hitTest(Vec2(1016, 26)));
    EXPECT_TRUE(child->hitTest(Vec2(1024, 34)));
    EXPECT_FALSE(child->hitTest(Vec2(1024.1f, 30)));
    EXPECT_FALSE(child->hitTest(Vec2(1015.9f, 30)));
}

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
    EXPECT_TRUE(Node::hitTestScreenPoint(Vec2(750, 425), camera, node->getTransformFromWorld(), rect, &hit));
    // Unprojection through a perspective in floats loses a few hundredths of a point.
    EXPECT_NEAR(hit.x, 50, 0.05f);
    EXPECT_NEAR(hit.y, 25, 0.05f);
    EXPECT_NEAR(hit.z, 0, 0.05f);
    EXPECT_FALSE(Node::hitTestScreenPoint(Vec2(650, 425), camera, node->getTransformFromWorld(), rect, nullptr));
    EXPECT_FALSE(Node::hitTestScreenPoint(Vec2(750, 425), nullptr, node->getTransformFromWorld(), rect, nullptr));
    EXPECT_FALSE(
        Node::hitTestScreenPoint(Vec2(750, 425), camera, node->getTransformFromWorld(), ax::Rect(0, 0, 0, 5), nullptr));
}

TEST_F(NodeTransform, WithoutARenderViewWindowPointsAndTouchLocationsStayAsTheyAre)
{
    EXPECT_EQ(director->convertToGL(Vec2(100, 150)), Vec2(100, 150));
    auto* touch = new ax::Touch();
    touch->setTouchInfo(0, 30, 40);
    EXPECT_EQ(touch->getLocation(), Vec2(30, 40));
    touch->release();
}

}
