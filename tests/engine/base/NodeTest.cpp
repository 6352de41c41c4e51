/*
 * Builds small node trees and checks how they are ordered, searched, changed, entered, exited and
 * drawn. Many tests call the lifecycle by hand in the order onEnter, afterEnter, beforeExit,
 * onExit, and step time by calling update on the director's scheduler. The fixture supplies the
 * director and a log capture, where refused operations are looked up. Nodes from create() need no
 * release by the test, while those made with new start with one reference that the test must give
 * up; several tests use this to decide exactly when a node is freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/actions/ActionManager.h"
#include "base/Component.h"
#include "base/actions/DelayTime.h"
#include "base/Director.h"
#include "base/ExternalEventHook.h"
#include "base/Node.h"
#include "base/Scene.h"
#include "base/scheduling/Scheduler.h"
#include "renderer/backend/ProgramState.h"
#include "support/DrawRecorder.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::Node;
using ax::test::DrawRecorder;
using ax::test::RecordingDrawNode;
using Names = std::vector<std::string>;

class NodeTree : public ax::test::SceneGraphFixture {
protected:
    Node* named(std::string_view name)
    {
        Node* node = Node::create();
        node->setName(name);
        return node;
    }

    // A parent that has entered the running scene and finished entering.
    Node* runningParent()
    {
        Node* parent = Node::create();
        // Both calls are needed. After onEnter alone the node counts as running, but children
        // added to it would not get their afterEnter.
        parent->onEnter();
        parent->afterEnter();
        return parent;
    }

    Names childNames(const Node* node)
    {
        Names names;
        for (const Node* child : node->getChildren())
            names.emplace_back(child->getName());
        return names;
    }

    // Clears the recorder first, so the names returned come from this one traversal and the method
    // can be called again after each change.
    Names visitOrder(Node* root)
    {
        recorder.clear();
        root->visit(director->getRenderer(), ax::Mat4::IDENTITY, 0);
        return recorder.names();
    }

    DrawRecorder recorder;
};

TEST_F(NodeTree, SiblingsDrawByLocalZThenOrderOfArrivalAroundTheirParent)
{
    auto* parent = RecordingDrawNode::create(recorder, "parent");
    // "behind" has a negative z and is drawn before the parent; the two children at z 0 follow the
    // parent in the order they were added.
    parent->addChild(RecordingDrawNode::create(recorder, "first", 0));
    parent->addChild(RecordingDrawNode::create(recorder, "behind", -1));
    parent->addChild(RecordingDrawNode::create(recorder, "second", 0));

    EXPECT_EQ(visitOrder(parent), (Names{"behind", "parent", "first", "second"}));
}

TEST_F(NodeTree, ReorderToTheSameZMovesBehindEqualSiblingsWhileSetLocalZOrderToItChangesNothing)
{
    auto* parent = RecordingDrawNode::create(recorder, "parent");
    auto* a = RecordingDrawNode::create(recorder, "a");
    auto* b = RecordingDrawNode::create(recorder, "b");
    parent->addChild(a);
    parent->addChild(b);

    // Setting the z a node already has keeps its order of arrival, so a stays ahead of b.
    // reorderChild with that same z gives a a later arrival, which puts it after b.
    const uint32_t arrival = a->getOrderOfArrival();
    a->setLocalZOrder(0);
    EXPECT_EQ(a->getOrderOfArrival(), arrival);
    EXPECT_EQ(visitOrder(parent), (Names{"parent", "a", "b"}));

    parent->reorderChild(a, 0);
    EXPECT_EQ(visitOrder(parent), (Names{"parent", "b", "a"}));

    b->setLocalZOrder(-3);
    EXPECT_EQ(visitOrder(parent), (Names{"b", "parent", "a"}));
}

TEST_F(NodeTree, LookupsByTagAndName)
{
    Node* parent = Node::create();
    Node* unnamed = Node::create();
    Node* x = named("x");
    Node* tagged = named("x");
    parent->addChild(x);
    parent->addChild(unnamed);
    parent->addChildWithTag(tagged, 0, 5);

    EXPECT_EQ(tagged->getName(), "x");
    EXPECT_EQ(tagged->getTag(), 5);
    EXPECT_EQ(parent->getChildByTag(5), tagged);
    // -1 is the tag of a node that was given none. Both x and unnamed have it, and the child added
    // first is returned.
    EXPECT_EQ(parent->getChildByTag(-1), x);
    EXPECT_EQ(parent->getChildByName("x"), x);
    EXPECT_EQ(parent->getChildByName(""), unnamed);
    EXPECT_EQ(parent->getChildByName("y"), nullptr);

    // Lookups must follow a rename at once: x comes first in the list, yet "x" now finds the
    // second node.
    x->setName("renamed");
    EXPECT_EQ(parent->getChildByName("x"), tagged);
    EXPECT_EQ(parent->getChildByName("renamed"), x);
    EXPECT_NE(x->getNameHash(), 0u);
    EXPECT_EQ(unnamed->getNameHash(), 0u);

    parent->removeChildByName("renamed", true);
    parent->removeChildByTag(5, true);
    // No child has tag 77, so nothing is removed. Of the three children x and tagged have gone,
    // which leaves unnamed.
    parent->removeChildByTag(77, true);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    EXPECT_EQ(x->getParent(), nullptr);
}

TEST_F(NodeTree, EnumerateChildrenFollowsItsPatterns)
{
    // root: a(b, item1), item12(a(b)), c
    Node* root = named("root");
    Node* a = named("a");
    Node* item12 = named("item12");
    Node* innerA = named("a");
    root->addChild(a);
    root->addChild(item12);
    root->addChild(named("c"));
    a->addChild(named("b"));
    a->addChild(named("item1"));
    item12->addChild(innerA);
    innerA->addChild(named("b"));

    struct Case {
        const char* pattern;
        const Node* start;
        Names found;
    };
    // Patterns are regular expressions matched against names, one slash-separated step per level.
    // A plain pattern looks at direct children, so "item[0-9]+" misses item1 under a. A leading //
    // searches the whole subtree level by level: a, item12, c, then b, item1, a, then the last b.
    // A trailing /.. starts from the parent of the start node, so "c/.." from a finds its sibling
    // c, while root has no parent and finds nothing.
    const Case cases[] = {
        {"a", root, {"a"}},
        {"a/b", root, {"b"}},
        {"item[0-9]+", root, {"item12"}},
        {"//item[0-9]+", root, {"item12", "item1"}},
        {"//a", root, {"a", "a"}},
        {"//.*", root, {"a", "item12", "c", "b", "item1", "a", "b"}},
        {"*/b", root, {}},
        {"c/..", a, {"c"}},
        {"a/..", root, {}},
        {"x", root, {}},
    };
    for (const Case& c : cases) {
        Names found;
        c.start->enumerateChildren(c.pattern, [&](Node* node) {
            found.emplace_back(node->getName());
            return false;
        });
        EXPECT_EQ(found, c.found) << c.pattern;
    }
    EXPECT_TRUE(capture.contains("[Node] enumerateChildren: invalid pattern"));

    Names untilStopped;
    // Returning true ends the search. c is third in level order, so the nodes below the first
    // level are not reached.
    root->enumerateChildren("//.*", [&](Node* node) {
        untilStopped.emplace_back(node->getName());
        return node->getName() == "c";
    });
    EXPECT_EQ(untilStopped, (Names{"a", "item12", "c"}));
}

