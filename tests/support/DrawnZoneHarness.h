#pragma once

// The zone harness with the placeholder sprite sheets loaded on a recording GPU device, so that blocks get
// real layer sprites, and with the zone in the running tree, so that actions on its nodes run. The test
// executable names the folder of the placeholder assets.

#include <memory>

#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"

namespace kelvor {
class WorldRenderer;
}

namespace kelvor::test {

class DrawnZoneHarness : public ZoneHarness {
protected:
    explicit DrawnZoneHarness(const char* assetFolder) : assetFolder(assetFolder) {}

    void SetUp() override;
    void TearDown() override;

    WorldRenderer* renderer() const;
    // Moves the fake clock and runs the actions by the time.
    void runActions(float seconds, float step = 1.0f / 60.0f);
    // Fills the visible chunks, feeds the w × h cells at (x, y) and redraws every queued block in view.
    void drawBlocks(int32_t x, int32_t y, int32_t w, int32_t h, const std::function<BlockWords(int32_t)>& cell);

private:
    const char* assetFolder;
    std::unique_ptr<ax::test::RecordingDeviceScope> device;
};

}
