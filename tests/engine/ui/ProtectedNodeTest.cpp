/*
 * Checks that ProtectedNode keeps a second list of children apart from the ordinary one: draw
 * order around the node, which calls reach which list, refused insertions, and how lifecycle,
 * cleanup and inherited properties pass down. Drawing tests let nodes report to one shared
 * recorder during a visit and compare the recorded names. Lifecycle tests play the enter and exit
 * phases by hand and then look at callbacks, scheduler state and parent links. Some callbacks
 * change the child lists while the node is still walking them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "support/DrawRecorder.h"
#include "support/SceneGraphFixture.h"
#include "ui/ProtectedNode.h"

namespace {

using ax::Node;
using ax::ProtectedNode;
using ax::test::DrawRecorder;
using ax::test::RecordingDrawNode;
using Names = std::vector<std::string>;

// Records its own draw as "owner".
class RecordingOwner : public ProtectedNode {
public:
    explicit RecordingOwner(DrawRecorder& recorder) : recorder(recorder) {}
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t) override
    {
        recorder.calls.push_back({"owner", renderer, transform, 0, transform, transform, nullptr});
    }

private:
    DrawRecorder& recorder;
};

// The recorder is a member so that the owner and the recording children write to one list, which
// makes their draw order comparable.
class ProtectedNodeTest : public ax::test::SceneGraphFixture {
protected:
    RecordingOwner* owner()
    {
        auto* node = new RecordingOwner(recorder);
        node->autorelease();
        return node;
    }

    Node* named(std::string_view name)
    {
        Node* node = Node::create();
        node->setName(name);
        return node;
    }

    Names visitOrder(Node* root)
    {
        recorder.clear();
        root->visit(director->getRenderer(), ax::Mat4::IDENTITY, 0);
        return recorder.names();
    }

    static void enter(Node* node)
    {
        // These nodes are not put into a running scene, so the test plays that part. onEnter has
        // to come first: between the two calls a node counts as not yet finished entering.
        node->onEnter();
        node->afterEnter();
    }

    static void leave(Node* node)
    {
        node->beforeExit();
        node->onExit();
    }

    // A new timer counts its first frame before it fires.
    void pump()
    {
        director->getScheduler()->update(0.1f);
        director->getScheduler()->update(0.1f);
    }

    DrawRecorder recorder;
};

TEST_F(ProtectedNodeTest, VisitInterleavesProtectedAndOrdinaryChildrenAroundTheNode)
{
    RecordingOwner* node = owner();
    node->addProtectedChildWithZOrder(RecordingDrawNode::create(recorder, "protected+"), 0);
    node->addChildWithZOrder(RecordingDrawNode::create(recorder, "ordinary+"), 0);
    node->addProtectedChildWithZOrder(RecordingDrawNode::create(recorder, "protected-"), -1);
    node->addChildWithZOrder(RecordingDrawNode::create(recorder, "ordinary-"), -1);
    // The children were added out of z order, so z decides: negative ones come before the node,
    // the others after it. On both sides the protected child lies nearer to the node than the
    // ordinary one of equal z.
    EXPECT_EQ(visitOrder(node), (Names{"ordinary-", "protected-", "owner", "protected+", "ordinary+"}));

    Node* raised = node->getProtectedChildByName("protected+");
    node->reorderProtectedChild(raised, -2);
    EXPECT_EQ(raised->getLocalZOrder(), -2);
    // The two lists are sorted separately. At -2 the raised child passes protected- at -1, yet it
    // still follows ordinary- at -1, because negative ordinary children are drawn before negative
    // protected ones.
    EXPECT_EQ(visitOrder(node), (Names{"ordinary-", "protected+", "protected-", "owner", "ordinary+"}));

    node->setVisible(false);
    EXPECT_TRUE(visitOrder(node).empty());
}

TEST_F(ProtectedNodeTest, ReorderToTheSameZMovesBehindEqualSiblings)
{
    RecordingOwner* node = owner();
    Node* first = RecordingDrawNode::create(recorder, "first");
    node->addProtectedChild(first);
    node->addProtectedChild(RecordingDrawNode::create(recorder, "second"));
    // Both children have z 0, so the value does not change; the call still gives first a new place
    // behind its equal.
    node->reorderProtectedChild(first, 0);
    EXPECT_EQ(visitOrder(node), (Names{"owner", "second", "first"}));
}

TEST_F(ProtectedNodeTest, OrdinaryChildOperationsSeeOnlyOrdinaryChildren)
{
    ProtectedNode* node = ProtectedNode::create();
    Node* part = named("frame");
    node->addProtectedChildWithTag(part, 3, 7);
    EXPECT_EQ(part->getParent(), node);
    EXPECT_EQ(part->getLocalZOrder(), 3);
    EXPECT_TRUE(node->getChildren().empty());
    EXPECT_EQ(node->getChildrenCount(), 0u);
    EXPECT_EQ(node->getChildByTag(7), nullptr);

    // An ordinary child gives removeAllChildren something to remove, and removeChild is handed the
    // protected child itself. Neither may touch the protected list.
    node->addChild(Node::create());
    node->removeAllChildren();
    node->removeChild(part, true);
    EXPECT_EQ(node->getProtectedChildByTag(7), part);
    EXPECT_EQ(node->getProtectedChildByName("frame"), part);
    EXPECT_EQ(node->getProtectedChildByName("fram"), nullptr);

    // Not a protected child of this node: nothing changes.
    Node* stranger = Node::create();
    node->removeProtectedChild(stranger, true);
    node->removeProtectedChild(nullptr, true);
    node->removeProtectedChildByTag(99, true);
    EXPECT_EQ(node->getProtectedChildren().size(), 1u);

    node->removeProtectedChildByTag(7, true);
    EXPECT_TRUE(node->getProtectedChildren().empty());
    EXPECT_EQ(part->getParent(), nullptr);
    node->removeProtectedChild(part, true);
    node->removeAllProtectedChildren();
    EXPECT_TRUE(node->getProtectedChildren().empty());
}

TEST_F(ProtectedNodeTest, InsertionOfANullParentedOrAncestorChildIsRefusedWithAnErrorLine)
{
    ProtectedNode* grandparent = ProtectedNode::create();
    ProtectedNode* node = ProtectedNode::create();
    // This link makes the last two candidates below a cycle: a node under itself, or an ancestor
    // under its descendant. The two nodes created next already have a parent, one through an
    // ordinary list and one through a protected list.
    grandparent->addChild(node);
    Node* ordinaryElsewhere = Node::create();
    Node::create()->addChild(ordinaryElsewhere);
    Node* protectedElsewhere = Node::create();
    ProtectedNode::create()->addProtectedChild(protectedElsewhere);
    // Each overload meets each of the five candidates, fifteen refusals in all, so a check made in
    // one overload alone would not be enough.
    const std::function<void(Node*)> inserts[] = {
        [&](Node* child) { node->addProtectedChild(child); },
        [&](Node* child) { node->addProtectedChildWithZOrder(child, 1); },
        [&](Node* child) { node->addProtectedChildWithTag(child, 1, 2); },
    };
    for (Node* child : {static_cast<Node*>(nullptr), ordinaryElsewhere, protectedElsewhere, static_cast<Node*>(node),
                        static_cast<Node*>(grandparent)}) {
        for (const auto& insert : inserts) {
            capture.clear();
            insert(child);
            EXPECT_TRUE(node->getProtectedChildren().empty());
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_EQ(capture.lines()[0].level, ax::LogLevel::Error);
            EXPECT_TRUE(capture.contains("[ProtectedNode]"));
        }
    }
    // The tagged overload asked for tag 2; the -1 shows that a refused child is left unchanged.
    EXPECT_EQ(protectedElsewhere->getTag(), -1);
    EXPECT_EQ(grandparent->getParent(), nullptr);
}

TEST_F(ProtectedNodeTest, ProtectedChildrenFollowTheNodesLifecycleAfterItsOrdinaryChildren)
{
    ProtectedNode* node = ProtectedNode::create();
    Names calls;
    const auto track = [&calls](Node* n, const std::string& name) {
        n->setOnEnterCallback([&calls, name] { calls.push_back(name + " onEnter"); });
        n->setAfterEnterCallback([&calls, name] { calls.push_back(name + " afterEnter"); });
        n->setBeforeExitCallback([&calls, name] { calls.push_back(name + " beforeExit"); });
        n->setOnExitCallback([&calls, name] { calls.push_back(name + " onExit"); });
    };
    Node* part = Node::create();
    Node* child = Node::create();
    track(node, "node");
    track(part, "part");
    track(child, "child");
    // part is added first, so its place after child in the expected lists comes from the kind of
    // child and not from the order of adding.
    node->addProtectedChild(part);
    node->addChild(child);
    int fired = 0;
    part->scheduleCallback([&](float) { ++fired; }, "tick");

    enter(node);
    EXPECT_EQ(calls, (Names{"node onEnter", "child onEnter", "part onEnter", "node afterEnter", "child afterEnter",
                            "part afterEnter"}));
    EXPECT_TRUE(part->isRunning());
    calls.clear();
    leave(node);
    EXPECT_EQ(calls, (Names{"node beforeExit", "child beforeExit", "part beforeExit", "node onExit", "child onExit",
                            "part onExit"}));
    EXPECT_FALSE(part->isRunning());

    // Nothing has been pumped so far, so fired counts what happens after cleanup. Entering again
    // would resume a timer that cleanup had missed, and pump would make it fire.
    node->cleanup();
    enter(node);
    pump();
    EXPECT_EQ(fired, 0) << "cleanup reaches protected children's timers";
    calls.clear();
    leave(node);
}

TEST_F(ProtectedNodeTest, ChildAddedToAFinishedRunningNodeEntersOnceAndRemovalExitsIt)
{
    ProtectedNode* node = ProtectedNode::create();
    enter(node);
    Node* part = Node::create();
    int onEnters = 0;
    int afterEnters = 0;
    int onExits = 0;
    part->setOnEnterCallback([&] { ++onEnters; });
    part->setAfterEnterCallback([&] { ++afterEnters; });
    part->setOnExitCallback([&] { ++onExits; });
    node->addProtectedChild(part);
    EXPECT_EQ(onEnters, 1);
    EXPECT_EQ(afterEnters, 1);
    EXPECT_TRUE(part->isRunning());

    node->removeProtectedChild(part, true);
    EXPECT_EQ(onExits, 1);
    EXPECT_FALSE(part->isRunning());

    // A node that has not finished entering enters the child without its afterEnter.
    ProtectedNode* entering = ProtectedNode::create();
    entering->onEnter();
    entering->addProtectedChild(part);
    // part was removed with cleanup, yet its callbacks are still set and the counters go on:
    // onEnters rises from 1 to 2, while afterEnters stays at 1.
    EXPECT_EQ(onEnters, 2);
    EXPECT_EQ(afterEnters, 1);
    leave(entering);
    leave(node);
}

TEST_F(ProtectedNodeTest, ProtectedChildLeavingFromItsOwnCallbackStopsAndItsSiblingsStillEnterAndExit)
{
    using Setter = void (Node::*)(std::function<void()>);
    struct Case {
        const char* callback;
        Setter set;
    };
    const Case cases[] = {
        {"onEnter", &Node::setOnEnterCallback},
        {"afterEnter", &Node::setAfterEnterCallback},
        {"beforeExit", &Node::setBeforeExitCallback},
        {"onExit", &Node::setOnExitCallback},
    };
    ax::Scheduler* scheduler = director->getScheduler();
    for (const Case& c : cases) {
        ProtectedNode* node = ProtectedNode::create();
        Node* leaver = Node::create();
        Node* next = Node::create();
        // The leaver stands first, so its removal in the middle of a walk moves next into the
        // place just visited; a walk by plain index would then skip next.
        node->addProtectedChild(leaver);
        node->addProtectedChild(next);
        // With an update timer on both, the scheduler can be asked below whether they are paused.
        // The removal passes false for cleanup so that the leaver keeps its timer.
        leaver->scheduleUpdate();
        next->scheduleUpdate();
        (leaver->*c.set)([node, leaver] { node->removeProtectedChild(leaver, false); });
        Names nextCalls;
        next->setAfterEnterCallback([&] { nextCalls.push_back("afterEnter"); });
        next->setBeforeExitCallback([&] { nextCalls.push_back("beforeExit"); });

        enter(node);
        EXPECT_TRUE(next->isRunning()) << c.callback;
        leave(node);
        EXPECT_FALSE(next->isRunning()) << c.callback;
        EXPECT_TRUE(scheduler->isTargetPaused(next)) << c.callback;
        // One of each, in order: next is neither skipped nor visited twice, whichever phase the
        // leaver goes in.
        EXPECT_EQ(nextCalls, (Names{"afterEnter", "beforeExit"})) << c.callback;

        EXPECT_EQ(leaver->getParent(), nullptr) << c.callback;
        EXPECT_FALSE(leaver->isRunning()) << c.callback;
        EXPECT_TRUE(scheduler->isTargetPaused(leaver)) << c.callback;
        EXPECT_EQ(node->getProtectedChildren().size(), 1u) << c.callback;
    }
}

TEST_F(ProtectedNodeTest, CallbacksDuringRemovalExitEveryChildOnceAndUnlinkLateArrivals)
{
    ProtectedNode* node = ProtectedNode::create();
    Node* first = Node::create();
    Node* second = Node::create();
    Node* late = Node::create();
    late->retain();
    node->addProtectedChild(first);
    node->addProtectedChild(second);
    int secondExits = 0;
    int firstExits = 0;
    second->setOnExitCallback([&] { ++secondExits; });
    // Asks to leave again while being removed, takes its sibling out and brings a new child in.
    first->setOnExitCallback([&] {
        // Counted before the nested calls: if removing first from within its own exit ran this
        // callback again, firstExits would pass 1.
        ++firstExits;
        node->removeProtectedChild(first, true);
        node->removeProtectedChild(second, true);
        if (!late->getParent() && firstExits == 1)
            node->addProtectedChild(late);
    });
    enter(node);

    // The list changes under this call: second goes by the nested removal and late arrives. The
    // call still has to end with an empty list and with late unlinked and stopped.
    node->removeAllProtectedChildren();
    EXPECT_EQ(firstExits, 1);
    EXPECT_EQ(secondExits, 1);
    EXPECT_TRUE(node->getProtectedChildren().empty());
    for (Node* child : {first, second, late})
        EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_FALSE(late->isRunning());
    late->release();
}

TEST_F(ProtectedNodeTest, DestructionCleansUpAndUnlinksChildrenKeptElsewhere)
{
    // Created without autorelease, so the test holds the sole reference and the release below
    // destroys the node at once. part has a reference of its own and outlives it.
    auto* node = new ProtectedNode();
    Node* part = Node::create();
    part->retain();
    node->addProtectedChild(part);
    int fired = 0;
    part->scheduleCallback([&](float) { ++fired; }, "tick");
    enter(node);
    leave(node);
    node->release();
    EXPECT_EQ(part->getParent(), nullptr);
    // Leaving has paused the timer, which alone would keep fired at 0. After the resume, a 0 shows
    // that destruction removed the timer.
    part->resume();
    pump();
    EXPECT_EQ(fired, 0);
    part->release();
}

TEST_F(ProtectedNodeTest, ProtectedChildrenAlwaysInheritColourOpacityGlobalZAndCameraBits)
{
    ProtectedNode* node = ProtectedNode::create();
    Node* part = Node::create();
    Node* child = Node::create();
    node->addProtectedChild(part);
    node->addChild(child);
    part->setColor(ax::Color3B(255, 128, 10));
    part->setOpacity(200);

    node->setColor(ax::Color3B(128, 255, 51));
    node->setOpacity(128);
    // Inheritance by ordinary children is off at first, so child keeps white and 255, while part
    // is tinted without that switch.
    EXPECT_EQ(child->getEffectiveColor(), ax::Color3B::WHITE);
    EXPECT_EQ(child->getEffectiveOpacity(), 255);
    // 255*128/255, 128*255/255, 10*51/255 = 2; 200*128/255 = 100.39 truncated.
    EXPECT_EQ(part->getEffectiveColor(), ax::Color3B(128, 128, 2));
    EXPECT_EQ(part->getEffectiveOpacity(), 100);

    node->setColorInheritedByChildren(true);
    node->setOpacityInheritedByChildren(true);
    EXPECT_EQ(child->getEffectiveColor(), ax::Color3B(128, 255, 51));
    node->setColorInheritedByChildren(false);
    node->setOpacityInheritedByChildren(false);
    EXPECT_EQ(child->getEffectiveColor(), ax::Color3B::WHITE);
    // Switching inheritance off resets protected children too: part shows its own colour and
    // opacity, although node still has (128, 255, 51) and 128.
    EXPECT_EQ(part->getEffectiveColor(), ax::Color3B(255, 128, 10));
    EXPECT_EQ(part->getEffectiveOpacity(), 200);

    node->setGlobalZOrder(4.0f);
    EXPECT_EQ(part->getGlobalZOrder(), 4.0f);
    EXPECT_EQ(child->getGlobalZOrder(), 0.0f);
    Node* added = Node::create();
    node->addProtectedChild(added);
    EXPECT_EQ(added->getGlobalZOrder(), 4.0f);

    // The second argument decides whether the bits go down to the children: with false part keeps
    // 1, with true it gets 4.
    node->setCameraVisibilityBits(4, false);
    EXPECT_EQ(part->getCameraVisibilityBits(), 1);
    node->setCameraVisibilityBits(4, true);
    EXPECT_EQ(part->getCameraVisibilityBits(), 4);
}

}
