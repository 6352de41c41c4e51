#pragma once

// A fresh director drawing on the tests' recording GPU device, with a 1536 × 864 window-less view in the
// 2D projection and the built-in shaders of the source tree. The programs built on the device go with it.

#include "support/RecordingDevice.h"
#include "support/RecordingRenderView.h"

namespace ax {
class Director;
}

namespace kelvor::bench {

class RecordingStage {
public:
    static constexpr float kViewWidth = 1536.0f;
    static constexpr float kViewHeight = 864.0f;

    RecordingStage();
    ~RecordingStage();
    RecordingStage(const RecordingStage&) = delete;
    RecordingStage& operator=(const RecordingStage&) = delete;

    ax::Director* director = nullptr;

private:
    ax::test::RecordingDeviceScope device;
    ax::test::CallLog calls;
};

}
