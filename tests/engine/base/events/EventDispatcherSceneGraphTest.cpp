/*
 * Runs events through the director's dispatcher against a live scene and checks who hears them, in
 * which order, and what stops them. The base fixture builds the director, view and scene but
 * leaves starting the scene to the test, since some tests depend on the state before that. The
 * pointer fixture starts it during setup and adds touches and listeners that record each phase.
 * Callbacks mostly write to one shared list, which is then compared with the expected order.
 * Several tests change listeners, nodes or cameras from inside a callback, where the dispatcher
 * has to finish its walk on consistent data.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventListenerMouse.h"
#include "base/events/EventListenerTouchAllAtOnce.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/EventMouse.h"
#include "base/events/EventTouch.h"
#include "base/Node.h"
#include "base/PoolManager.h"
#include "base/Scene.h"
#include "base/events/Touch.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"
#include "ui/ProtectedNode.h"

namespace {

using Calls = std::vector<std::string>;

// A running scene on the director's dispatcher; nodes register their listeners there.
class SceneGraphDispatch : public testing::Test {
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        view = new ax::test::RecordingRenderView(viewLog, 1536.0f, 864.0f);
        director->setRenderView(view);
        // The director keeps its own reference, so the one from new is given up here; the raw
        // pointer stays usable until the director is destroyed.
        view->release();
        scene = ax::Scene::create();
        dispatcher = director->getEventDispatcher();
    }
    void run()
    {
        director->runWithScene(scene);
        // The scene passed to runWithScene becomes the running one during a main loop pass, so one
        // pass is needed before anything can be delivered to nodes. A failed assertion here leaves
        // only this helper, not the test that called it.
        director->mainLoop();
        ASSERT_EQ(director->getRunningScene(), scene);
    }
    // The director is a singleton that would carry scene and listeners into the next test, so it
    // is destroyed each time and created anew by the next setup.
    void TearDown() override { ax::Director::destroyInstance(); }

    // The parent holds the node, so the returned pointer is good for as long as the node stays in
    // the tree. Of two siblings with equal z, the one added later is in front.
    ax::Node* addNode(ax::Node* parent, int32_t z = 0)
    {
        ax::Node* node = ax::Node::create();
        parent->addChildWithZOrder(node, z);
        return node;
    }

    void listenOn(ax::Node* node, const std::string& name)
    {
        // The name is captured by value because the callback runs long after this call has
        // returned.
        auto* listener = ax::EventListenerCustom::create("ping", [this, name](ax::EventCustom*) { calls.push_back(name); });
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }

    // Clearing first means that the result covers this one dispatch. Delivery happens inside the
    // dispatch call, so the list is complete when it returns.
    Calls ping()
    {
        calls.clear();
        dispatcher->dispatchCustomEvent("ping");
        return calls;
    }

    ax::test::LogCapture capture;
    ax::test::CallLog viewLog;
    ax::Director* director = nullptr;
    ax::test::RecordingRenderView* view = nullptr;
    ax::Scene* scene = nullptr;
    ax::EventDispatcher* dispatcher = nullptr;
    Calls calls;
};

TEST_F(SceneGraphDispatch, NegativeFixedThenFrontToBackThenPositiveFixed)
{
    run();
    ax::Node* back = addNode(scene);
    ax::Node* front = addNode(scene);
    // The priorities are added out of order to show that their value decides, not the order of
    // adding. Negative ones come before all node listeners and positive ones after them, each
    // group in rising order.
    for (const int32_t priority : {-5, 3, -1}) {
        auto* listener = ax::EventListenerCustom::create(
            "ping", [this, priority](ax::EventCustom*) { calls.push_back(std::to_string(priority)); });
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
    }
    listenOn(back, "B");
    listenOn(front, "A");
    EXPECT_EQ(ping(), (Calls{"-5", "-1", "A", "B", "3"}));
}

TEST_F(SceneGraphDispatch, FrontNodeThatStopsTheEventSilencesTheBackNodeAndPositiveFixed)
{
    run();
    ax::Node* back = addNode(scene);
    ax::Node* front = addNode(scene);
    listenOn(back, "B");
    auto* stopper = ax::EventListenerCustom::create("ping", [this](ax::EventCustom* event) {
        calls.push_back("A");
        event->stopPropagation();
    });
    dispatcher->addEventListenerWithSceneGraphPriority(stopper, front);
    dispatcher->addEventListenerWithFixedPriority(
        ax::EventListenerCustom::create("ping", [this](ax::EventCustom*) { calls.push_back("3"); }), 3);
    // One stop ends the delivery across groups: neither the node further back nor the listener
    // with positive priority is reached.
    EXPECT_EQ(ping(), (Calls{"A"}));
}

TEST_F(SceneGraphDispatch, RaisingGlobalZMovesANodeAheadAtTheNextDispatch)
{
    run();
    ax::Node* back = addNode(scene);
    ax::Node* front = addNode(scene);
    listenOn(back, "B");
    listenOn(front, "A");
    EXPECT_EQ(ping(), (Calls{"A", "B"}));
    // Global z outranks the order in the tree, so the back node now hears first. The listener is
    // not added again; the next dispatch has to notice the change and sort anew.
    back->setGlobalZOrder(1.0f);
    EXPECT_EQ(ping(), (Calls{"B", "A"}));
    // Negative zero equals zero, so both nodes tie on global z again and the local order decides.
    // The front node drops to -1, behind its sibling, which leaves B first.
    back->setGlobalZOrder(-0.0f);
    front->setLocalZOrder(-1);
    EXPECT_EQ(ping(), (Calls{"B", "A"}));
}

TEST_F(SceneGraphDispatch, ChildrenBehindTheirParentRankBelowIt)
{
    run();
    ax::Node* parent = addNode(scene);
    // A child with negative z is drawn before its parent and therefore hears after it; a child at
    // 0 is drawn later and hears earlier.
    listenOn(addNode(parent, -1), "behind");
    listenOn(parent, "parent");
    listenOn(addNode(parent, 0), "above");
    EXPECT_EQ(ping(), (Calls{"above", "parent", "behind"}));
}

TEST_F(SceneGraphDispatch, ProtectedChildrenRankWhereTheyAreDrawnAndFollowTheirReordering)
{
    run();
    ax::ProtectedNode* owner = ax::ProtectedNode::create();
    scene->addChild(owner);
    ax::Node* ordinaryBehind = addNode(owner, -1);
    ax::Node* ordinaryFront = addNode(owner, 0);
    ax::Node* partBehind = ax::Node::create();
    ax::Node* partFront = ax::Node::create();
    owner->addProtectedChildWithZOrder(partBehind, -1);
    owner->addProtectedChildWithZOrder(partFront, 1);
    ax::Node* grandPart = ax::Node::create();
    partFront->addChild(grandPart);
    listenOn(owner, "owner");
    listenOn(ordinaryBehind, "ordinary-");
    listenOn(ordinaryFront, "ordinary+");
    listenOn(partBehind, "part-");
    listenOn(partFront, "part+");
    listenOn(grandPart, "grandPart");
    // Ranked in the walk ordinary-, part-, owner, ordinary+, part+, grandPart (the non-negative
    // protected children after the ordinary ones); the last ranked hears first.
    EXPECT_EQ(ping(), (Calls{"grandPart", "part+", "ordinary+", "owner", "part-", "ordinary-"}));

    // With -2 the part moves behind its owner and also behind the other part at -1, and its child
    // goes with it. The ordinary child at -1 still ranks behind both, because negative ordinary
    // children are walked before the negative protected ones, whatever their z.
    owner->reorderProtectedChild(partFront, -2);
    EXPECT_EQ(ping(), (Calls{"ordinary+", "owner", "part-", "grandPart", "part+", "ordinary-"}));
}

TEST_F(SceneGraphDispatch, ListenerMovedFromItsNodeToAFixedPriorityDuringDispatchIsListedOnce)
{
    run();
    ax::Node* node = addNode(scene);
    auto* moved = ax::EventListenerCustom::create("ping", [this](ax::EventCustom*) { calls.push_back("moved"); });
    // The dispatcher gives up its reference on removal, so the test needs one of its own to add
    // the listener again and to inspect it at the end.
    moved->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(moved, node);
    bool done = false;
    auto* mover = ax::EventListenerCustom::create("ping", [&](ax::EventCustom*) {
        calls.push_back("mover");
        // exchange returns the earlier value, so the move happens in the first dispatch and later
        // ones just record the call.
        if (std::exchange(done, true))
            return;
        dispatcher->removeEventListener(moved);
        dispatcher->addEventListenerWithFixedPriority(moved, -1);
    });
    dispatcher->addEventListenerWithFixedPriority(mover, -2);
    // The moved listener is not heard in the dispatch that moves it. In the next one it appears
    // once, after the mover, since -1 follows -2; a leftover entry under the node would list it
    // twice.
    EXPECT_EQ(ping(), (Calls{"mover"}));
    EXPECT_EQ(ping(), (Calls{"mover", "moved"}));
    EXPECT_EQ(moved->getAssociatedNode(), nullptr);

    // Its old node no longer takes it along.
    scene->removeChild(node, true);
    EXPECT_EQ(ping(), (Calls{"mover", "moved"}));
    dispatcher->removeEventListener(moved);
    // Once the pool is empty, a count of 1 means that the test holds the last reference and the
    // dispatcher has returned all of its own.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(moved->getReferenceCount(), 1u);
    moved->release();
}

TEST_F(SceneGraphDispatch, NodesOutsideTheRunningSceneHearNothingUntilTheyEnter)
{
    run();
    ax::Node* outside = ax::Node::create();
    // The listener can be registered before its node enters the scene, but it stays silent until
    // then.
    listenOn(outside, "late");
    listenOn(addNode(scene), "inside");
    EXPECT_EQ(ping(), (Calls{"inside"}));
    scene->addChild(outside);
    // Entering the scene is enough to wake the listener. The node was added last, so it is in
    // front and hears first.
    EXPECT_EQ(ping(), (Calls{"late", "inside"}));

    // Pausing a node silences its listeners without removing them, so resuming brings back the
    // same order.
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
    listener->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    EXPECT_EQ(listener->getAssociatedNode(), node);
    // The node is not in the running scene, so its listener begins paused.
    EXPECT_TRUE(listener->isPaused());
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // The pool has been emptied, so this drops the last reference and destroys the node. The
    // listener outlives it through the test's own reference, which makes it possible to check that
    // it was unregistered and no longer points to the node.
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
    // Nobody hears this event, yet the registrations have to survive it: after the scene starts,
    // the same listeners answer in the right order without being added again.
    EXPECT_TRUE(ping().empty());
    run();
    EXPECT_EQ(ping(), (Calls{"A", "B"}));
}

TEST_F(SceneGraphDispatch, DirectorFrameEventsReachTheirListeners)
{
    run();
    for (const char* name : {ax::Director::EVENT_BEFORE_UPDATE, ax::Director::EVENT_AFTER_DRAW})
        dispatcher->addCustomEventListener(name, [this](ax::EventCustom* event) { calls.push_back(event->getEventName()); });
    // The pass made by run came before these listeners were added, so this single frame accounts
    // for both entries, the update event ahead of the draw event.
    director->mainLoop();
    EXPECT_EQ(calls, (Calls{"director_before_update", "director_after_draw"}));
}

// Touch and mouse events walk the cameras of the running scene.
class PointerDispatch : public SceneGraphDispatch {
protected:
    void SetUp() override
    {
        SceneGraphDispatch::SetUp();
        run();
    }
    // Each touch still has the reference from new, which is returned here before the base fixture
    // destroys the director.
    void TearDown() override
    {
        for (ax::Touch* touch : touches)
            touch->release();
        SceneGraphDispatch::TearDown();
    }

    ax::Touch* makeTouch(int32_t id)
    {
        auto* touch = new ax::Touch();
        // All touches share one point, because the listeners in these tests do not check
        // positions; the id tells them apart.
        touch->setTouchPoint(id, 10.0f, 10.0f);
        touches.push_back(touch);
        return touch;
    }

    void sendTouches(ax::EventTouch::EventCode code, const std::vector<ax::Touch*>& sent)
    {
        // The event lives on the stack and is gone when this helper returns, so listeners may use
        // it only during the call.
        ax::EventTouch event;
        event.setEventCode(code);
        for (ax::Touch* touch : sent)
            event.addTouch(touch);
        dispatcher->dispatchEvent(&event);
    }

    // A one-by-one listener that records "name:began" and so on, claiming when `claims` is true.
    ax::EventListenerTouchOneByOne* touchListener(const std::string& name, bool claims, bool consuming)
    {
        auto* listener = ax::EventListenerTouchOneByOne::create();
        // The return value is the claim: a listener that returns false here gets no later phases
        // of that touch.
        listener->onTouchBegan = [this, name, claims](ax::Touch*, ax::Event*) {
            calls.push_back(name + ":began");
            return claims;
        };
        listener->onTouchMoved = [this, name](ax::Touch*, ax::Event*) { calls.push_back(name + ":moved"); };
        listener->onTouchEnded = [this, name](ax::Touch*, ax::Event*) { calls.push_back(name + ":ended"); };
        listener->onTouchCancelled = [this, name](ax::Touch*, ax::Event*) { calls.push_back(name + ":cancelled"); };
        listener->setConsumingTouches(consuming);
        return listener;
    }

    std::vector<ax::Touch*> touches;
};

TEST_F(PointerDispatch, ConsumingFrontListenerKeepsTheTouchFromTheBackOne)
{
    struct Case {
        bool consuming;
        Calls expected;
    };
    // Both listeners claim the touch if they hear it. When the front one consumes, the back one
    // never hears the start and therefore gets no move or end either; otherwise each phase goes to
    // both, front first.
    const Case cases[] = {
        {true, {"front:began", "front:moved", "front:ended"}},
        {false, {"front:began", "back:began", "front:moved", "back:moved", "front:ended", "back:ended"}},
    };
    for (const auto& c : cases) {
        ax::Node* back = addNode(scene);
        ax::Node* front = addNode(scene);
        dispatcher->addEventListenerWithSceneGraphPriority(touchListener("back", true, false), back);
        dispatcher->addEventListenerWithSceneGraphPriority(touchListener("front", true, c.consuming), front);
        ax::Touch* touch = makeTouch(0);
        calls.clear();
        sendTouches(ax::EventTouch::EventCode::BEGAN, {touch});
        sendTouches(ax::EventTouch::EventCode::MOVED, {touch});
        sendTouches(ax::EventTouch::EventCode::ENDED, {touch});
        EXPECT_EQ(calls, c.expected) << "consuming " << c.consuming;
        // The nodes take their listeners along, so the next case starts with a clean set.
        scene->removeChild(back, true);
        scene->removeChild(front, true);
    }
}

// A button whose click rebuilds its menu removes its own listener while it handles the touch.
TEST_F(PointerDispatch, ATouchClaimedByAListenerThatRemovesItselfStaysSwallowed)
{
    struct Case {
        ax::EventTouch::EventCode removingPhase;
        Calls expected;
    };
    const Case cases[] = {
        {ax::EventTouch::EventCode::BEGAN, {"front:began"}},
        {ax::EventTouch::EventCode::ENDED, {"front:began", "front:ended"}},
    };
    for (const auto& c : cases) {
        ax::Node* back = addNode(scene);
        ax::Node* front = addNode(scene);
        dispatcher->addEventListenerWithSceneGraphPriority(touchListener("back", true, true), back);
        auto* frontListener = touchListener("front", true, true);
        auto removeSelf = [this, frontListener] { dispatcher->removeEventListener(frontListener); };
        if (c.removingPhase == ax::EventTouch::EventCode::BEGAN) {
            frontListener->onTouchBegan = [this, removeSelf](ax::Touch*, ax::Event*) {
                calls.push_back("front:began");
                // The listener is already removed when it returns its claim. The claim must still
                // count, or the touch would go on to the back node and to the all-at-once
                // listener.
                removeSelf();
                return true;
            };
        } else {
            frontListener->onTouchEnded = [this, removeSelf](ax::Touch*, ax::Event*) {
                calls.push_back("front:ended");
                removeSelf();
            };
        }
        dispatcher->addEventListenerWithSceneGraphPriority(frontListener, front);
        // This listener hears whatever touches are left after the one-by-one listeners, so an
        // entry from it would reveal that the touch had not been swallowed.
        auto* allAtOnce = ax::EventListenerTouchAllAtOnce::create();
        allAtOnce->onTouchesBegan = [this](const std::vector<ax::Touch*>&, ax::Event*) { calls.push_back("all:began"); };
        allAtOnce->onTouchesEnded = [this](const std::vector<ax::Touch*>&, ax::Event*) { calls.push_back("all:ended"); };
        dispatcher->addEventListenerWithFixedPriority(allAtOnce, 1);

        ax::Touch* touch = makeTouch(0);
        calls.clear();
        sendTouches(ax::EventTouch::EventCode::BEGAN, {touch});
        // A listener that removed itself at the start has no later phase to handle, so the end is
        // sent only in the other case.
        if (c.removingPhase == ax::EventTouch::EventCode::ENDED)
            sendTouches(ax::EventTouch::EventCode::ENDED, {touch});
        EXPECT_EQ(calls, c.expected) << "removed in phase " << int(c.removingPhase);
        dispatcher->removeEventListener(allAtOnce);
        scene->removeChild(back, true);
        scene->removeChild(front, true);
    }
}

TEST_F(PointerDispatch, UnclaimedTouchBringsNoMovesOrEnds)
{
    // Consuming is switched on but has no effect without a claim. The move and the cancel that
    // follow must therefore leave the list with just the start.
    auto* listener = touchListener("l", false, true);
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    ax::Touch* touch = makeTouch(0);
    for (const auto code : {ax::EventTouch::EventCode::BEGAN, ax::EventTouch::EventCode::MOVED,
                            ax::EventTouch::EventCode::CANCELLED})
        sendTouches(code, {touch});
    EXPECT_EQ(calls, (Calls{"l:began"}));
    EXPECT_TRUE(listener->getClaimedTouches().empty());
}

TEST_F(PointerDispatch, ConsumedTouchesAreMissingFromTheAllAtOnceList)
{
    ax::Touch* first = makeTouch(0);
    ax::Touch* second = makeTouch(1);
    auto* oneByOne = ax::EventListenerTouchOneByOne::create();
    bool claimSecond = false;
    // At first only the first touch is claimed; once the flag is set, the listener takes every
    // touch.
    oneByOne->onTouchBegan = [&](ax::Touch* touch, ax::Event*) { return touch == first || claimSecond; };
    oneByOne->setConsumingTouches(true);
    dispatcher->addEventListenerWithFixedPriority(oneByOne, -1);

    std::vector<std::vector<ax::Touch*>> heard;
    auto* allAtOnce = ax::EventListenerTouchAllAtOnce::create();
    allAtOnce->onTouchesBegan = [&](const std::vector<ax::Touch*>& list, ax::Event*) { heard.push_back(list); };
    dispatcher->addEventListenerWithFixedPriority(allAtOnce, 1);

    sendTouches(ax::EventTouch::EventCode::BEGAN, {first, second});
    ASSERT_EQ(heard.size(), 1u);
    // The claimed touch is taken out of the list and the other one still arrives.
    EXPECT_EQ(heard[0], std::vector<ax::Touch*>{second});

    claimSecond = true;
    sendTouches(ax::EventTouch::EventCode::BEGAN, {makeTouch(2), makeTouch(3)});
    // Both new touches are consumed, and an empty list is not delivered at all, so the count stays
    // at 1.
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(PointerDispatch, StoppedTouchEndsEveryPhase)
{
    auto* stopper = ax::EventListenerTouchOneByOne::create();
    stopper->onTouchBegan = [this](ax::Touch*, ax::Event* event) {
        calls.push_back("stopper");
        event->stopPropagation();
        return false;
    };
    dispatcher->addEventListenerWithFixedPriority(stopper, -1);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener("node", true, false), addNode(scene));
    auto* allAtOnce = ax::EventListenerTouchAllAtOnce::create();
    allAtOnce->onTouchesBegan = [this](const std::vector<ax::Touch*>&, ax::Event*) { calls.push_back("all"); };
    dispatcher->addEventListenerWithFixedPriority(allAtOnce, 1);
    // Two touches are sent but the stopper is heard once: stopping at the first touch also drops
    // the second, the node listener and the all-at-once delivery.
    sendTouches(ax::EventTouch::EventCode::BEGAN, {makeTouch(0), makeTouch(1)});
    EXPECT_EQ(calls, (Calls{"stopper"}));
}

TEST_F(PointerDispatch, EveryVisibleCameraVisitsTheSceneGraphListenersFrontCameraFirst)
{
    ax::Camera* defaultCamera = scene->getCameras().front();
    ax::Camera* second = ax::Camera::create();
    scene->addChild(second);
    ASSERT_EQ(scene->getCameras().size(), 2u);

    std::vector<ax::Camera*> visits;
    auto* listener = ax::EventListenerTouchOneByOne::create();
    bool consume = false;
    // Noting the visiting camera on each call shows for which camera the listener is being asked.
    // While it returns false, the touch stays unclaimed and goes on to the next camera.
    listener->onTouchBegan = [&](ax::Touch*, ax::Event*) {
        visits.push_back(ax::Camera::getVisitingCamera());
        return consume;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, addNode(scene));
    listener->setConsumingTouches(true);

    sendTouches(ax::EventTouch::EventCode::BEGAN, {makeTouch(0)});
    // The camera added later is in front and is visited first. After the dispatch no camera counts
    // as visiting, which the next check confirms.
    EXPECT_EQ(visits, (std::vector<ax::Camera*>{second, defaultCamera}));
    EXPECT_EQ(ax::Camera::getVisitingCamera(), nullptr);

    visits.clear();
    consume = true;
    sendTouches(ax::EventTouch::EventCode::BEGAN, {makeTouch(1)});
    // The claim under the front camera consumes the touch, so the default camera is not visited
    // for it.
    EXPECT_EQ(visits, (std::vector<ax::Camera*>{second}));

    visits.clear();
    // A hidden camera stays in the scene but is left out of the walk, so the touch goes straight
    // to the default camera.
    second->setVisible(false);
    sendTouches(ax::EventTouch::EventCode::BEGAN, {makeTouch(2)});
    EXPECT_EQ(visits, (std::vector<ax::Camera*>{defaultCamera}));
}

TEST_F(PointerDispatch, CameraRemovedByACallbackLivesUntilTheWalkEnds)
{
    ax::Camera* defaultCamera = scene->getCameras().front();
    ax::Camera* middle = ax::Camera::create();
    scene->addChild(middle);
    ax::Camera* front = ax::Camera::create();
    scene->addChild(front);
    ASSERT_EQ(scene->getCameras().size(), 3u);

    std::vector<ax::Camera*> visits;
    bool removed = false;
    auto* listener = ax::EventListenerMouse::create();
    listener->onMouseMove = [&](ax::EventMouse*) {
        visits.push_back(ax::Camera::getVisitingCamera());
        // The removal happens on the first visit, which belongs to the front camera, while the
        // middle one is still ahead in the walk.
        if (!std::exchange(removed, true)) {
            // The walk has not reached this camera yet; nothing else holds it once the pool drains.
            scene->removeChild(middle, true);
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
        return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, addNode(scene));
    ax::EventMouse move(ax::EventMouse::MouseEventType::MOUSE_MOVE);
    dispatcher->dispatchEvent(&move);
    // The middle camera is visited although it has left the scene, so the walk must hold its own
    // reference to each camera ahead. Here only its address is compared; the camera itself may be
    // gone by now.
    EXPECT_EQ(visits, (std::vector<ax::Camera*>{front, middle, defaultCamera}));

    visits.clear();
    dispatcher->dispatchEvent(&move);
    // The next dispatch takes the scene's current cameras, so the removed one is missing.
    EXPECT_EQ(visits, (std::vector<ax::Camera*>{front, defaultCamera}));
}

TEST_F(PointerDispatch, ConsumingMouseListenerThatHandlesTheEventEndsDelivery)
{
    struct Case {
        bool consuming;
        bool handled;
        bool removesItself;
        Calls expected;
    };
    // Delivery ends only if the listener both consumes and reports the event as handled; either
    // one alone lets it through. The last case adds that a listener removing itself in the
    // callback still ends the delivery.
    const Case cases[] = {
        {true, true, false, {"first"}},
        {false, true, false, {"first", "node", "last"}},
        {true, false, false, {"first", "node", "last"}},
        {true, true, true, {"first"}},
    };
    for (const auto& c : cases) {
        auto* first = ax::EventListenerMouse::create();
        first->onMouseDown = [this, &c, first](ax::EventMouse*) {
            calls.push_back("first");
            if (c.removesItself)
                dispatcher->removeEventListener(first);
            return c.handled;
        };
        first->setConsumingEvents(c.consuming);
        auto* onNode = ax::EventListenerMouse::create();
        // This listener returns true without being set to consume, so the event goes on to the
        // last one.
        onNode->onMouseDown = [this](ax::EventMouse*) {
            calls.push_back("node");
            return true;
        };
        auto* last = ax::EventListenerMouse::create();
        last->onMouseDown = [this](ax::EventMouse*) {
            calls.push_back("last");
            return false;
        };
        // A move calls nothing on these listeners.
        dispatcher->addEventListenerWithFixedPriority(first, -1);
        dispatcher->addEventListenerWithSceneGraphPriority(onNode, addNode(scene));
        dispatcher->addEventListenerWithFixedPriority(last, 1);
        calls.clear();
        ax::EventMouse move(ax::EventMouse::MouseEventType::MOUSE_MOVE);
        // The list was cleared before this move and is compared after the press, so an entry
        // caused by the move would fail the check.
        dispatcher->dispatchEvent(&move);
        ax::EventMouse down(ax::EventMouse::MouseEventType::MOUSE_DOWN);
        dispatcher->dispatchEvent(&down);
        EXPECT_EQ(calls, c.expected) << c.consuming << c.handled << c.removesItself;
        // Removing the mouse listeners by their shared id keeps those of this case from recording
        // in the next one.
        dispatcher->removeListenersWithId("__ax_mouse");
    }
}

TEST_F(PointerDispatch, ViewTouchesReachListenersAndLeaveTheClaimedListWhenTheyEnd)
{
    auto* listener = touchListener("view", true, false);
    std::vector<int32_t> ids;
    // This replaces the recording callback from the helper, because the ids are what matters here.
    listener->onTouchEnded = [&](ax::Touch* touch, ax::Event*) { ids.push_back(touch->getId()); };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, addNode(scene));

    const intptr_t platformIds[] = {7, 8};
    const float xs[] = {10.0f, 20.0f};
    const float ys[] = {30.0f, 40.0f};
    view->handleTouchesBegin(2, platformIds, xs, ys);
    EXPECT_EQ(listener->getClaimedTouches().size(), 2u);
    // The pointer is moved on by one entry, so the single touch that ends is platform id 8. It was
    // the second to begin and carries touch id 1, as touch ids count from 0 independently of the
    // platform's values.
    view->handleTouchesEnd(1, platformIds + 1, xs, ys);
    EXPECT_EQ(ids, std::vector<int32_t>{1});
    // The ended touch is destroyed; a cancel for both names it no more.
    view->handleTouchesCancel(2, platformIds, xs, ys);
    // The cancel clears the touch that was still claimed, and the one that ended earlier must not
    // return to the list.
    EXPECT_TRUE(listener->getClaimedTouches().empty());
}

TEST_F(PointerDispatch, ThrowingPointerCallbackClearsTheVisitingCameraAndAppliesPendingAdds)
{
    auto* late = ax::EventListenerMouse::create();
    late->onMouseMove = [this](ax::EventMouse*) {
        calls.push_back("late");
        return false;
    };
    auto* thrower = ax::EventListenerMouse::create();
    bool thrown = false;
    thrower->onMouseMove = [&](ax::EventMouse*) -> bool {
        // Only the first call throws; the second dispatch has to get past this listener to reach
        // the late one.
        if (std::exchange(thrown, true))
            return false;
        // Added during a dispatch, this listener waits in the pending list. The add comes before
        // the throw so that the dispatcher has something left to apply while the exception passes
        // through.
        dispatcher->addEventListenerWithFixedPriority(late, 1);
        throw std::runtime_error("hit test failed");
    };
    dispatcher->addEventListenerWithSceneGraphPriority(thrower, addNode(scene));
    ax::EventMouse move(ax::EventMouse::MouseEventType::MOUSE_MOVE);
    EXPECT_THROW(dispatcher->dispatchEvent(&move), std::runtime_error);
    // The exception reaches the caller, yet the visiting camera must be reset on that way out as
    // well, or code outside a dispatch would still see one.
    EXPECT_EQ(ax::Camera::getVisitingCamera(), nullptr);
    dispatcher->dispatchEvent(&move);
    // The late listener is heard once, so its pending add was applied despite the exception and
    // the dispatcher is ready for further events.
    EXPECT_EQ(calls, (Calls{"late"}));
}

}