TEST_F(NodeTree, CallbackMayRemoveTheChildItWasGiven)
{
    Node* root = Node::create();
    for (const char* name : {"a", "a", "b"})
        root->addChild(named(name));
    // The callback removes the node it is given, and one "a" is still there afterwards: the search
    // does not hand over the second "a" once the first has left the list.
    root->enumerateChildren("a", [&](Node* node) {
        node->removeFromParent();
        return false;
    });
    EXPECT_EQ(childNames(root), (Names{"a", "b"}));

    // Held by the tree alone, so taking it out frees it unless the search holds it.
    auto* holder = new Node();
    holder->setName("holder");
    root->addChild(holder);
    // Gives up the test's own reference after the parent has taken one, so from here the tree
    // alone keeps holder alive.
    holder->release();
    holder->addChild(named("x"));
    holder->addChild(named("x"));
    Names found;
    // The first call takes holder out of the tree, yet the second x must still be delivered with a
    // valid parent. In that second call holder has no parent left, and removing it again has to be
    // harmless.
    root->enumerateChildren("//x", [&](Node* node) {
        found.emplace_back(node->getName());
        node->getParent()->removeFromParent();
        return false;
    });
    EXPECT_EQ(found, (Names{"x", "x"}));
    EXPECT_EQ(childNames(root), (Names{"a", "b"}));
}

