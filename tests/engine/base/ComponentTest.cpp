/*
 * Checks how a node adds, names, updates and removes its components, and which callbacks they
 * receive. RecordingComponent writes each callback into a list owned by the fixture, and the tests
 * compare that list with the expected order. Updates happen when frame() steps the director's
 * scheduler, and they reach components of nodes that have been entered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Component.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/scheduling/Scheduler.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::Component;
using ax::Node;
using Calls = std::vector<std::string>;

// Records what it is told, tagged with its name.
class RecordingComponent : public Component {
public:
    // The name matters beyond the log: a node files the component under the name it has when it is
    // added.
    RecordingComponent(Calls& calls, std::string_view componentName) : calls(calls) { setName(componentName); }

    void onAdd() override { record("onAdd"); }
    void onRemove() override { record("onRemove"); }
    void onEnter() override { record("onEnter"); }
    void onExit() override { record("onExit"); }
    void update(float) override
    {
        // Recorded before the hook runs, so the entry is there even if the hook removes this
        // component from its node.
        record("update");
        if (onUpdate)
            onUpdate();
    }

    // Lets a test act in the middle of an update; when left empty, the update is just recorded.
    std::function<void()> onUpdate;

private:
    void record(std::string_view what) { calls.push_back(getName() + " " + std::string(what)); }

    // Refers to the fixture's list, which must outlive every component that can still get a
    // callback.
    Calls& calls;
};

class Components : public ax::test::SceneGraphFixture {
protected:
    // The autorelease pool takes over the reference from new, so a component that a node refuses
    // is not leaked and can still be inspected by the test.
    RecordingComponent* make(std::string_view name)
    {
        auto* component = new RecordingComponent(calls, name);
        component->autorelease();
        return component;
    }

    void frame() { director->getScheduler()->update(0.016f); }

    Calls calls;
};

TEST_F(Components, AddedToARunningNodeTheyEnterAtOnceOtherwiseWhenTheNodeEnters)
{
    Node* running = Node::create();
    // Entering by hand marks the node as running without needing a scene.
    running->onEnter();
    EXPECT_TRUE(running->addComponent(make("a")));
    EXPECT_EQ(calls, (Calls{"a onAdd", "a onEnter"}));

    calls.clear();
    Node* idle = Node::create();
    RecordingComponent* b = make("b");
    EXPECT_TRUE(idle->addComponent(b));
    EXPECT_EQ(b->getOwner(), idle);
    EXPECT_EQ(calls, (Calls{"b onAdd"}));
    idle->onEnter();
    idle->onExit();
    EXPECT_EQ(calls, (Calls{"b onAdd", "b onEnter", "b onExit"}));
}

TEST_F(Components, EveryComponentIsUpdatedEachFrameAndDuplicateNamesAreRefused)
{
    Node* node = Node::create();
    node->onEnter();
    node->addComponent(make("a"));
    node->addComponent(make("b"));
    RecordingComponent* duplicate = make("a");
    EXPECT_FALSE(node->addComponent(duplicate));
    EXPECT_EQ(duplicate->getOwner(), nullptr);
    // A count of 1 shows that the refusing node kept no reference.
    EXPECT_EQ(duplicate->getReferenceCount(), 1u);

    calls.clear();
    frame();
    // Sorting leaves the order in which the components are updated open.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (Calls{"a update", "b update"}));
}

// The node schedules its own update besides the one its component needs, and removing all
// components ends both, so the counter stays at 0. The removed component gets onRemove without an
// onExit, although the node is running.
TEST_F(Components, RemovingAllEndsTheNodesOwnUpdateToo)
{
    struct Counting : Node {
        void update(float dt) override
        {
            ++updates;
            Node::update(dt);
        }
        int updates = 0;
    };
    auto* node = new Counting();
    node->onEnter();
    node->scheduleUpdate();
    node->addComponent(make("a"));
    node->removeAllComponents();
    EXPECT_EQ(calls, (Calls{"a onAdd", "a onEnter", "a onRemove"}));
    frame();
    EXPECT_EQ(node->updates, 0);
    // This node was not autoreleased, so the test gives up the reference from new itself.
    node->release();
}

// Renaming does not refile the component: lookup and removal still go by the old name, and the new
// one finds nothing.
TEST_F(Components, RenamedComponentKeepsItsKey)
{
    Node* node = Node::create();
    RecordingComponent* component = make("old");
    node->addComponent(component);
    component->setName("new");
    EXPECT_EQ(node->getComponent("old"), component);
    EXPECT_EQ(node->getComponent("new"), nullptr);
    EXPECT_FALSE(node->removeComponentByName("new"));
    EXPECT_TRUE(node->removeComponentByName("old"));
    EXPECT_EQ(component->getOwner(), nullptr);
    EXPECT_FALSE(node->removeComponent(component));
}

TEST_F(Components, RemovalByPointerTakesOnlyThatComponent)
{
    Node* node = Node::create();
    RecordingComponent* stored = make("x");
    // Shares the stored component's name, so a removal that compared names alone would take out
    // the wrong one.
    RecordingComponent* stranger = make("x");
    node->addComponent(stored);
    EXPECT_FALSE(node->removeComponent(stranger));
    EXPECT_EQ(node->getComponent("x"), stored);
    EXPECT_TRUE(node->removeComponent(stored));
    EXPECT_EQ(calls.back(), "x onRemove");
}

TEST_F(Components, ComponentMayAddAndRemoveComponentsDuringItsUpdate)
{
    Node* node = Node::create();
    node->onEnter();
    RecordingComponent* a = make("a");
    RecordingComponent* b = make("b");
    node->addComponent(a);
    node->addComponent(b);
    int round = 0;
    // Whichever of a and b is updated first does the work; round stops any later call. It removes
    // the component whose update is still running, which stays alive through the pool's reference,
    // and changes the node's set while the node is going through it.
    const auto churn = [&] {
        if (round++ > 0)
            return;
        node->removeComponentByName("a");
        node->removeComponentByName("b");
        for (int i = 0; i < 16; ++i)
            node->addComponent(make("added " + std::to_string(i)));
    };
    a->onUpdate = churn;
    b->onUpdate = churn;
    calls.clear();
    frame();
    // Whichever runs first takes the other out; the removed one is not updated, the added ones wait a frame.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.ends_with(" update"); }), 1);
    EXPECT_EQ(node->getComponent("a"), nullptr);
    EXPECT_NE(node->getComponent("added 15"), nullptr);
    node->removeAllComponents();
}

TEST_F(Components, NodeWithoutComponentsAnswersFalseAndNull)
{
    Node* node = Node::create();
    EXPECT_EQ(node->getComponent("a"), nullptr);
    EXPECT_FALSE(node->removeComponentByName("a"));
    EXPECT_FALSE(node->removeComponent(make("a")));
    node->removeAllComponents();
}

}
