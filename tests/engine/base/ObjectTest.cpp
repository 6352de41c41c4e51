/*
 * Checks reference counting together with the autorelease pool. An object starts with one
 * reference, autorelease hands one reference to the current pool, and clearing the pool releases
 * it. Probes count their destruction, so a test can tell when, and how often, an object died. The
 * pool manager is shared by the whole process, so the tests clear or destroy it themselves to
 * leave no probe waiting. Id order and the external event hook are covered as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/AutoreleasePool.h"
#include "base/ExternalEventHook.h"
#include "base/Object.h"
#include "base/PoolManager.h"

namespace {

// Adds one to the caller's counter when destroyed and then runs an optional callback. The counter
// is not owned and must outlive the probe.
class Probe : public ax::Object {
public:
    explicit Probe(int* destroyed, std::function<void()> onDestroy = {})
        : destroyed(destroyed), onDestroy(std::move(onDestroy))
    {
    }
    ~Probe() override
    {
        ++*destroyed;
        if (onDestroy)
            onDestroy();
    }

private:
    int* destroyed;
    std::function<void()> onDestroy;
};

void clearPool()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

}

// The second clear shows that the pool forgot the object, as another release would hit a destroyed
// one.
TEST(Object, AutoreleasedObjectNobodyRetainsDiesAtClearExactlyOnce)
{
    int destroyed = 0;
    (new Probe(&destroyed))->autorelease();
    EXPECT_EQ(destroyed, 0);
    clearPool();
    EXPECT_EQ(destroyed, 1);
    clearPool();
    EXPECT_EQ(destroyed, 1);
}

TEST(Object, RetainedObjectSurvivesClearAndDiesWithItsHolder)
{
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    probe->autorelease();
    probe->retain();
    clearPool();
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    probe->release();
    EXPECT_EQ(destroyed, 1);
}

// The count goes to 2 with the retain. The pool holds the object twice, so one clear releases it
// twice and destroys it once.
TEST(Object, AutoreleasingTwiceReleasesTwice)
{
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    probe->retain();
    probe->autorelease();
    probe->autorelease();
    clearPool();
    EXPECT_EQ(destroyed, 1);
}

// The inner probe enters the pool while the pool is being cleared. It must wait for the next clear
// and not be released in the running one.
TEST(Object, ObjectAutoreleasedInsideADestructorDuringClearSurvivesToTheNextClear)
{
    int outerDestroyed = 0;
    int innerDestroyed = 0;
    (new Probe(&outerDestroyed, [&] { (new Probe(&innerDestroyed))->autorelease(); }))->autorelease();
    clearPool();
    EXPECT_EQ(outerDestroyed, 1);
    EXPECT_EQ(innerDestroyed, 0);
    clearPool();
    EXPECT_EQ(innerDestroyed, 1);
}

// The objects live on the stack and are constructed directly after one another, so no other object
// can take an id in between. A plain Object and a derived one draw from the same counter.
TEST(Object, IdsIncreaseByOnePerConstruction)
{
    int destroyed = 0;
    Probe first(&destroyed);
    ax::Object second;
    Probe third(&destroyed);
    EXPECT_EQ(second.getId(), first.getId() + 1);
    EXPECT_EQ(third.getId(), first.getId() + 2);
}

TEST(Object, PoolIsNamedAndDestroyingTheManagerReleasesItsObjects)
{
    int destroyed = 0;
    EXPECT_EQ(ax::PoolManager::getInstance()->getCurrentPool()->getName(), "engine autorelease pool");
    (new Probe(&destroyed))->autorelease();
    ax::PoolManager::destroyInstance();
    EXPECT_EQ(destroyed, 1);
    // Asking for the manager again builds a new one with an empty pool.
    EXPECT_EQ(ax::PoolManager::getInstance()->getCurrentPool()->getObjectCount(), 0u);
}

// Unlike a plain clear, destroying the manager leaves no later clear to wait for, so both probes
// must be gone when it returns.
TEST(Object, DestroyingTheManagerAlsoReleasesWhatDestructorsAutoreleaseMeanwhile)
{
    int outerDestroyed = 0;
    int innerDestroyed = 0;
    (new Probe(&outerDestroyed, [&] { (new Probe(&innerDestroyed))->autorelease(); }))->autorelease();
    ax::PoolManager::destroyInstance();
    EXPECT_EQ(outerDestroyed, 1);
    EXPECT_EQ(innerDestroyed, 1);
}

TEST(Object, ExternalEventsWithoutAHandlerHaveNoEffect)
{
    EXPECT_EQ(ax::ExternalEventHook::sendEvent({3, nullptr}), 0);
    ax::ExternalEventHook::sendNodeEvent(nullptr, 1);
    ax::ExternalEventHook::destroyInstance();
    EXPECT_EQ(ax::ExternalEventHook::getInstance()->getHandler(), nullptr);
}