TEST_F(NodeTree, AddingAChildThatHasAParentOrIsAnAncestorIsRefused)
{
    Node* grandparent = Node::create();
    Node* parent = Node::create();
    Node* other = Node::create();
    grandparent->addChild(parent);

    // A child must leave its old parent before it can be added elsewhere. The refused call logs a
    // message and leaves both parents unchanged.
    other->addChild(parent);
    EXPECT_EQ(parent->getParent(), grandparent);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_TRUE(capture.contains("[Node] addChild: the child already has a parent"));

    // grandparent has no parent, so the check for an existing parent would let it through; the
    // ancestor check is what prevents a cycle here.
    parent->addChild(grandparent);
    parent->addChild(parent);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(grandparent->getParent(), nullptr);
    EXPECT_TRUE(capture.contains("[Node] addChild: the child is this node or one of its ancestors"));
}

TEST_F(NodeTree, RemovalWithCleanupDropsTheChildsTimersAndWithoutKeepsThem)
{
    for (const bool cleanup : {true, false}) {
        Node* parent = runningParent();
        Node* child = Node::create();
        // Keeps the child alive while it is out of the tree, so that the same node can be added
        // again below.
        child->retain();
        parent->addChild(child);
        int fired = 0;
        child->scheduleCallback([&](float) { ++fired; }, "tick");

        parent->removeChild(child, cleanup);
        EXPECT_FALSE(child->isRunning());
        EXPECT_EQ(child->getParent(), nullptr);
        // Adding the child back to a running parent resumes whatever timers it still has. After a
        // removal with cleanup there are none and fired stays 0; without cleanup the old timer
        // fires.
        parent->addChild(child);
        // A new timer counts its first frame before it fires.
        director->getScheduler()->update(0.1f);
        director->getScheduler()->update(0.1f);
        EXPECT_EQ(fired > 0, !cleanup) << cleanup;
        child->release();
    }
}

TEST_F(NodeTree, ParentDestructionClearsTheLinksOfChildrenKeptElsewhere)
{
    Node* parent = new Node();
    Node* child = Node::create();
    child->retain();
    parent->addChild(child);
    // Drops the last reference, so the parent is destroyed here while the child lives on through
    // its own retain. The child's parent pointer must be cleared or it would dangle.
    parent->release();
    EXPECT_EQ(child->getParent(), nullptr);
    child->release();
}

TEST_F(NodeTree, SceneIsFoundOnlyWhenTheRootIsOne)
{
    Node* root = Node::create();
    Node* child = Node::create();
    root->addChild(child);
    EXPECT_EQ(child->getScene(), nullptr);
    EXPECT_EQ(root->getScene(), nullptr);

    ax::Scene* scene = ax::Scene::create();
    Node* leaf = Node::create();
    child->addChild(leaf);
    // Needed before the next line, because addChild refuses a child that still has a parent.
    root->removeChild(child, true);
    scene->addChild(child);
    // The search goes up to the root of the tree, so leaf finds the scene through child. The scene
    // itself gets null, although it is the root.
    EXPECT_EQ(leaf->getScene(), scene);
    EXPECT_EQ(scene->getScene(), nullptr);
}

