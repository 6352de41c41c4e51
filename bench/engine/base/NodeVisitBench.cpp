#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/PoolManager.h"

namespace {

constexpr int kBranching = 8;

// A tree of exactly `count` nodes, filled breadth first with `kBranching` children per node.
ax::Node* buildTree(int64_t count)
{
    std::vector<ax::Node*> nodes;
    nodes.reserve(size_t(count));
    auto* root = new ax::Node();
    nodes.push_back(root);
    for (size_t parent = 0; int64_t(nodes.size()) < count; ++parent) {
        for (int i = 0; i < kBranching && int64_t(nodes.size()) < count; ++i) {
            auto* child = new ax::Node();
            child->setPosition(ax::Vec2(float(i), 1.0f));
            child->setLocalZOrder(kBranching / 2 - i);
            nodes[parent]->addChild(child);
            child->release();
            nodes.push_back(child);
        }
    }
    return root;
}

// dirtyRoot: the root moves before every visit, so every model-view matrix is recomputed.
void visitTree(benchmark::State& state, bool dirtyRoot)
{
    ax::Director::getInstance();
    ax::Node* root = buildTree(state.range(0));
    // The null renderer: nothing draws, so the walk and the matrix work are what is measured.
    root->visit(nullptr, ax::Mat4::IDENTITY, 0);
    float x = 0.0f;
    const uint64_t allocationsBefore = ax::bench::allocationCount();
    for (auto _ : state) {
        if (dirtyRoot)
            root->setPositionX(x += 1.0f);
        root->visit(nullptr, ax::Mat4::IDENTITY, 0);
    }
    state.counters["allocations_per_visit"] = benchmark::Counter(
        double(ax::bench::allocationCount() - allocationsBefore) / double(state.iterations()));
    state.counters["ns_per_node"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    root->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::Director::destroyInstance();
}

void visitCleanTree(benchmark::State& state)
{
    visitTree(state, false);
}

void visitTreeWithDirtyRoot(benchmark::State& state)
{
    visitTree(state, true);
}

BENCHMARK(visitCleanTree)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(visitTreeWithDirtyRoot)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

}
