#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/Renderer.h"
#include "support/RecordingStage.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"
#include "world/physics/PhysicsDebugNode.h"

// One frame of the physics debug drawing over a screen of blocks at zoom 1 (20 × 11 block boxes), 30 round
// bodies and the zone's bounds: the space walked into the node's lists, uploaded and drawn on the
// recording device. Reports the heap allocations of a frame once the lists have grown.
namespace {

void PhysicsDebugFrame(benchmark::State& run)
{
    {
        kelvor::bench::RecordingStage stage;
        ax::Director* director = stage.director;
        kelvor::ChipmunkSpace* space = kelvor::ChipmunkSpace::create();
        space->retain();
        kelvor::ChipmunkSpace::setCurrent(space);
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 20; ++x) {
                kelvor::Physical* block = kelvor::Physical::create(nullptr);
                block->useStaticBody();
                block->setBox(cpv(80, 80), cpv(x * 80 + 40, -y * 80 - 40));
                space->add(block);
            }
        }
        for (int i = 0; i < 30; ++i) {
            kelvor::Physical* ball = kelvor::Physical::create(nullptr);
            ball->setCircle(20.0f, cpvzero);
            ball->setPosition(cpv(i * 50 + 25, -400));
            space->add(ball);
        }
        space->addBounds(0, -880, 1600, 880, 0.0f, 0.0f, 0.0f, {CP_NO_GROUP, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES}, 0);
        auto* node = kelvor::PhysicsDebugNode::create();
        node->retain();
        ax::Renderer* renderer = director->getRenderer();
        auto frame = [&] {
            node->drawSpace(space);
            node->ax::DrawNode::draw(renderer, ax::Mat4::IDENTITY, 0);
            renderer->render();
        };
        for (int i = 0; i < 3; ++i)
            frame();
        uint64_t allocations = 0;
        uint64_t drawingAllocations = 0;
        for (auto _ : run) {
            const uint64_t before = ax::bench::allocationCount();
            node->drawSpace(space);
            const uint64_t drawn = ax::bench::allocationCount();
            node->ax::DrawNode::draw(renderer, ax::Mat4::IDENTITY, 0);
            renderer->render();
            drawingAllocations += drawn - before;
            allocations += ax::bench::allocationCount() - before;
        }
        // The drawing is the node's own work; the rest is the upload and the renderer's frame.
        run.counters["allocations/frame"] = double(allocations) / double(run.iterations());
        run.counters["drawing allocations/frame"] = double(drawingAllocations) / double(run.iterations());
        run.counters["line vertices"] = double(node->getLines().size());
        run.counters["triangle vertices"] = double(node->getTriangles().size());
        node->release();
        kelvor::ChipmunkSpace::setCurrent(nullptr);
        space->release();
    }
    ax::FileUtils::destroyInstance();
}

}

BENCHMARK(PhysicsDebugFrame)->Unit(benchmark::kMicrosecond);