TEST_F(NodeTree, DescriptionsCarryTheTag)
{
    Node* node = Node::create();
    node->setTag(7);
    EXPECT_EQ(node->getDescription(), "<Node | Tag = 7");
    ax::Scene* scene = ax::Scene::create();
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
}

class NodeLifecycle : public NodeTree {};

TEST_F(NodeLifecycle, ChildAddedToARunningParentEntersAtOnceParentCallbackFirst)
{
    Node* parent = runningParent();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    child->addChild(grandchild);
    Names calls;
    child->setOnEnterCallback([&] { calls.push_back("child onEnter"); });
    grandchild->setOnEnterCallback([&] { calls.push_back("grandchild onEnter"); });
    child->setAfterEnterCallback([&] { calls.push_back("child afterEnter"); });

    // The child's own callback runs before its children enter, and its afterEnter runs once the
    // whole subtree has entered.
    parent->addChild(child);
    EXPECT_EQ(calls, (Names{"child onEnter", "grandchild onEnter", "child afterEnter"}));
    EXPECT_TRUE(child->isRunning());
    EXPECT_TRUE(grandchild->isRunning());

    Node* notFinished = Node::create();
    // Stops halfway on purpose: the node is running but has not had afterEnter. Children added now
    // enter at once, but their afterEnter is held back.
    notFinished->onEnter();
    calls.clear();
    notFinished->addChild(Node::create());
    Node* late = Node::create();
    late->setAfterEnterCallback([&] { calls.push_back("late afterEnter"); });
    notFinished->addChild(late);
    EXPECT_TRUE(late->isRunning());
    EXPECT_TRUE(calls.empty());
}

TEST_F(NodeLifecycle, ChildLeavingFromItsOwnCallbackStopsAndItsSiblingsStillEnterAndExit)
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
    // leaver sits before next in the child list and removes itself while the parent is walking
    // that list. Each pass does this from a different callback, and next must still get its own
    // calls in full.
    for (const Case& c : cases) {
        Node* parent = Node::create();
        Node* leaver = Node::create();
        Node* next = Node::create();
        parent->addChild(leaver);
        parent->addChild(next);
        // Gives both nodes an entry in the scheduler, since the checks below read whether that
        // entry is paused.
        leaver->scheduleUpdate();
        next->scheduleUpdate();
        (leaver->*c.set)([leaver] { leaver->removeFromParentAndCleanup(false); });
        Names nextCalls;
        next->setAfterEnterCallback([&] { nextCalls.push_back("afterEnter"); });
        next->setBeforeExitCallback([&] { nextCalls.push_back("beforeExit"); });

        parent->onEnter();
        parent->afterEnter();
        EXPECT_TRUE(next->isRunning()) << c.callback;
        EXPECT_FALSE(scheduler->isTargetPaused(next)) << c.callback;
        parent->beforeExit();
        parent->onExit();
        EXPECT_FALSE(next->isRunning()) << c.callback;
        EXPECT_TRUE(scheduler->isTargetPaused(next)) << c.callback << ": a skipped sibling keeps its timers running";
        EXPECT_EQ(nextCalls, (Names{"afterEnter", "beforeExit"})) << c.callback;

        // Whichever callback it left from, the leaver must end up unlinked, stopped and paused. It
        // was removed without cleanup, so its update entry still exists and can be checked.
        EXPECT_EQ(leaver->getParent(), nullptr) << c.callback;
        EXPECT_FALSE(leaver->isRunning()) << c.callback;
        EXPECT_TRUE(scheduler->isTargetPaused(leaver)) << c.callback;
        EXPECT_EQ(childNames(parent).size(), 1u) << c.callback;
    }
}

