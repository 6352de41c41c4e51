/*
 * Brings up a zone in which entities can be made, drawn and timed, and takes it down again. SetUp
 * needs the recording device and search paths before the harness, and the zone before its renderer
 * can enter it. The helpers turn JSON into definitions and pass them to the entity factory.
 */
#include "EntityFixture.h"

#include <gtest/gtest.h>

#include "2d/sprites/SpriteFrameCache.h"
#include "platform/FileUtils.h"
#include "render/WorldRenderer.h"
#include "support/JsonValues.h"
#include "ui/fonts/FontAtlasCache.h"
#include "world/Entity.h"
#include "world/SpineManager.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"

namespace kelvor::test {

void EntityFixture::SetUp()
{
    device = std::make_unique<ax::test::RecordingDeviceScope>();
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
    // Debris of death and slot emitters draw from these.
    for (const char* sheet : {"masks+hd2.plist", "effects+hd2.plist"})
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    ZoneHarness::SetUp();
    zone->onEnter();
    zone->getWorldRenderer()->enterZone();
    Entity::setClock(&clock);
}

// The clock pointer is static in Entity and would outlast this fixture, so it is reset first. The
// device goes last, after the caches that were filled through it.
void EntityFixture::TearDown()
{
    Entity::setClock(nullptr);
    zone->onExit();
    ZoneHarness::TearDown();
    ax::SpriteFrameCache::destroyInstance();
    // Skeleton atlas pages and name-label fonts were loaded through this test's director and device.
    SpineManager::destroyInstance();
    ax::FontAtlasCache::purgeCachedData();
    device.reset();
}

// Text that does not parse fails the test; valid JSON that is not an object quietly becomes an
// empty map.
ax::ValueMap EntityFixture::detailsOf(const char* json)
{
    ax::Value parsed;
    EXPECT_TRUE(parseJsonValue(json, parsed)) << json;
    return parsed.getType() == ax::Value::Type::MAP ? parsed.asValueMap() : ax::ValueMap{};
}

EntityConfig* EntityFixture::definition(const char* json)
{
    EntityConfig* made = EntityConfig::create(detailsOf(json), "test");
    EXPECT_NE(made, nullptr);
    return made;
}

Entity* EntityFixture::entityOf(const char* json, const ax::ValueMap& details)
{
    return Entity::create(definition(json), "", details);
}

Entity* EntityFixture::entityOfCode(int32_t code, const ax::ValueMap& details)
{
    return Entity::createForCode(code, "", details);
}

}
