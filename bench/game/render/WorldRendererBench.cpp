/*
 * Sets up a drawn zone from generated pictures and measures two separate costs: rebuilding the
 * blocks' sprites from the redraw queue, and drawing sprites that are already built. DrawnZone
 * does the setup, from search paths through frames and chunks to the camera, and leaves the queue
 * empty, so both benchmarks start from a finished screen. The redraw benchmark then fills and
 * drains the queue without rendering, while the frame benchmark renders without queueing. Each
 * opens the recording device before the zone and keeps it until the zone is gone.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "render/WorldRenderer.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/TextureCache.h"
#include "support/BenchZone.h"
#include "support/PngWriter.h"
#include "support/RecordingDevice.h"
#include "support/TempDirectory.h"
#include "world/BaseBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"

// A 1536x864 screen of blocks (earth fronts over tiled brick backs and earth bases, a pond of water)
// drawn by the world renderer on the recording device: the main thread's work outside the GL driver.
// The argument is the zoom in percent: 100, and 29, about the farthest the input code zooms out
// (66 blocks across the window).
namespace {

// Each name is written as a picture file and loaded by registerFrames(); the atlas of every entry
// in kFrames has to be listed here.
constexpr const char* kAtlases[] = {"front-0+hd2.png", "front-1+hd2.png", "base+hd2.png", "back+hd2.png",
    "accents+hd2.png", "front-whole+hd2.png", "signs+hd2.png", "front-quality+hd2.png", "liquid+hd2.png",
    "masks+hd2.png", "entities+hd2.png", "effects+hd2.png"};

struct FrameSpec {
    const char* name;
    const char* atlas;
    ax::Rect rect;
};

// The rectangles must fit the 256 × 256 pictures that registerFrames() writes. The brick covers
// 160 × 160, two blocks each way, to go with its tileable flag.
const FrameSpec kFrames[] = {
    {"masks/opaque", "masks+hd2.png", ax::Rect(0, 0, 80, 80)},
    {"ground/earth", "front-0+hd2.png", ax::Rect(0, 0, 80, 80)},
    {"base/earth", "base+hd2.png", ax::Rect(0, 0, 80, 80)},
    {"back/brick", "back+hd2.png", ax::Rect(0, 0, 160, 160)},
    {"liquid/water", "liquid+hd2.png", ax::Rect(0, 0, 80, 80)},
};

// The sprite name has to match a name in kFrames for the item to find its picture.
ax::Value item(int code, const char* layer, const char* sprite, bool tileable = false)
{
    ax::ValueMap definition;
    definition["code"] = ax::Value(code);
    definition["layer"] = ax::Value(layer);
    definition["sprite"] = ax::Value(sprite);
    definition["tileable"] = ax::Value(tileable);
    return ax::Value(std::move(definition));
}

ax::ValueMap gameSection()
{
    ax::ValueMap items;
    // Air has no sprite and is marked invisible, unlike the items made by item().
    items["air"] = ax::Value(ax::ValueMap{{"code", ax::Value(0)}, {"visible", ax::Value(false)}});
    items["base/earth"] = item(2, "base", "base/earth");
    items["ground/earth"] = item(3, "front", "ground/earth");
    items["back/brick"] = item(10, "back", "back/brick", true);
    items["liquid/water"] = item(190, "liquid", "liquid/water");
    return ax::ValueMap{{"items", ax::Value(std::move(items))}};
}

ax::ValueMap zoneSection()
{
    ax::ValueMap section = kelvor::bench::BenchZone::zoneSection(256, 128, 32, 32);
    section["name"] = ax::Value("Bench");
    return section;
}

// Earth with every fifth column open to the brick behind and a pond of water in the open ones.
kelvor::bench::CellWords cell(int32_t x, int32_t y)
{
    const bool open = x % 5 == 0;
    // Packs the base code 2 in the lowest byte, water's code 190 in the next and 5 above them. The
    // water fills rows 4 to 6 of every seven in the open columns, so (5, 4) gets 2 + 48640 +
    // 327680 = 376322, while (5, 3) gets plain 2.
    const int64_t base = 2 | (open && y % 7 > 3 ? (190 << 8) | (5 << 16) : 0);
    return {base, 10, open ? 0 : 3};
}

// Owns everything a drawn screen needs apart from the device, which the caller must open first and
// close last. It also tears down the shared caches, so only one may exist at a time.
class DrawnZone {
public:
    explicit DrawnZone(float zoom)
    {
        // Both search paths must be in place before the zone is made: the shaders come from the
        // first, and registerFrames() loads its pictures by bare name from the temporary folder.
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
        ax::FileUtils::getInstance()->addSearchPath(folder.path(), true);
        world.emplace(gameSection(), zoneSection(), [this] { registerFrames(); });
        director = ax::Director::getInstance();
        world->enter();
        world->loadChunks(cell);
        renderer = world->zone->getWorldRenderer();
        renderer->setZoom(zoom);
        // The camera follows the player, so the position is set before the camera update and the
        // queue is drained only once the view is final.
        world->player->setPosition(kelvor::WorldZone::blockToPoint(128, 64));
        renderer->updateCamera(1.0f);
        drain();
    }

    ~DrawnZone()
    {
        // The zone goes first, while the caches it draws from still exist. Dropping the file
        // utilities also forgets this run's temporary folder, so the next run can't find pictures
        // through a stale path.
        world.reset();
        ax::SpriteFrameCache::destroyInstance();
        ax::FileUtils::destroyInstance();
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
    }

    // Queues every block in view, as entering a zone does.
    int64_t queueView()
    {
        // The view is in blocks and both ends are included, so blocks cut by the edge count too.
        // Where getBlock() gives null, nothing is queued or counted.
        const ax::Rect view = renderer->getViewRect();
        int64_t queued = 0;
        for (int32_t y = int32_t(view.getMinY()); y <= int32_t(view.getMaxY()); ++y)
            for (int32_t x = int32_t(view.getMinX()); x <= int32_t(view.getMaxX()); ++x)
                if (kelvor::BaseBlock* block = world->zone->getBlock(x, y, false)) {
                    renderer->queueBlockRender(block);
                    ++queued;
                }
        return queued;
    }

    // A single update may take only part of the queue, so it repeats until nothing is left. The
    // pool is cleared by hand, or temporary objects would pile up across iterations.
    void drain()
    {
        renderer->update(0.0f);
        while (!renderer->getRedrawQueue().empty())
            renderer->update(0.0f);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Visits the world node directly, without a running scene. The counters are zeroed before the
    // render, so they describe the latest frame.
    void drawFrame()
    {
        ax::Renderer* drawer = director->getRenderer();
        renderer->getWorldNode()->visit(drawer, ax::Mat4(), 0);
        drawer->setDrawnBatches(0);
        drawer->setDrawnVertices(0);
        drawer->render();
    }

    ax::Director* director = nullptr;
    kelvor::WorldRenderer* renderer = nullptr;

private:
    void registerFrames()
    {
        // Asks for the director itself because this runs while the zone is being made, when the
        // director member is still null.
        ax::TextureCache* cache = ax::Director::getInstance()->getTextureCache();
        for (const char* atlas : kAtlases) {
            folder.writeFile(atlas, ax::test::solidRgbaPng(256, 256, 120, 90, 60, 255));
            cache->addImage(atlas);
        }
        auto sheet = std::make_shared<ax::SpriteSheet>();
        sheet->path = "bench.plist";
        for (const FrameSpec& spec : kFrames) {
            // The picture is already in the cache from the loop above. The frame is unrotated, has
            // no offset and is as large as its rectangle, so it counts as untrimmed.
            ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(cache->addImage(spec.atlas), spec.rect, false,
                ax::Vec2(), spec.rect.size);
            ax::SpriteFrameCache::getInstance()->insertFrame(sheet, spec.name, frame);
        }
    }

    kelvor::bench::QuietLog quiet;
    ax::test::TempDirectory folder;
    // Optional, so that it can be made after the search paths are added and destroyed before the
    // caches are.
    std::optional<kelvor::bench::BenchZone> world;
};

void RedrawScreenFromQueue(benchmark::State& run)
{
    ax::test::RecordingDeviceScope device;
    {
        DrawnZone world(float(run.range(0)) / 100.0f);
        int64_t blocks = 0;
        for (auto _ : run) {
            // Queueing is timed together with draining. The count is the same kind of full view in
            // each pass, and the last one is reported.
            blocks = world.queueView();
            world.drain();
        }
        run.counters["blocks"] = double(blocks);
    }
}

void DrawScreenFrame(benchmark::State& run)
{
    ax::test::RecordingDeviceScope device;
    {
        DrawnZone world(float(run.range(0)) / 100.0f);
        // An untimed frame first, to keep first-use work such as building programs and buffers out
        // of the result.
        world.drawFrame();
        for (auto _ : run)
            world.drawFrame();
        ax::Renderer* drawer = world.director->getRenderer();
        run.counters["draw calls"] = double(drawer->getDrawnBatches());
        run.counters["vertices"] = double(drawer->getDrawnVertices());
    }
}

BENCHMARK(RedrawScreenFromQueue)->Arg(100)->Arg(29)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawScreenFrame)->Arg(100)->Arg(29)->Unit(benchmark::kMicrosecond);

}
