#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/Director.h"
#include "base/events/EventTouch.h"
#include "base/events/Touch.h"
#include "base/Scene.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/RecordingRenderView.h"

namespace kelvor::test {

// A running scene on a window-less 1536x864 view over the recording GPU device, with the placeholder
// interface and title sheets and the fonts loaded, and touches at points given in GL coordinates (origin bottom left).
class GuiFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void press(float x, float y);
    // One director frame: visits and draws the running scene.
    void frame();

    ax::test::LogCapture capture;
    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    ax::test::CallLog viewLog;
    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    ax::Touch* finger = nullptr;
};

}