TEST_F(NodeLifecycle, NodeTakenOutByItsChildDuringEnterEndsDetachedAndStopped)
{
    Node* parent = Node::create();
    Node* middle = Node::create();
    Node* child = Node::create();
    parent->addChild(middle);
    middle->addChild(child);
    middle->scheduleUpdate();
    // Runs while middle is still inside its own onEnter, which enters its children. When that call
    // continues, it must not mark middle as running or resume its timer, because middle has
    // already left the tree.
    child->setOnEnterCallback([middle] { middle->removeFromParentAndCleanup(false); });

    parent->onEnter();
    EXPECT_EQ(middle->getParent(), nullptr);
    EXPECT_FALSE(middle->isRunning());
    EXPECT_TRUE(director->getScheduler()->isTargetPaused(middle));
}

TEST_F(NodeLifecycle, SiblingTakenOutDuringRemoveAllChildrenExitsOnce)
{
    Node* parent = runningParent();
    Node* first = Node::create();
    Node* second = Node::create();
    parent->addChild(first);
    parent->addChild(second);
    int secondExits = 0;
    // Removes a sibling that removeAllChildren has yet to deal with. second can be reached by both
    // removals, but its exit callback must run once.
    first->setOnExitCallback([second] { second->removeFromParent(); });
    second->setOnExitCallback([&] { ++secondExits; });

    parent->removeAllChildren();
    EXPECT_EQ(secondExits, 1);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(second->getParent(), nullptr);
}

TEST_F(NodeLifecycle, ChildAddedByAnExitCallbackDuringRemoveAllChildrenIsExitedAndUnlinked)
{
    auto* parent = new Node();
    parent->onEnter();
    parent->afterEnter();
    Node* leaving = Node::create();
    auto* latecomer = new Node();
    parent->addChild(leaving);
    // Adds a node while the parent is being emptied. The parent is still running, so the latecomer
    // enters and must then be exited and unlinked like the others.
    leaving->setOnExitCallback([parent, latecomer] { parent->addChild(latecomer); });

    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(latecomer->getParent(), nullptr);
    EXPECT_FALSE(latecomer->isRunning());
    // The parent is freed before the latecomer, so a parent pointer left behind would be used by
    // the next call.
    parent->release();
    latecomer->removeFromParent(); // read a freed parent before
    latecomer->release();
}

// Sees what nodes report to the outside handler; the records' layouts are the hook's interface.
class RecordingExternalHandler : public ax::ExternalEventHandler {
public:
    struct NodeEvent {
        Node* node;
        int32_t kind;
    };
    struct UpdateEvent {
        int32_t handler;
        float dt;
    };

    void releaseExternal(ax::Object*) override {}
    void unregisterHandler(int32_t handler) override { unregistered.push_back(handler); }
    int handleEvent(const ax::ExternalEvent& event) override
    {
        // The event carries untyped data, so its kind decides which record to read it as. The
        // fields of both records must keep the order and types the sender uses.
        if (event.kind == ax::ExternalEventHook::kNodeEventKind) {
            const auto* data = static_cast<const NodeEvent*>(event.data);
            nodeEvents.emplace_back(data->node, data->kind);
        } else if (event.kind == ax::ExternalEventHook::kNodeUpdateKind) {
            const auto* data = static_cast<const UpdateEvent*>(event.data);
            updates.emplace_back(data->handler, data->dt);
        }
        return 0;
    }

    std::vector<std::pair<Node*, int32_t>> nodeEvents;
    std::vector<std::pair<int32_t, float>> updates;
    std::vector<int32_t> unregistered;
};

