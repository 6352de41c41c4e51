/*
 * Builds a small lit zone, points the camera into it and times the light map's update, visit and
 * render as one frame. LightMapFrame owns the surroundings (log, device, shader path, shader
 * programs) and drawLightMap owns the zone and the light map, so the zone is gone before the
 * programs are destroyed. The item table, the cell pattern and the placed lamps share their codes,
 * which have to stay in step. The camera must be settled before the lamps are placed, because
 * their positions come from the visible block range.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/Director.h"
#include "platform/FileUtils.h"
#include "render/Lightmapper.h"
#include "render/WorldRenderer.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "support/BenchZone.h"
#include "support/RecordingDevice.h"
#include "world/BlockPayload.h"
#include "world/Player.h"
#include "world/WorldZone.h"

// The light map's frame on a 1536 × 864 window-less view over a zone of earth with caves, drawn on the
// recording device: the main thread's work outside the GL driver. Arguments: the zoom in percent and
// the number of light sources in view.
namespace {

// Used both in the item table and in the placed blocks, so that each lamp block finds its
// definition.
constexpr uint16_t kLamp = 700;

// A light of zero leaves out both light keys, so such an item carries no light entry at all.
ax::Value item(int code, const char* layer, float light)
{
    ax::ValueMap definition;
    definition["code"] = ax::Value(code);
    definition["layer"] = ax::Value(layer);
    if (light > 0.0f) {
        definition["light"] = ax::Value(light);
        definition["light_color"] = ax::Value("ffc080");
    }
    return ax::Value(std::move(definition));
}

ax::ValueMap gameSection()
{
    ax::ValueMap items;
    items["air"] = item(0, "front", 0.0f);
    items["base/earth"] = item(2, "base", 0.0f);
    items["ground/earth"] = item(3, "front", 0.0f);
    items["lighting/lamp"] = item(kLamp, "front", 6.0f);
    ax::ValueMap section;
    section["items"] = ax::Value(std::move(items));
    return section;
}

// Earth with cave rooms; rows above 20 open to the sky.
kelvor::bench::CellWords cell(int32_t x, int32_t y)
{
    // Rooms are 5 blocks wide and 4 high, one in three along each direction. Block (0, 24) gives 0
    // + 6 = 6, a cave; block (5, 24) gives 1 + 6 = 7, solid earth.
    const bool cave = (x / 5 + y / 4) % 3 == 0;
    // The words are base, back and front. Only solid earth has a front block, code 3; caves and
    // sky leave it at 0.
    return {y < 20 ? 0 : cave ? 1 : 2, 0, y < 20 || cave ? 0 : 3};
}

void drawLightMap(benchmark::State& run)
{
    kelvor::bench::BenchZone world(gameSection(), kelvor::bench::BenchZone::zoneSection(512, 256, 32, 32));
    world.enter();
    kelvor::WorldZone* zone = world.zone;
    world.loadChunks(cell);
    // Row 20 is where cell() starts the ground, so the two numbers must change together.
    for (int32_t column = 0; column < zone->getWidth(); ++column)
        zone->setLightHeight(column, 20);
    kelvor::WorldRenderer* renderer = zone->getWorldRenderer();
    renderer->setZoom(float(run.range(0)) / 100.0f);
    const ax::Vec2 centre = kelvor::WorldZone::blockToPoint(256, 60);
    world.player->setPosition(centre - ax::Vec2(0.0f, 64.0f));
    // Has to follow the zoom and the player's position, since the visible block range read next
    // depends on both.
    renderer->updateCamera(1.0f);
    // The sources spread evenly over the visible blocks.
    const ax::Vec2 topLeft = zone->getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = zone->getBottomRightVisibleBlock();
    const auto lights = int32_t(run.range(1));
    for (int32_t i = 0; i < lights; ++i) {
        // Ten lamps to a row, each in the middle of its share of the view, with the row count
        // rounded up. With 50 lamps there are 5 rows, and lamp 23 lands at 3.5 / 10 of the width
        // and 2.5 / 5 of the height. With no lamps the loop body, and so the division by zero
        // rows, is never reached.
        const auto x = int32_t(topLeft.x + (bottomRight.x - topLeft.x) * float(i % 10 + 0.5f) / 10.0f);
        const auto y = int32_t(topLeft.y + (bottomRight.y - topLeft.y) * float(i / 10 + 0.5f) / float((lights + 9) / 10));
        // A payload of one block: position, a size of 1 × 1, then the three words in the same
        // order as in cell(). It replaces whatever the cell pattern put there.
        kelvor::BlockPayload::apply(zone, ax::ValueVector{ax::Value(x), ax::Value(y), ax::Value(1), ax::Value(1),
            ax::Value(ax::ValueVector{ax::Value(2), ax::Value(0), ax::Value(kLamp)})});
    }
    kelvor::Lightmapper* lightmapper = kelvor::Lightmapper::create(zone);
    lightmapper->retain();
    ax::Renderer* drawer = ax::Director::getInstance()->getRenderer();
    // One whole frame before the timing, so that first-use setup isn't counted.
    lightmapper->update(1.0f / 60.0f);
    lightmapper->visit(drawer, ax::Mat4::IDENTITY, 0);
    drawer->render();
    for (auto _ : run) {
        lightmapper->update(1.0f / 60.0f);
        lightmapper->visit(drawer, ax::Mat4::IDENTITY, 0);
        drawer->render();
    }
    run.SetLabel(std::to_string(lightmapper->getBlocks().size()) + " blocks lit");
    lightmapper->release();
}

void LightMapFrame(benchmark::State& run)
{
    kelvor::bench::QuietLog quiet;
    ax::test::RecordingDeviceScope device;
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    drawLightMap(run);
    // By now the zone and light map are released, while the device scope is still open. The next
    // argument pair opens a new device and must not meet programs made on this one.
    ax::ProgramManager::destroyInstance();
    ax::ProgramStateRegistry::destroyInstance();
}
BENCHMARK(LightMapFrame)
    ->ArgNames({"zoom%", "lights"})
    ->ArgsProduct({{100, 50}, {0, 10, 50}})
    ->Unit(benchmark::kMicrosecond);

}
