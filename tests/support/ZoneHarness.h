#pragma once

// A headless zone for the game's tests: the fixture game configuration, a 1536 × 864 window-less view,
// a player, a fake clock that drives every zone timer, and a sink that records the messages the game
// sends instead of a server link. The zone is 256 × 128 blocks in 32 × 32 chunks unless a test
// configures another one, and it is entered, so each update runs as in play.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "base/Value.h"
#include "shell/TcpClient.h"
#include "support/FakeClock.h"
#include "support/SceneGraphFixture.h"

namespace kelvor {
class GameConfig;
class Player;
class WorldZone;
}

namespace kelvor::test {

class RecordingMessageSink : public MessageSink {
public:
    struct Message {
        uint8_t id;
        ax::ValueVector arguments;
    };

    void onMessage(uint8_t messageId, const ax::ValueVector& arguments) override;
    std::vector<Message> withId(uint8_t messageId) const;
    void clear() { messages.clear(); }

    std::vector<Message> messages;
};

// The three words of one cell of a Blocks element.
struct BlockWords {
    int64_t first = 0;
    int64_t second = 0;
    int64_t third = 0;
};

class ZoneHarness : public ax::test::SceneGraphFixture {
protected:
    static constexpr float kWindowWidth = 1536.0f;
    static constexpr float kWindowHeight = 864.0f;

    void SetUp() override;
    void TearDown() override;
    // Runs once the director and its view exist, before the configuration resolves its sprite frames.
    virtual void registerAssets() {}
    // Changes the fixture game section before the configuration is made from it.
    virtual void editGameSection(ax::ValueMap&) {}

    static ax::ValueMap zoneSection(int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight);
    // Words of a cell with the given front code over earth, natural.
    static BlockWords front(uint16_t code, uint8_t mod = 0);

    // Puts block (x, y) at the centre of the view, and the player's body on it.
    void lookAtBlock(int32_t x, int32_t y);
    // One Blocks element of w × h cells, each given by the function of its index.
    ax::ValueVector blocksElement(int32_t x, int32_t y, int32_t w, int32_t h,
        const std::function<BlockWords(int32_t)>& cell) const;
    void feedBlocks(int32_t x, int32_t y, int32_t w, int32_t h, const std::function<BlockWords(int32_t)>& cell);
    // Fills every chunk of the zone that the view or its prefetch margin touches with empty cells.
    void fillChunk(int32_t index, const std::function<BlockWords(int32_t)>& cell = nullptr);
    void fillVisibleChunks();
    void advance(double seconds);
    void frame(float dt = 1.0f / 60.0f);

    ax::test::FakeClock clock;
    RecordingMessageSink sink;
    GameConfig* config = nullptr;
    Player* player = nullptr;
    WorldZone* zone = nullptr;
};

}