TEST_F(NodeLifecycle, LifecycleAndUpdatesAreReportedToAnInstalledExternalHandler)
{
    // The hook owns the handler and deletes it with the director.
    auto* handler = new RecordingExternalHandler();
    ax::ExternalEventHook::getInstance()->setHandler(handler);
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);

    parent->onEnter();
    parent->afterEnter();
    parent->beforeExit();
    parent->onExit();
    parent->cleanup();
    using Event = std::pair<Node*, int32_t>;
    // The numbers follow from the calls above: 0 is onEnter, 2 afterEnter, 3 beforeExit, 1 onExit
    // and 4 cleanup. The child reports before its parent in the first four, and after it in
    // cleanup.
    EXPECT_EQ(handler->nodeEvents, (std::vector<Event>{{child, 0}, {parent, 0}, {child, 2}, {parent, 2}, {child, 3},
                                                       {parent, 3}, {child, 1}, {parent, 1}, {parent, 4}, {child, 4}}));

    // The first update is passed to handler 7 with its time step. unscheduleUpdate then
    // unregisters 7 and sets the handler back to 0, so the second update reports nothing.
    parent->setExternalUpdateHandler(7);
    parent->update(0.5f);
    parent->unscheduleUpdate();
    parent->update(0.5f);
    EXPECT_EQ(handler->updates, (std::vector<std::pair<int32_t, float>>{{7, 0.5f}}));
    EXPECT_EQ(parent->getExternalUpdateHandler(), 0);

    auto* withComponent = new Node();
    withComponent->addComponent(ax::Component::create());
    withComponent->setExternalUpdateHandler(9);
    // Frees the node while handler 9 is still set, and destruction must unregister it. That is why
    // 9 follows 7 in the list.
    withComponent->release();
    EXPECT_EQ(handler->unregistered, (std::vector<int32_t>{7, 9}));
}

TEST_F(NodeLifecycle, ChildThatLeavesFromItsExitCallbackWhileItsParentRemovesItExitsOnce)
{
    for (const bool all : {false, true}) {
        Node* parent = runningParent();
        Node* child = Node::create();
        parent->addChild(child);
        int exits = 0;
        // Asks for the removal that is already under way. The nested call must not exit the child
        // again, whether the outer call removes one child or all of them.
        child->setOnExitCallback([child, &exits] {
            ++exits;
            child->removeFromParent();
        });
        if (all)
            parent->removeAllChildren();
        else
            parent->removeChild(child, true);
        EXPECT_EQ(exits, 1) << all;
        EXPECT_EQ(parent->getChildrenCount(), 0u);
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_FALSE(child->isRunning());
    }
}

TEST_F(NodeLifecycle, EnterResumesAfterTheChildrenEnteredAndExitPausesBeforeTheyExit)
{
    ax::Scheduler* scheduler = director->getScheduler();
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // Without a scheduled update the scheduler would have no entry for the parent whose paused
    // state could be read.
    parent->scheduleUpdate();
    std::vector<bool> parentPausedSeenByChild;
    child->setOnEnterCallback([&] { parentPausedSeenByChild.push_back(scheduler->isTargetPaused(parent)); });
    child->setOnExitCallback([&] { parentPausedSeenByChild.push_back(scheduler->isTargetPaused(parent)); });

    EXPECT_TRUE(scheduler->isTargetPaused(parent));
    parent->onEnter();
    EXPECT_FALSE(scheduler->isTargetPaused(parent));
    parent->onExit();
    EXPECT_TRUE(scheduler->isTargetPaused(parent));
    // On entering, the child runs before the parent has resumed; on leaving, it runs after the
    // parent has paused. So it sees a paused parent both times.
    EXPECT_EQ(parentPausedSeenByChild, (std::vector<bool>{true, true}));
}

