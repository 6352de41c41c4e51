#pragma once

#include <cstdint>

#include "MaskedDrawFixture.h"
#include "support/FakeClock.h"

namespace kelvor {
class GameConfig;
class Player;
class WorldRenderer;
class WorldZone;
}

namespace kelvor::test {

// The masked GL scene fixture with the fixture game's configuration, a player and an entered zone of
// 64 × 64 blocks in 32 × 32 chunks whose timers run on a fake clock.
class GLZoneFixture : public MaskedDrawFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    WorldRenderer* renderer() const;
    // Cells of the given front over earth, natural.
    void feed(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t code);
    // Every chunk of the zone filled with the front.
    void fillChunks(uint16_t code);

    ax::test::FakeClock clock;
    GameConfig* config = nullptr;
    Player* player = nullptr;
    WorldZone* zone = nullptr;
};

}
