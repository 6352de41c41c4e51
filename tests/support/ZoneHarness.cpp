/*
 * Builds a playable zone without a server, so that a test can feed it block data, move time and
 * inspect the messages sent. Set-up publishes the sink, creates the configuration, player and
 * zone, and enters the zone; tear-down undoes this through the same raw pointers, which hold one
 * reference each. Block data takes one path: the fill helpers work out a rectangle, its cells are
 * flattened into a value list, and BlockPayload applies that to the zone. Time has two separate
 * inputs, the fake clock and the frame step.
 */
#include "support/ZoneHarness.h"

#include <cmath>

#include "render/WorldRenderer.h"
#include "ui/fonts/FontAtlasCache.h"
#include "base/AudioManager.h"
#include "support/GameFixture.h"
#include "world/BlockPayload.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldChunk.h"
#include "world/WorldZone.h"

namespace kelvor::test {

void RecordingMessageSink::onMessage(uint8_t messageId, const ax::ValueVector& arguments)
{
    messages.push_back({messageId, arguments});
}

// Returns copies in arrival order, or an empty vector if no message matches. Messages pile up
// until clear(), so those sent during set-up count too.
std::vector<RecordingMessageSink::Message> RecordingMessageSink::withId(uint8_t messageId) const
{
    std::vector<Message> found;
    for (const Message& message : messages)
        if (message.id == messageId)
            found.push_back(message);
    return found;
}

ax::ValueMap ZoneHarness::zoneSection(int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight)
{
    ax::ValueMap section;
    section["id"] = ax::Value("z0123abcd99");
    section["name"] = ax::Value("Harness Zone");
    section["biome"] = ax::Value("plain");
    section["size"] = ax::Value(ax::ValueVector{ax::Value(width), ax::Value(height)});
    section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(chunkWidth), ax::Value(chunkHeight)});
    ax::ValueVector surface;
    // One surface value per column, cycling from 20 to 26: column 0 gets 20, column 6 gets 26,
    // column 7 gets 20 again.
    for (int32_t i = 0; i < width; ++i)
        surface.emplace_back(20 + i % 7);
    section["surface"] = ax::Value(std::move(surface));
    return section;
}

// The code fills the low 16 bits of the third word and the mod sits above them: code 5 with mod 1
// gives 5 + 65536 = 65541.
BlockWords ZoneHarness::front(uint16_t code, uint8_t mod)
{
    return {2, 0, int64_t(code) | (int64_t(mod) << 16)};
}

void ZoneHarness::SetUp()
{
    SceneGraphFixture::SetUp();
    installView(ax::Director::Projection::_2D, kWindowWidth, kWindowHeight);
    registerAssets();
    TcpClient::setMessageSink(&sink);
    ax::ValueMap gameSection = loadGameFixture();
    editGameSection(gameSection);
    config = GameConfig::create(gameSection);
    ASSERT_NE(config, nullptr);
    // create() hands back an autoreleased object, so each of the three needs its own reference to
    // outlive the drain at the end of set-up.
    config->retain();
    player = Player::create(nullptr);
    player->retain();
    zone = WorldZone::create(nullptr);
    zone->retain();
    zone->setClock(&clock);
    zone->setUp();
    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
    zone->enter();
    // The accumulator is static, so time left over from an earlier test would otherwise carry into
    // this one.
    WorldZone::setPhysicsAccumulator(0.0);
    drainAutoreleased();
}

void ZoneHarness::TearDown()
{
    zone->leave();
    zone->release();
    player->release();
    config->release();
    // The sink is a member of this fixture, so the static pointer must be cleared before the
    // fixture dies. Doing it after leave() keeps the sink in place while the zone shuts down.
    TcpClient::setMessageSink(nullptr);
    // The audio manager's fades run on this test's director.
    AudioManager::destroyInstance();
    SceneGraphFixture::TearDown();
    // The display's labels load their fonts into the process-wide atlas cache.
    ax::FontAtlasCache::purgeCachedData();
}

void ZoneHarness::lookAtBlock(int32_t x, int32_t y)
{
    const ax::Vec2 centre = WorldZone::blockToPoint(x, y);
    // The camera looks 64 points above the player: it jumps there with the player below, who then stands
    // on the block.
    player->setPosition(centre - ax::Vec2(0.0f, 64.0f));
    zone->getWorldRenderer()->updateCamera(1.0f);
    player->setPosition(centre);
}

ax::ValueVector ZoneHarness::blocksElement(int32_t x, int32_t y, int32_t w, int32_t h,
    const std::function<BlockWords(int32_t)>& cell) const
{
    ax::ValueVector words;
    words.reserve(size_t(3 * w * h));
    for (int32_t i = 0; i < w * h; ++i) {
        // An empty function yields three zero words; calling it would throw. Cell i lands at
        // positions 3i to 3i + 2.
        const BlockWords value = cell ? cell(i) : BlockWords{};
        words.emplace_back(value.first);
        words.emplace_back(value.second);
        words.emplace_back(value.third);
    }
    return ax::ValueVector{ax::Value(x), ax::Value(y), ax::Value(w), ax::Value(h), ax::Value(std::move(words))};
}

void ZoneHarness::feedBlocks(int32_t x, int32_t y, int32_t w, int32_t h, const std::function<BlockWords(int32_t)>& cell)
{
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_TRUE(BlockPayload::apply(zone, blocksElement(x, y, w, h, cell)));
}

void ZoneHarness::fillChunk(int32_t index, const std::function<BlockWords(int32_t)>& cell)
{
    // Indices run row by row. With 8 chunks across, index 10 is column 2, row 1, so 32 × 32 chunks
    // start at block (64, 32).
    const int32_t chunkX = index % zone->getChunksAcross();
    const int32_t chunkY = index / zone->getChunksAcross();
    feedBlocks(chunkX * zone->getChunkWidth(), chunkY * zone->getChunkHeight(), zone->getChunkWidth(),
        zone->getChunkHeight(), cell);
}

void ZoneHarness::fillVisibleChunks()
{
    const ax::Vec2 topLeft = zone->getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = zone->getBottomRightVisibleBlock();
    for (int32_t row = 0; row < zone->getChunksDown(); ++row)
        for (int32_t column = 0; column < zone->getChunksAcross(); ++column) {
            const float left = float(column * zone->getChunkWidth());
            const float top = float(row * zone->getChunkHeight());
            const bool touches = left <= bottomRight.x + WorldZone::kPrefetchMargin &&
                left + float(zone->getChunkWidth()) > topLeft.x - WorldZone::kPrefetchMargin &&
                top <= bottomRight.y + WorldZone::kPrefetchMargin &&
                top + float(zone->getChunkHeight()) > topLeft.y - WorldZone::kPrefetchMargin;
            // Chunks that already exist are skipped, which preserves cells a test fed earlier.
            if (touches && !zone->getChunk(column + row * zone->getChunksAcross()))
                fillChunk(column + row * zone->getChunksAcross());
        }
}

void ZoneHarness::advance(double seconds)
{
    // Rounds to whole nanoseconds: 1/60 s becomes 16666667, where truncation would give 16666666.
    clock.advance(int64_t(std::llround(seconds * 1e9)));
}

// Does not move the fake clock itself; call advance() as well when clock time must pass.
void ZoneHarness::frame(float dt)
{
    zone->update(dt);
}

}
