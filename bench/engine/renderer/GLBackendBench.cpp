/*
 * Draws a frame of small quads through the renderer on a real OpenGL context and reports time,
 * draws and vertices. The two benchmarks differ only in how many neighbouring sprites share a
 * texture, and so in how far they can be batched. Teardown order matters: renderer and textures go
 * at the end of the inner block, then the singletons and the loaded entry points, all while the
 * context still exists.
 */
#include <benchmark/benchmark.h>

#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "base/TexturedVertex.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"
#include "support/TestGLContext.h"

namespace {

using ax::TrianglesCommand;

// 10k sprites per frame through renderer, GL command buffer and Mesa, with the texture switching
// every `run` sprites; glFinish ends each frame so the GPU work is inside the time.
void drawSprites(benchmark::State& state, size_t run)
{
    constexpr size_t kSprites = 10000;
    ax::test::keepGLLibrariesLoaded();
    ax::test::TestGLContext context;
    // Looking up entry points through GLFW needs a current context, so the context is made first.
    if (!context.valid() || !ax::backend::GLLoader::loadEntryPoints(glfwGetProcAddress)) {
        state.SkipWithError("no GL context");
        return;
    }
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    {
        ax::Renderer renderer;
        renderer.init();
        renderer.setViewport(0, 0, 64, 64);
        ax::backend::ProgramState* programState = ax::ProgramStateRegistry::getInstance()->newProgramState(
            ax::backend::ProgramType::POSITION_TEXTURE_COLOR, 0);
        // With the identity matrix the vertex positions below are already clip-space coordinates
        // from -1 to 1.
        programState->setUniform(programState->getBuiltinUniformLocation(ax::backend::Program::MVP_MATRIX),
                                 ax::Mat4::IDENTITY.m, sizeof(ax::Mat4::IDENTITY.m));
        std::vector<ax::Texture2D*> textures;
        const uint8_t pixel[4] = {255, 255, 255, 255};
        // Both textures hold the same white pixel; being separate objects is enough to make the
        // renderer switch.
        for (int i = 0; i < 2; ++i) {
            textures.push_back(new ax::Texture2D());
            textures.back()->initWithData(pixel, 4, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8,
                                          1, 1);
        }
        std::vector<ax::TexturedQuad> quads(kSprites);
        for (size_t i = 0; i < kSprites; ++i) {
            // A grid of 100 by 100 cells, each 0.02 wide, so neighbours touch without overlapping.
            // Sprite 250 is in column 50, row 2, at x = 0 and y = -0.96.
            const float x = float(i % 100) / 50.0f - 1.0f;
            const float y = float(i / 100) / 50.0f - 1.0f;
            const ax::Color4B colour(255, 128, 0, 255);
            quads[i] = {{ax::Vec3(x, y + 0.02f, 0), colour, {0, 0}},
                        {ax::Vec3(x, y, 0), colour, {0, 1}},
                        {ax::Vec3(x + 0.02f, y + 0.02f, 0), colour, {1, 0}},
                        {ax::Vec3(x + 0.02f, y, 0), colour, {1, 1}}};
        }
        // The vertices come as top left, bottom left, top right, bottom right. The two triangles
        // share the edge between vertices 1 and 2.
        uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
        // The renderer is handed pointers to these commands, so the vector is sized once and not
        // changed while frames run.
        std::vector<TrianglesCommand> commands(kSprites);
        for (TrianglesCommand& command : commands)
            command.getPipelineDescriptor().programState = programState;

        size_t draws = 0;
        const auto frame = [&] {
            const uint64_t before = renderer.getDrawnBatches();
            renderer.beginFrame();
            for (size_t i = 0; i < kSprites; ++i) {
                // With a run of 10, sprites 0 to 9 take the first texture and 10 to 19 the second,
                // giving 1000 runs. With a run of 10000 the quotient stays 0 and one texture
                // serves the frame.
                ax::Texture2D* texture = textures[(i / run) % 2];
                commands[i].init(0, texture, ax::BlendFunc::ALPHA_PREMULTIPLIED, {&quads[i].tl, indices, 4, 6},
                                 ax::Mat4(), 0);
                renderer.addCommand(&commands[i]);
            }
            renderer.render();
            renderer.endFrame();
            draws = size_t(renderer.getDrawnBatches() - before);
            glFinish();
        };
        // One untimed frame takes the costs that occur only at first use.
        frame();
        for (auto _ : state)
            frame();
        state.counters["draws/frame"] = double(draws);
        // This kind of counter multiplies by the iterations and divides by the time: 1000 draws in
        // a 5 ms frame show as 200,000 per second.
        state.counters["draws/s"] = benchmark::Counter(double(draws), benchmark::Counter::kIsIterationInvariantRate);
        state.counters["vertices/s"] =
            benchmark::Counter(double(kSprites * 4), benchmark::Counter::kIsIterationInvariantRate);
        for (ax::Texture2D* texture : textures)
            texture->release();
        programState->release();
    }
    ax::ProgramStateRegistry::destroyInstance();
    ax::backend::DriverBase::destroyInstance();
    ax::backend::GLLoader::unload();
}

void BM_GLBackend10kSpritesOneBatch(benchmark::State& state)
{
    drawSprites(state, 10000);
}

void BM_GLBackend10kSprites1000Batches(benchmark::State& state)
{
    drawSprites(state, 10);
}

}

// Wall time is used because drawing work may run on driver threads, which the CPU time of the main
// thread would miss.
BENCHMARK(BM_GLBackend10kSpritesOneBatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GLBackend10kSprites1000Batches)->Unit(benchmark::kMillisecond)->UseRealTime();
