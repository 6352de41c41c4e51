#pragma once

// The zone harness on a recording GPU device with the placeholder interface sheet loaded once the zone
// exists, for tests of the in-game windows and display.

#include <memory>

#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"

namespace kelvor::test {

class GuiZoneHarness : public ZoneHarness {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<ax::test::RecordingDeviceScope> device;
};

}
