/*
 * Times whole frames of Spine animation nodes, from update through drawing to the renderer, and
 * counts their heap allocations. The nodes share one skeleton data, and the atlas pages share one
 * tiny texture, so no image file is read. Everything that depends on the recording stage lives in
 * an inner block and is torn down there, before the stage itself goes.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/PoolManager.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "spine/EngineAtlasAttachmentLoader.h"
#include "spine/SkeletonAnimation.h"
#include "spine/SkeletonBatch.h"
#include "spine/SkeletonTwoColorBatch.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"
#include "support/RecordingStage.h"

// One frame of N animated skeleton nodes: update, draw into the skeleton batch and render on the
// recording device. Reports the heap allocations of a frame once the pools have grown.
namespace {

std::string readFixture(const std::string& name)
{
    std::ifstream file(std::string(SPINE_FIXTURE_DIR) + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void SkeletonNodeFrame(benchmark::State& run)
{
    kelvor::bench::RecordingStage stage;
    ax::Director* director = stage.director;
    {
        std::unique_ptr<spine::Atlas> atlas(spine::Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
        // A single white texel stands in for every page. The pages get it before the loader and
        // the reader use the atlas.
        auto* texture = new ax::Texture2D();
        const uint8_t texel[4] = {255, 255, 255, 255};
        texture->initWithData(texel, 4, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8, 1, 1, true);
        for (const auto& page : atlas->getPages())
            page->texture = texture;
        spine::EngineAtlasAttachmentLoader loader(atlas.get());
        spine::SkeletonJson json(&loader);
        std::unique_ptr<spine::SkeletonData> data(json.readSkeletonData(readFixture("human.json")));

        std::vector<spine::SkeletonAnimation*> nodes;
        for (int64_t i = 0; i < run.range(0); ++i) {
            auto* node = spine::SkeletonAnimation::createWithData(data.get());
            // Held by this reference until the release after the measurement, so clearing the pool
            // cannot destroy a node in use.
            node->retain();
            node->setAnimation(0, "walk", true);
            nodes.push_back(node);
        }
        ax::Renderer* renderer = director->getRenderer();
        auto frame = [&] {
            for (spine::SkeletonAnimation* node : nodes) {
                node->update(1.0f / 60);
                node->draw(renderer, ax::Mat4(), 0);
            }
            renderer->render();
            // The frame is driven by hand rather than by the director's loop, so listeners that
            // wait for the end of drawing are told here.
            director->getEventDispatcher()->dispatchCustomEvent(ax::Director::EVENT_AFTER_DRAW);
        };
        // One frame runs uncounted, so buffers that grow on first use do not show up as
        // allocations per frame.
        frame();
        // The measured iterations run inside this call, so the item count has to be set after it.
        run.counters["allocations/frame"] = ax::bench::allocationsPerFrame(run, frame);
        run.SetItemsProcessed(run.iterations() * run.range(0));
        for (spine::SkeletonAnimation* node : nodes)
            node->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // The shared batches are destroyed while the stage's director still exists.
        spine::SkeletonBatch::destroyInstance();
        spine::SkeletonTwoColorBatch::destroyInstance();
        texture->release();
    }
}
BENCHMARK(SkeletonNodeFrame)->Arg(1)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

}
