/*
 * Fills four batch nodes with enough sprites to cover the screen at the given zoom, then times
 * visiting the nodes and rendering what they queued. Both benchmarks run the same function and
 * differ only in whether each sprite is changed before the visit. The nodes are retained here and
 * keep their sprites alive, so the plain pointer list used for moving them stays valid until the
 * nodes are released. Drawing counters are reset in each frame, so the reported figures describe
 * one frame and not the run.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "support/RecordingStage.h"

// A 1536x864 screen of 80-point blocks in four masked layers, two sprites a block, drawn on the
// recording device: the main thread's work outside the GL driver. The argument is the zoom in percent;
// "moving" rewrites every quad each frame, as a scrolling redraw does, "static" uploads nothing.
namespace {

constexpr int kLayers = 4;
constexpr int kSpritesPerBlock = 2;

// Returns a texture holding one reference that belongs to the caller, who must release it.
ax::Texture2D* whiteTexture()
{
    auto* texture = new ax::Texture2D();
    const uint8_t texel[4] = {255, 255, 255, 255};
    texture->initWithData(texel, 4, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8, 1, 1, true);
    return texture;
}

// The inner block ends before the stage is destroyed, so everything made on the stage's device is
// let go first.
void BlockLayersFrame(benchmark::State& run, bool moving)
{
    kelvor::bench::RecordingStage stage;
    ax::Director* director = stage.director;
    {
        ax::Texture2D* texture = whiteTexture();
        const float zoom = float(run.range(0)) / 100.0f;
        // The two extra columns and rows cover the part blocks at the edges. At 100 percent 1536 /
        // 80 = 19.2 gives 21 columns and 864 / 80 = 10.8 gives 12 rows, so 21 × 12 × 2 × 4 = 2016
        // sprites; at 50 percent it is 40 × 23 and 7360 sprites.
        const int columns = int(1536 / (80 * zoom)) + 2;
        const int rows = int(864 / (80 * zoom)) + 2;
        std::vector<kelvor::MaskedSpriteBatchNode*> layers;
        std::vector<kelvor::MaskedSprite*> sprites;
        for (int layer = 0; layer < kLayers; ++layer) {
            auto* node = kelvor::MaskedSpriteBatchNode::create(texture, texture, 0);
            node->retain();
            node->setScale(zoom);
            layers.push_back(node);
            for (int i = 0; i < columns * rows * kSpritesPerBlock; ++i) {
                kelvor::MaskedSprite* sprite = kelvor::MaskedSprite::create(texture, texture);
                sprite->setTextureRect(ax::Rect(0, 0, 80, 80));
                // Consecutive pairs of sprites share a block. With 21 columns, sprites 42 and 43
                // both have block index 21, which is column 0 of row 1.
                sprite->setPosition(ax::Vec2(float(i / kSpritesPerBlock % columns) * 80, float(i / kSpritesPerBlock / columns) * 80));
                node->addChild(sprite);
                sprites.push_back(sprite);
            }
        }
        ax::Renderer* renderer = director->getRenderer();
        float shift = 0;
        auto frame = [&] {
            if (moving) {
                // Flips between 1 and 0, so the value is new in every frame and setting it can't
                // be skipped as unchanged. The sprites keep their place on the screen.
                shift = shift > 0 ? 0.0f : 1.0f;
                for (kelvor::MaskedSprite* sprite : sprites)
                    sprite->setPositionZ(shift);
            }
            for (kelvor::MaskedSpriteBatchNode* node : layers)
                node->visit(renderer, ax::Mat4(), 0);
            // Reset after the visits and just before the render, so the counters read after the
            // loop hold the last frame alone.
            renderer->setDrawnBatches(0);
            renderer->setDrawnVertices(0);
            renderer->render();
        };
        // The first frame bears the initial quad upload, which would otherwise be counted in the
        // static case.
        frame();
        for (auto _ : run)
            frame();
        run.counters["draw calls"] = double(renderer->getDrawnBatches());
        run.counters["vertices"] = double(renderer->getDrawnVertices());
        run.counters["sprites"] = double(sprites.size());
        for (kelvor::MaskedSpriteBatchNode* node : layers)
            node->release();
        // Objects from create() are still held by the autorelease pool, and no main loop runs here
        // to empty it. The texture's own reference goes last, after the nodes and sprites that use
        // it.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        texture->release();
    }
}

void BlockLayersStatic(benchmark::State& run)
{
    BlockLayersFrame(run, false);
}

void BlockLayersMoving(benchmark::State& run)
{
    BlockLayersFrame(run, true);
}

BENCHMARK(BlockLayersStatic)->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlockLayersMoving)->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond);

}
