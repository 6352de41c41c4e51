#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "base/Director.h"
#include "base/Scene.h"
#include "platform/RenderView.h"

namespace {

// A view without a window: every frame call returns at once.
class BenchRenderView : public ax::RenderView {
public:
    BenchRenderView() { setFrameSize(1536.0f, 864.0f); }
    void end() override { release(); }
    bool isGraphicsContextReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getWin32Window() override { return nullptr; }
};

void directorTurnWithEmptyScene(benchmark::State& state)
{
    ax::Director* director = ax::Director::getInstance();
    auto* view = new BenchRenderView();
    director->setRenderView(view);
    view->release();
    director->runWithScene(ax::Scene::create());
    director->mainLoop();

    const uint64_t allocationsBefore = ax::bench::allocationCount();
    for (auto _ : state)
        director->mainLoop();
    state.counters["allocations_per_turn"] = benchmark::Counter(
        double(ax::bench::allocationCount() - allocationsBefore) / double(state.iterations()));
    ax::Director::destroyInstance();
}
BENCHMARK(directorTurnWithEmptyScene)->Unit(benchmark::kMicrosecond);

}
