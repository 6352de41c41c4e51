#pragma once

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "base/Director.h"
#include "base/Scene.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"

namespace ax {
class Texture2D;
}

namespace kelvor::test {

using Pixel = std::array<int, 4>;

// A director drawing into a hidden window's 64x64 ES 3 context, a red 16x16 colour texture and a 32x8
// mask texture whose 8x8 frames are registered as "masks/opaque", "masks/clear" (transparent),
// "masks/border" (2 opaque texels round a transparent centre) and "masks/half" (left half opaque).
class MaskedDrawFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Without them the mask program cannot be built.
    virtual bool withShaders() const { return true; }
    // One director frame of the scene.
    void drawFrame();
    // GL window coordinates: origin bottom left, as the points of the 2D projection.
    static Pixel pixelAt(int x, int y);

    ax::test::LogCapture capture;
    ax::test::TestGLContext context;
    ax::test::TempDirectory folder;
    ax::test::CallLog viewLog;
    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    ax::Texture2D* colour = nullptr;
    ax::Texture2D* masks = nullptr;
};

}
