/*
 * Checks in what order custom-event listeners tied to nodes are called, and when they stay silent.
 * listenOn() gives a node a listener that appends a name to calls, and ping() dispatches one event
 * and returns the names in the order heard. A node drawn later, and so in front, hears first; the
 * tests change draw order, scene membership or lifetime and then look at the result. Node
 * listeners answer only once run() has made the scene the running one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/EventCustom.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerCustom.h"
#include "base/EventListenerMouse.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/EventMouse.h"
#include "base/EventTouch.h"
#include "base/Node.h"
#include "base/Scene.h"
#include "base/Touch.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"

namespace {

using Calls = std::vector<std::string>;

// A running scene on the director's dispatcher; nodes register their listeners there.
class SceneGraphDispatch : public testing::Test {
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        auto* view = new ax::test::RecordingRenderView(viewLog, 1536.0f, 864.0f);
        director->setRenderView(view);
        view->release();
        // The scene is autoreleased, so run() has to hand it to the director before a drawn frame
        // empties the pool.
        scene = ax::Scene::create();
        dispatcher = director->getEventDispatcher();
    }
    void run()
    {
        director->runWithScene(scene);
        director->mainLoop();
        ASSERT_EQ(director->getRunningScene(), scene);
    }
    void TearDown() override { ax::Director::destroyInstance(); }

    ax::Node* addNode(ax::Node* parent, int32_t z = 0)
    {
        ax::Node* node = ax::Node::create();
        parent->addChildWithZOrder(node, z);
        return node;
    }

    void listenOn(ax::Node* node, const std::string& name)
    {
        auto* listener = ax::EventListenerCustom::create("ping", [this, name](ax::EventCustom*) { calls.push_back(name); });
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }

    Calls ping()
    {
        // Emptied first and returned as a copy, so one comparison covers exactly one dispatch.
        calls.clear();
        dispatcher->dispatchCustomEvent("ping");
        return calls;
    }

    ax::test::LogCapture capture;
    ax::test::CallLog viewLog;
    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    ax::EventDispatcher* dispatcher = nullptr;
    Calls calls;
};

TEST_F(SceneGraphDispatch, NegativeFixedThenFrontToBackThenPositiveFixed)
{
    run();
    ax::Node* back = addNode(scene);
    ax::Node* front = addNode(scene);
    // The priorities arrive unsorted, so the expected order cannot come from registration.
    for (const int32_t priority : {-5, 3, -1}) {
        auto* listener = ax::EventListenerCustom::create(
            "ping", [this, priority](ax::EventCustom*) { calls.push_back(std::to_string(priority)); });
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
    }
    listenOn(back, "B");
    listenOn(front, "A");
    // Siblings of equal z draw in the order they were added. front came last, so it hears first
    // although back registered earlier.
    EXPECT_EQ(ping(), (Calls{"-5", "-1", "A", "B", "3"}));
}

TEST_F(SceneGraphDispatch, RaisingGlobalZMovesANodeAheadAtTheNextDispatch)
{
    run();
    ax::Node* back = addNode(scene);
    ax::Node* front = addNode(scene);
    listenOn(back, "B");
    listenOn(front, "A");
    EXPECT_EQ(ping(), (Calls{"A", "B"}));
    back->setGlobalZOrder(1.0f);
    EXPECT_EQ(ping(), (Calls{"B", "A"}));
    // -0.0 equals 0, so both nodes share one global layer again and local z decides: back at 0 is
    // ahead of front at -1. Ranked as a layer below 0, back would come second.
    back->setGlobalZOrder(-0.0f);
    front->setLocalZOrder(-1);
    EXPECT_EQ(ping(), (Calls{"B", "A"}));
}

TEST_F(SceneGraphDispatch, ChildrenBehindTheirParentRankBelowIt)
{
    run();
    ax::Node* parent = addNode(scene);
    listenOn(addNode(parent, -1), "behind");
    listenOn(parent, "parent");
    listenOn(addNode(parent, 0), "above");
    // Drawing goes behind (-1), parent, above (0), and the listeners hear in the reverse order.
    EXPECT_EQ(ping(), (Calls{"above", "parent", "behind"}));
}

TEST_F(SceneGraphDispatch, NodesOutsideTheRunningSceneHearNothingUntilTheyEnter)
{
    run();
    ax::Node* outside = ax::Node::create();
    listenOn(outside, "late");
    listenOn(addNode(scene), "inside");
    EXPECT_EQ(ping(), (Calls{"inside"}));
    // Entering the running scene wakes the listener. The node was added last, so it also ranks
    // first, and it gets that rank back after pause() and resume().
    scene->addChild(outside);
    EXPECT_EQ(ping(), (Calls{"late", "inside"}));

    outside->pause();
    EXPECT_EQ(ping(), (Calls{"inside"}));
    outside->resume();
    EXPECT_EQ(ping(), (Calls{"late", "inside"}));
}

TEST_F(SceneGraphDispatch, DestroyedNodeTakesItsListenersAlong)
{
    run();
    ax::Node* node = ax::Node::create();
    node->retain();
    auto* listener = ax::EventListenerCustom::create("ping", [](ax::EventCustom*) {});
    // The extra reference keeps the listener readable after the dispatcher has dropped it along
    // with the node.
    listener->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    EXPECT_EQ(listener->getAssociatedNode(), node);
    EXPECT_TRUE(listener->isPaused());
    node->release();
    node->release();
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_EQ(listener->getAssociatedNode(), nullptr);
    EXPECT_FALSE(dispatcher->hasListeners("ping"));
    listener->release();
}

TEST_F(SceneGraphDispatch, WithoutARunningSceneTheSortWaitsForOne)
{
    ax::Node* back = addNode(scene);
    ax::Node* front = addNode(scene);
    listenOn(back, "B");
    listenOn(front, "A");
    // A dispatch with no running scene to rank by must not settle an order: after run() the front
    // node still comes first.
    EXPECT_TRUE(ping().empty());
    run();
    EXPECT_EQ(ping(), (Calls{"A", "B"}));
}

}
