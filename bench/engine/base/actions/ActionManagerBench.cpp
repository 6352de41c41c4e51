/*
 * Times one pass of the action manager over 2000 nodes with five endless actions each, and counts
 * the heap allocations per pass. Nodes and actions are set up and stepped a few times before the
 * count begins, and torn down after the timing ends.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "../AllocationCounter.h"
#include "base/actions/ActionManager.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/actions/FadeTo.h"
#include "base/actions/MoveBy.h"
#include "base/Node.h"
#include "base/PoolManager.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/RotateBy.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "base/actions/TintTo.h"

namespace {

// Endless actions, so every pass steps the same 10k: five per node, of the kinds interfaces use.
void addActions(ax::ActionManager& manager, ax::Node* node, int index)
{
    // Seven durations from 0.5 to 1.1 s, so the nodes do not all finish a cycle in the same pass;
    // index 8 gives 0.6 s.
    const float seconds = 0.5f + 0.1f * float(index % 7);
    ax::ActionInterval* actions[] = {
        ax::MoveBy::create(seconds, {10.0f, 5.0f}),
        ax::RotateBy::create(seconds, 90.0f),
        ax::Sequence::createWithTwoActions(ax::FadeTo::create(seconds, 0), ax::FadeTo::create(seconds, 255)),
        ax::Sequence::createWithTwoActions(ax::ScaleTo::create(seconds, 2.0f), ax::ScaleTo::create(seconds, 1.0f)),
        ax::TintTo::create(seconds, {255, 0, 0}),
    };
    for (ax::ActionInterval* action : actions)
        manager.addAction(ax::RepeatForever::create(action), node, false);
}

void actionManagerUpdate(benchmark::State& state)
{
    constexpr int kNodes = 2000;
    ax::Director::getInstance();
    auto* manager = new ax::ActionManager();
    std::vector<ax::Node*> nodes;
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(new ax::Node());
        addActions(*manager, nodes.back(), i);
    }
    // Drops the pool's references to the actions made by create() before any timing.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // Passes that start the actions, so their first-step work stays out of the figures.
    for (int i = 0; i < 3; ++i)
        manager->update(0.016f);

    const uint64_t allocationsBefore = ax::bench::allocationCount();
    for (auto _ : state)
        manager->update(0.016f);
    state.counters["actions"] = double(manager->countAllActions());
    state.counters["allocations_per_pass"] = benchmark::Counter(
        double(ax::bench::allocationCount() - allocationsBefore) / double(state.iterations()));

    // The actions go first, while the nodes they target are still held here.
    manager->removeAllActions();
    for (ax::Node* node : nodes)
        node->release();
    manager->release();
    ax::Director::destroyInstance();
}
BENCHMARK(actionManagerUpdate)->Unit(benchmark::kMicrosecond);

}
