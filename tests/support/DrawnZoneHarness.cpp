/*
 * Puts a zone on a recording device with its sprite sheets loaded, then lets tests feed blocks and
 * step actions. SetUp goes from the device through the sheets and the base harness to entering the
 * node and the renderer. TearDown takes the node out first and drops the device last, after the
 * caches.
 */
#include "support/DrawnZoneHarness.h"

#include <string>

#include "2d/sprites/SpriteFrameCache.h"
#include "base/actions/ActionManager.h"
#include "platform/FileUtils.h"
#include "render/WorldRenderer.h"
#include "ui/fonts/FontAtlasCache.h"
#include "world/WorldZone.h"

namespace kelvor::test {

namespace {

constexpr const char* kSheets[] = {"base+hd2.plist", "back+hd2.plist", "front-0+hd2.plist", "front-1+hd2.plist",
    "front-whole+hd2.plist", "accents+hd2.plist", "liquid+hd2.plist", "masks+hd2.plist", "effects+hd2.plist",
    "inventory+hd2.plist", "signs+hd2.plist", "biome-temperate+hd2.plist"};

}

void DrawnZoneHarness::SetUp()
{
    device = std::make_unique<ax::test::RecordingDeviceScope>();
    ax::FileUtils::getInstance()->addSearchPath(assetFolder, false);
    // The folder name is joined without a separator, so assetFolder has to end with a slash.
    ax::FileUtils::getInstance()->addSearchPath(std::string(assetFolder) + "shaders", false);
    for (const char* sheet : kSheets)
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    ZoneHarness::SetUp();
    zone->onEnter();
    renderer()->enterZone();
}

void DrawnZoneHarness::TearDown()
{
    zone->onExit();
    ZoneHarness::TearDown();
    ax::SpriteFrameCache::destroyInstance();
    // Floating texts cached their font for the process.
    ax::FontAtlasCache::purgeCachedData();
    device.reset();
}

WorldRenderer* DrawnZoneHarness::renderer() const
{
    return zone->getWorldRenderer();
}

void DrawnZoneHarness::runActions(float seconds, float step)
{
    // The small tolerance absorbs rounding: sixty steps of 1/60 may add up to just under 1 and
    // would otherwise cause a sixty-first. A length that is no multiple of the step runs over: 0.1
    // s in steps of 0.04 takes three.
    for (float done = 0.0f; done < seconds - 1e-6f; done += step) {
        advance(step);
        director->getActionManager()->update(step);
    }
}

void DrawnZoneHarness::drawBlocks(int32_t x, int32_t y, int32_t w, int32_t h,
    const std::function<BlockWords(int32_t)>& cell)
{
    fillVisibleChunks();
    feedBlocks(x, y, w, h, cell);
    // The first update also takes the view in.
    int frames = 0;
    // Updates with no time passing until the redraw queue is empty; the cap of 100 ends the loop
    // if blocks keep being queued.
    do
        renderer()->update(0.0f);
    while (++frames < 100 && !renderer()->getRedrawQueue().empty());
}

}
