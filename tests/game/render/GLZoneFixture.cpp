/*
 * Builds a small live zone on top of the masked drawing fixture and lets tests fill it with
 * blocks. SetUp makes the configuration, the player and the zone, retaining each, and enters the
 * zone once it is configured. TearDown leaves the zone and releases them in reverse order before
 * the base fixture goes.
 */
#include "GLZoneFixture.h"

#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "support/GameFixture.h"
#include "world/BlockPayload.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {

void GLZoneFixture::SetUp()
{
    MaskedDrawFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // for here.
    if (HasFatalFailure())
        return;
    config = GameConfig::create(loadGameFixture());
    ASSERT_NE(config, nullptr);
    config->retain();
    player = Player::create(nullptr);
    player->retain();
    zone = WorldZone::create(nullptr);
    zone->retain();
    zone->setClock(&clock);
    zone->setUp();
    ax::ValueMap section;
    section["id"] = ax::Value("z0123abcd99");
    section["size"] = ax::Value(ax::ValueVector{ax::Value(64), ax::Value(64)});
    section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(32), ax::Value(32)});
    ASSERT_TRUE(zone->configure(section));
    zone->enter();
}

void GLZoneFixture::TearDown()
{
    zone->leave();
    zone->release();
    player->release();
    config->release();
    // Its music fade runs on this test's director.
    AudioManager::destroyInstance();
    MaskedDrawFixture::TearDown();
}

WorldRenderer* GLZoneFixture::renderer() const
{
    return zone->getWorldRenderer();
}

void GLZoneFixture::feed(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t code)
{
    // Three words per cell, the front code last: a 32 × 32 chunk takes 3072.
    ax::ValueVector words;
    for (int32_t i = 0; i < w * h; ++i) {
        words.emplace_back(2);
        words.emplace_back(0);
        words.emplace_back(int64_t(code));
    }
    ASSERT_TRUE(BlockPayload::apply(zone, ax::ValueVector{ax::Value(x), ax::Value(y), ax::Value(w), ax::Value(h),
        ax::Value(std::move(words))}));
}

void GLZoneFixture::fillChunks(uint16_t code)
{
    // Two chunks span the 64-block width, so chunk 3 starts at block (32, 32).
    for (int32_t chunk = 0; chunk < zone->getChunkCount(); ++chunk)
        feed(chunk % 2 * 32, chunk / 2 * 32, 32, 32, code);
}

}
