/*
 * Checks how a visit walks a node tree: which nodes get drawn, with which model-view matrix,
 * change flags and camera, and in what state it leaves the director's matrix stack. Recording
 * nodes write each draw into the recorder they were created with, and the tests look the draws up
 * by name afterwards. Change flags are used up by a visit, so several tests visit once to settle
 * the tree before making the change they are about. The visiting camera is state shared by the
 * whole process, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/Node.h"
#include "support/DrawRecorder.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::Mat4;
using ax::Node;
using ax::test::DrawRecorder;
using ax::test::RecordingDrawNode;
using Names = std::vector<std::string>;
using Stack = ax::Director::MatrixStackType;

// Ties a recorder to the scene graph fixture, so that a test can visit a tree and then ask what
// was drawn.
class NodeVisit : public ax::test::SceneGraphFixture {
protected:
    // Drops earlier records first, so the calls found afterwards belong to this visit alone. The
    // parent matrix is the identity, which makes the root's model-view its own transform.
    void visit(Node* root, uint32_t flags = 0)
    {
        recorder.clear();
        root->visit(director->getRenderer(), Mat4::IDENTITY, flags);
    }

    // Finds the first draw with this name. The reference points into the recorder and ends with
    // the next visit, which clears the list. An unknown name fails the test and falls back to the
    // first record, so at least one draw must have been recorded.
    const ax::test::DrawCall& call(std::string_view name)
    {
        for (const auto& c : recorder.calls) {
            if (c.name == name)
                return c;
        }
        ADD_FAILURE() << "no draw of " << name;
        return recorder.calls.front();
    }

    DrawRecorder recorder;
};

TEST_F(NodeVisit, EachDrawSeesItsModelViewOnTopOfTheDirectorsStack)
{
    auto* root = RecordingDrawNode::create(recorder, "root");
    auto* child = RecordingDrawNode::create(recorder, "child");
    root->setPosition(ax::Vec2(10, 0));
    child->setPosition(ax::Vec2(0, 5));
    root->addChild(child);
    const Mat4 before = director->getMatrix(Stack::MODELVIEW);

    visit(root);
    Mat4 expected;
    // The root's (10, 0) and the child's (0, 5) add up to (10, 5).
    Mat4::createTranslation(10, 5, 0, &expected);
    EXPECT_EQ(call("child").transform, expected);
    EXPECT_EQ(call("child").modelViewTop, expected);
    EXPECT_EQ(call("root").modelViewTop, root->getModelViewTransform());
    EXPECT_EQ(call("root").renderer, director->getRenderer());
    // What the visit puts on the stack must be taken off again, so the top is the same as before
    // it.
    EXPECT_EQ(director->getMatrix(Stack::MODELVIEW), before);
}

// Transforms that stay in the plane compose by the affine product; whatever leaves the plane anywhere
// on the way down must get the full one, also after it changed back and forth.
TEST_F(NodeVisit, ModelViewIsTheFullProductWhereverATransformLeavesThePlane)
{
    Mat4 shear;
    shear.m[8] = 0.5f; // z reaches x
    Mat4 perspective;
    // Makes w depend on z, which a plain affine product would drop.
    perspective.m[11] = -0.01f;
    struct Case {
        const char* name;
        std::function<void(Node*)> bend;
    };
    // Each change is tried on the first, middle and last node of a chain of three, because a
    // transform that leaves the plane affects the nodes below it too.
    const Case cases[] = {
        {"plane only", [](Node*) {}},
        {"3D rotation", [](Node* n) { n->setRotation3D(ax::Vec3(30, 20, 10)); }},
        {"additional shear", [&](Node* n) { n->setAdditionalTransform(&shear); }},
        {"set to parent", [&](Node* n) { n->setTransformToParent(perspective); }},
        {"3D rotation undone", [](Node* n) {
             n->setRotation3D(ax::Vec3(30, 0, 0));
             // Builds the matrix while the rotation is out of the plane, so the next call has to
             // bring an existing full matrix back to a flat one.
             n->getTransformToParent();
             n->setRotation3D(ax::Vec3(0, 0, 10));
         }},
    };
    for (const Case& c : cases) {
        for (int bent = 0; bent < 3; ++bent) {
            SCOPED_TRACE(testing::Message() << c.name << " at depth " << bent);
            // New nodes for each round, because the change applied below would otherwise carry
            // over to the next depth.
            Node* chain[3] = {Node::create(), Node::create(), Node::create()};
            for (int i = 0; i < 3; ++i) {
                chain[i]->setPosition(ax::Vec2(10.0f * float(i + 1), 5));
                // A depth other than 0 lets the shear show: with 0.5 from z to x, a child at z = 2
                // moves by 1.
                chain[i]->setPositionZ(2);
                chain[i]->setRotation(15);
                chain[i]->setScaleXY(2, 0.5f);
                chain[i]->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
                chain[i]->setContentSize(ax::Size(8, 4));
                if (i > 0)
                    chain[i - 1]->addChild(chain[i]);
            }
            c.bend(chain[bent]);
            Mat4 view;
            Mat4::createTranslation(3, 4, -5, &view);
            chain[0]->visit(director->getRenderer(), view, Node::FLAGS_TRANSFORM_DIRTY);
            // The reference is the plain 4 by 4 product from the view down the chain, whatever
            // shorter way the visit may take.
            Mat4 expected = view;
            for (Node* node : chain) {
                expected = expected * node->getTransformToParent();
                for (int k = 0; k < 16; ++k)
                    EXPECT_NEAR(node->getModelViewTransform().m[k], expected.m[k], 1e-4f) << k;
            }
        }
    }
}

TEST_F(NodeVisit, ChangeFlagsReachTheSubtreeOfAChangedNodeOnly)
{
    auto* root = RecordingDrawNode::create(recorder, "root");
    auto* child = RecordingDrawNode::create(recorder, "child");
    root->addChild(child);
    visit(root);
    // New nodes report the full mask on their first visit; a second visit without changes reports
    // 0.
    EXPECT_EQ(call("root").flags, Node::FLAGS_DIRTY_MASK);
    EXPECT_EQ(call("child").flags, Node::FLAGS_DIRTY_MASK);

    visit(root);
    EXPECT_EQ(call("root").flags, 0u);
    EXPECT_EQ(call("child").flags, 0u);

    root->setPositionX(3);
    visit(root);
    // Only the root moved, yet the child hears of it, since its model-view depends on the root's.
    EXPECT_EQ(call("child").flags, Node::FLAGS_TRANSFORM_DIRTY);
    EXPECT_EQ(call("child").transform.m[12], 3.0f);

    child->setContentSize(ax::Size(2, 2));
    visit(root);
    // A change does not travel upwards: the child's new size leaves the root's flags at 0.
    EXPECT_EQ(call("root").flags, 0u);
    EXPECT_EQ(call("child").flags, Node::FLAGS_DIRTY_MASK);
}

TEST_F(NodeVisit, InvisibleNodesSkipTheirWholeSubtree)
{
    auto* root = RecordingDrawNode::create(recorder, "root");
    auto* hidden = RecordingDrawNode::create(recorder, "hidden");
    root->addChild(hidden);
    hidden->addChild(RecordingDrawNode::create(recorder, "below hidden"));
    hidden->setVisible(false);
    visit(root);
    EXPECT_EQ(recorder.names(), (Names{"root"}));
}

TEST_F(NodeVisit, NodeUnseenByTheCameraIsNotDrawnButItsSeenChildrenAre)
{
    installView(ax::Director::Projection::_2D);
    ax::Camera* camera = ax::Camera::create();
    auto* root = RecordingDrawNode::create(recorder, "root");
    auto* unseen = RecordingDrawNode::create(recorder, "unseen");
    auto* seenChild = RecordingDrawNode::create(recorder, "seen child");
    root->addChild(unseen);
    unseen->addChild(seenChild);
    unseen->setPosition(ax::Vec2(7, 0));
    visit(root);
    // Taken while the node stands at x = 7, before the camera stops seeing it.
    const Mat4 lastModelView = unseen->getModelViewTransform();

    // With false the children keep their own bits, so the child stays visible to the camera.
    unseen->setCameraVisibilityBits(2, false);
    unseen->setPosition(ax::Vec2(9, 0));
    seenChild->setPosition(ax::Vec2(0, 3));
    ax::Camera::setVisitingCamera(camera);
    visit(root);
    ax::Camera::setVisitingCamera(nullptr);
    EXPECT_EQ(recorder.names(), (Names{"root", "seen child"}));
    // The child builds on the model-view its parent had when last seen, at x = 7, and not on the
    // new x = 9.
    EXPECT_EQ(call("seen child").transform, lastModelView * seenChild->getTransformToParent());
    EXPECT_EQ(call("seen child").transform.m[12], 7.0f);
    EXPECT_EQ(call("seen child").camera, camera);

    // Its own change waits for a visit that sees it.
    visit(root);
    // With no visiting camera the node is seen again, and the move to 9 that was held back now
    // takes effect.
    EXPECT_EQ(unseen->getModelViewTransform().m[12], 9.0f);
}

TEST_F(NodeVisit, CameraBitsCanBeAppliedToAWholeSubtree)
{
    Node* root = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    root->addChild(child);
    child->addChild(grandchild);
    root->setCameraVisibilityBits(4, true);
    EXPECT_EQ(grandchild->getCameraVisibilityBits(), 4);
    // Without the second argument set, the new bits stay with the root, and the child keeps the 4
    // from before.
    root->setCameraVisibilityBits(8, false);
    EXPECT_EQ(child->getCameraVisibilityBits(), 4);
}

// The two calls take their matrix from different places. visitSelf multiplies the director's top,
// here x = 100, with the node's own x = 1 to get 101. drawSelf reuses the model-view from that
// visit and reports FLAGS_TRANSFORM_DIRTY although nothing moved in between.
TEST_F(NodeVisit, VisitSelfStartsFromTheDirectorsModelViewAndDrawSelfUsesTheNodesOwn)
{
    auto* node = RecordingDrawNode::create(recorder, "node");
    node->setPosition(ax::Vec2(1, 2));
    Mat4 top;
    Mat4::createTranslation(100, 0, 0, &top);
    // The push keeps the old top, so the pop further down undoes the loaded matrix.
    director->pushMatrix(Stack::MODELVIEW);
    director->loadMatrix(Stack::MODELVIEW, top);
    node->visitSelf();
    EXPECT_EQ(recorder.calls.at(0).transform.m[12], 101.0f);
    EXPECT_EQ(recorder.calls.at(0).flags, Node::FLAGS_DIRTY_MASK);
    director->popMatrix(Stack::MODELVIEW);

    recorder.clear();
    node->drawSelf();
    EXPECT_EQ(recorder.calls.at(0).transform, node->getModelViewTransform());
    EXPECT_EQ(recorder.calls.at(0).flags, Node::FLAGS_TRANSFORM_DIRTY);
}

}
