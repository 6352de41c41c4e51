#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Director.h"
#include "base/events/EventTouch.h"
#include "base/Scene.h"
#include "base/events/Touch.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/RecordingRenderView.h"

namespace ax::test {

// A running scene on a window-less 1536x864 view over the recording GPU device with the built-in
// shaders (clipping layouts and scroll bars make programs and textures), and touches sent through
// the director's dispatcher at points given in GL coordinates (origin bottom left).
class WidgetFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void touch(EventTouch::EventCode code, float x, float y);
    void press(float x, float y) { touch(EventTouch::EventCode::BEGAN, x, y); }
    void drag(float x, float y) { touch(EventTouch::EventCode::MOVED, x, y); }
    void release(float x, float y) { touch(EventTouch::EventCode::ENDED, x, y); }
    void cancel(float x, float y) { touch(EventTouch::EventCode::CANCELLED, x, y); }
    void drainAutoreleased();

    LogCapture capture;
    std::unique_ptr<RecordingDeviceScope> device;
    CallLog viewLog;
    Director* director = nullptr;
    Scene* scene = nullptr;
    Touch* finger = nullptr;
};

}
