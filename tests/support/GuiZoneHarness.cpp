/*
 * Surrounds the base zone harness with a recording device and the interface sheet; the device is
 * made first and dropped last, after the sprite and font caches are emptied.
 */
#include "support/GuiZoneHarness.h"

#include "2d/sprites/SpriteFrameCache.h"
#include "platform/FileUtils.h"
#include "ui/fonts/FontAtlasCache.h"

namespace kelvor::test {

void GuiZoneHarness::SetUp()
{
    device = std::make_unique<ax::test::RecordingDeviceScope>();
    ZoneHarness::SetUp();
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, true);
    ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("guiv2.plist");
}

void GuiZoneHarness::TearDown()
{
    ax::SpriteFrameCache::destroyInstance();
    ax::FontAtlasCache::purgeCachedData();
    ZoneHarness::TearDown();
    device.reset();
}

}
