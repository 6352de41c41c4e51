#pragma once

// A configured zone for the game's benchmarks: the log silenced, a fresh director with a 1536 × 864
// window-less view in the 2D projection, the configuration of a game section, a player and the zone set up
// and configured. Entering it and loading its chunks are the benchmark's to ask for.

#include <cstdint>
#include <functional>

#include "base/Value.h"
#include "support/QuietLog.h"
#include "support/RecordingRenderView.h"

namespace kelvor {
class GameConfig;
class Player;
class WorldZone;
}

namespace kelvor::bench {

// The three words of one cell of a Blocks element.
struct CellWords {
    int64_t first = 0;
    int64_t second = 0;
    int64_t third = 0;
};

// The words of the cell at block (x, y) of the zone.
using CellFunction = std::function<CellWords(int32_t x, int32_t y)>;

class BenchZone {
public:
    static constexpr float kViewWidth = 1536.0f;
    static constexpr float kViewHeight = 864.0f;

    // The assets run once the view exists, before the configuration resolves its sprite frames.
    BenchZone(const ax::ValueMap& gameSection, const ax::ValueMap& zoneSection,
        const std::function<void()>& registerAssets = nullptr);
    ~BenchZone();
    BenchZone(const BenchZone&) = delete;
    BenchZone& operator=(const BenchZone&) = delete;

    // The id, size and chunk size of a zone section.
    static ax::ValueMap zoneSection(int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight);
    // One Blocks element of the w × h cells at (x, y).
    static ax::ValueVector blocksElement(int32_t x, int32_t y, int32_t w, int32_t h, const CellFunction& cell);

    void enter();
    // The Blocks element of the chunk at column chunkX and row chunkY of the zone's chunks.
    ax::ValueVector chunkElement(int32_t chunkX, int32_t chunkY, const CellFunction& cell) const;
    // Loads every chunk of the zone.
    void loadChunks(const CellFunction& cell);

    GameConfig* config = nullptr;
    Player* player = nullptr;
    WorldZone* zone = nullptr;

private:
    QuietLog quiet;
    ax::test::CallLog calls;
    bool entered = false;
};

}