TEST_F(NodeLifecycle, UpdatesTimersAndCallbacksRunOnlyWhileTheNodeRuns)
{
    struct Counting : Node {
        void update(float) override { ++updates; }
        void tick(float) { ++ticks; }
        int updates = 0;
        int ticks = 0;
    };
    // The timers are set up before the node has entered, so they start paused and the first
    // scheduler update reaches none of them.
    auto* node = new Counting();
    int callbacks = 0;
    node->scheduleUpdate();
    node->scheduleSelector(static_cast<ax::SEL_SCHEDULE>(&Counting::tick));
    node->scheduleCallbackWithInterval([&](float) { ++callbacks; }, 0.0f, "every frame");
    ax::Scheduler* scheduler = director->getScheduler();
    scheduler->update(0.1f);
    EXPECT_EQ(node->updates + node->ticks + callbacks, 0);

    node->onEnter();
    // A new timer counts its first frame before it fires.
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // The per-frame update runs in both frames, while the selector and the callback use up their
    // first frame and fire in the second. That gives 2 + 1 + 1 = 4, the total that must stay
    // unchanged once everything is unscheduled.
    EXPECT_EQ(node->updates, 2);
    EXPECT_EQ(node->ticks, 1);
    EXPECT_EQ(callbacks, 1);

    node->unscheduleSelector(nullptr);
    node->unscheduleSelector(static_cast<ax::SEL_SCHEDULE>(&Counting::tick));
    node->unscheduleKey("every frame");
    node->unscheduleUpdate();
    scheduler->update(0.1f);
    EXPECT_EQ(node->updates + node->ticks + callbacks, 4);
    node->release();
}

TEST_F(NodeLifecycle, CleanupReachesEveryDescendant)
{
    Node* root = runningParent();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    root->addChild(child);
    child->addChild(grandchild);
    int fired = 0;
    grandchild->scheduleCallback([&](float) { ++fired; }, "tick");
    root->cleanup();
    // Two frames, because a new timer would not fire in the first one anyway; a single update
    // would prove nothing.
    director->getScheduler()->update(0.1f);
    director->getScheduler()->update(0.1f);
    EXPECT_EQ(fired, 0);
}

TEST_F(NodeLifecycle, ActionsRunPausedOutsideTheSceneAndGoWithCleanup)
{
    Node* node = Node::create();
    ax::Scheduler* scheduler = director->getScheduler();
    ax::DelayTime* first = ax::DelayTime::create(10.0f);
    EXPECT_EQ(node->runAction(first), first);
    first->setTag(1);
    node->runAction(ax::DelayTime::create(10.0f))->setTag(2);
    node->runAction(ax::DelayTime::create(10.0f))->setTag(2);
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    EXPECT_EQ(node->getActionByTag(1), first);
    // An interval action's first step only starts its clock.
    scheduler->update(1.0f);
    scheduler->update(1.0f);
    // Two steps would be enough to move the clock of a running action, so zero shows that the
    // action was paused while its node was outside the scene.
    EXPECT_EQ(first->getElapsed(), 0.0f);

    node->onEnter();
    scheduler->update(1.0f);
    scheduler->update(1.0f);
    EXPECT_GT(first->getElapsed(), 0.0f);
    // Two actions share tag 2. stopActionByTag stops one of them, taking the count from 3 to 2,
    // and stopAllActionsByTag stops the other.
    node->stopActionByTag(2);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    node->stopAllActionsByTag(2);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);

    node->onExit();
    const float elapsed = first->getElapsed();
    scheduler->update(1.0f);
    EXPECT_EQ(first->getElapsed(), elapsed);
    node->stopAction(first);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    node->runAction(ax::DelayTime::create(10.0f));
    node->cleanup();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

class NodeAppearance : public NodeTree {};

TEST_F(NodeAppearance, OpacityCascadesOnlyFromInheritingParents)
{
    for (const bool inherited : {true, false}) {
        Node* parent = Node::create();
        Node* child = Node::create();
        parent->setOpacity(128);
        parent->setOpacityInheritedByChildren(inherited);
        parent->addChild(child);
        child->setOpacity(128);
        // An inheriting child gets 128 * 128 / 255, which is 64 after rounding down. Its own
        // opacity stays 128 in both cases.
        EXPECT_EQ(child->getEffectiveOpacity(), inherited ? 64 : 128) << inherited;
        EXPECT_EQ(child->getOpacity(), 128);
    }
}

