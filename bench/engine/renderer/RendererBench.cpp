/*
 * Measures the processor cost of a renderer frame, with a recording driver in place of the GPU. An
 * untimed frame supplies the draw count, then each timed frame is bracketed by two readings of the
 * allocation counter. The number of textures sets the batching: with one, all sprites share a
 * material, and with eight it changes at every sprite.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/backend/ProgramState.h"
#include "support/RecordingDevice.h"

namespace {

using ax::TrianglesCommand;

// One frame's work of `count` sprites as the renderer sees it: each sprite re-initialises its
// triangles command (4 vertices, 6 indices, its own transform) and queues it; then the frame is
// sorted, batched and drawn on the recording device. `materials` textures alternate in sequence.
void renderSprites(benchmark::State& state, int materials)
{
    const auto count = size_t(state.range(0));
    ax::test::RecordingDeviceScope device;
    {
        ax::Renderer renderer;
        renderer.init();
        ax::test::RecordingCommandBuffer* gpu = device.driver->commandBuffer;
        // Only the event log is switched off; the draw records are still needed for the count
        // after the first frame.
        gpu->recordEvents = false;

        auto* program = new ax::test::RecordingProgram();
        program->setProgramIds(5, 5);
        auto* programState = new ax::backend::ProgramState(program);
        std::vector<ax::Texture2D*> textures;
        const uint8_t pixel[4] = {};
        for (int i = 0; i < materials; ++i) {
            textures.push_back(new ax::Texture2D());
            textures.back()->initWithData(pixel, 4, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8,
                                          1, 1);
        }

        std::vector<ax::TexturedQuad> quads(count);
        uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
        std::vector<ax::Mat4> transforms(count);
        // Lays the sprites out in rows of 1536 units: sprite 2000 moves to x = 464, y = 1.
        for (size_t i = 0; i < count; ++i)
            ax::Mat4::createTranslation(float(i % 1536), float(i / 1536), 0, &transforms[i]);
        // addCommand takes addresses of these elements, so the vector gets its full size here and
        // is not changed afterwards.
        std::vector<TrianglesCommand> commands(count);
        for (TrianglesCommand& command : commands)
            command.getPipelineDescriptor().programState = programState;

        const auto frame = [&] {
            renderer.beginFrame();
            for (size_t i = 0; i < count; ++i) {
                const TrianglesCommand::Triangles triangles{&quads[i].tl, indices, 4, 6};
                // With eight materials, sprites 0 to 7 each take a different texture and sprite 8
                // returns to the first, so no two neighbours share one.
                commands[i].init(0, textures[i % size_t(materials)], ax::BlendFunc::ALPHA_PREMULTIPLIED, triangles,
                                 transforms[i], 0);
                renderer.addCommand(&commands[i]);
            }
            renderer.render();
            renderer.endFrame();
        };
        // Also lets buffers grow to the frame's size before allocations are counted.
        frame();
        const size_t drawsPerFrame = gpu->draws.size();
        gpu->clearRecords();

        uint64_t allocations = 0;
        for (auto _ : state) {
            // The readings enclose the frame alone, so allocations made while clearing the records
            // are left out.
            const uint64_t before = ax::bench::allocationCount();
            frame();
            allocations += ax::bench::allocationCount() - before;
            // Draw records would otherwise pile up from frame to frame. Clearing them is test
            // upkeep, so the timer is stopped for it.
            state.PauseTiming();
            gpu->clearRecords();
            state.ResumeTiming();
        }
        state.counters["draws/frame"] = double(drawsPerFrame);
        // This kind of counter divides the total by the iterations: 300 allocations over 100
        // frames show as 3.
        state.counters["allocs/frame"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
        state.counters["commands/s"] =
            benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);

        for (ax::Texture2D* texture : textures)
            texture->release();
        // The state goes before the program it was built on.
        programState->release();
        program->release();
    }
}

void BM_RendererOneMaterial(benchmark::State& state)
{
    renderSprites(state, 1);
}

void BM_RendererEightMaterialsAlternating(benchmark::State& state)
{
    renderSprites(state, 8);
}

}

// Each Arg is a sprite count, which renderSprites reads as state.range(0).
BENCHMARK(BM_RendererOneMaterial)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererEightMaterialsAlternating)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
