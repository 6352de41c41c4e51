#pragma once

#include "support/GLSceneFixture.h"
#include "support/LogCapture.h"

namespace ax {
class Texture2D;
}

namespace kelvor::test {

using ax::test::Pixel;

// The GL scene fixture with a red 16x16 colour texture and a 32x8 mask texture whose 8x8 frames are
// registered as "masks/opaque", "masks/clear" (transparent), "masks/border" (2 opaque texels round a
// transparent centre) and "masks/half" (left half opaque).
class MaskedDrawFixture : public ax::test::GLSceneFixture {
protected:
    void SetUp() override;

    ax::test::LogCapture capture;
    ax::Texture2D* colour = nullptr;
    ax::Texture2D* masks = nullptr;
};

}