TEST_F(NodeAppearance, ChildAddedToAnInheritingParentTakesItsEffectiveValuesAtOnce)
{
    Node* parent = Node::create();
    parent->setColorInheritedByChildren(true);
    parent->setOpacityInheritedByChildren(true);
    // The parent's values are set before the child is added, so the effective values can only come
    // from the addition itself. Colours multiply per channel: red 128 * 255 / 255 = 128, green 255
    // * 128 / 255 = 128, blue 255 * 0 / 255 = 0.
    parent->setColor(ax::Color3B(255, 128, 0));
    parent->setOpacity(51);
    Node* child = Node::create();
    child->setColor(ax::Color3B(128, 255, 255));
    parent->addChild(child);
    EXPECT_EQ(child->getEffectiveColor(), ax::Color3B(128, 128, 0));
    EXPECT_EQ(child->getEffectiveOpacity(), 51);
}

TEST_F(NodeAppearance, SwitchingColourInheritanceOffResetsTheChildrenButNotTheParent)
{
    Node* grandparent = Node::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    grandparent->setColorInheritedByChildren(true);
    grandparent->setColor(ax::Color3B(128, 128, 128));
    grandparent->addChild(parent);
    parent->addChild(child);
    parent->setColorInheritedByChildren(true);
    child->setColor(ax::Color3B(255, 0, 255));
    EXPECT_EQ(parent->getEffectiveColor(), ax::Color3B(128, 128, 128));
    EXPECT_EQ(child->getEffectiveColor(), ax::Color3B(128, 0, 128));

    // The child falls back to its own colour because its parent no longer passes one on. The
    // parent stays grey, since grandparent still hands its colour down.
    parent->setColorInheritedByChildren(false);
    EXPECT_EQ(child->getEffectiveColor(), ax::Color3B(255, 0, 255));
    EXPECT_EQ(parent->getEffectiveColor(), ax::Color3B(128, 128, 128));
}

TEST_F(NodeAppearance, ProgramStateIsSetOnceAndReleasedWhenReplaced)
{
    Node* node = Node::create();
    auto* program = new ax::test::RecordingProgram();
    auto* kept = new ax::backend::ProgramState(program);
    EXPECT_TRUE(node->setProgramState(kept, false));
    // One reference belongs to the test and one to the node. Setting the same state again returns
    // false and must not add a third.
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    EXPECT_FALSE(node->setProgramState(kept, false));
    EXPECT_EQ(kept->getReferenceCount(), 2u);

    auto* handed = new ax::backend::ProgramState(program);
    // The second argument true hands one of the caller's references over to the node. With this
    // extra retain the count is 2 before the call and stays 2 after it, where false would have
    // made it 3.
    handed->retain();
    EXPECT_TRUE(node->setProgramState(handed, true));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(handed->getReferenceCount(), 2u);

    // The return value is false for null, but the old state is still released and its count falls
    // from 2 to 1.
    EXPECT_FALSE(node->setProgramState(nullptr, false));
    EXPECT_EQ(handed->getReferenceCount(), 1u);
    EXPECT_EQ(node->getProgramState(), nullptr);
    EXPECT_EQ(node->setProgramStateForBuiltinProgram(1000), nullptr);
    kept->release();
    handed->release();
    program->release();
}

TEST_F(NodeAppearance, UserObjectIsRetainedWhileSet)
{
    Node* node = Node::create();
    // Used here simply as an object with a reference count: 2 while it is set on the node, and
    // back to 1 once it is replaced by null.
    auto* object = new ax::test::RecordingProgram();
    node->setUserObject(object);
    EXPECT_EQ(object->getReferenceCount(), 2u);
    node->setUserObject(nullptr);
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
}

}
