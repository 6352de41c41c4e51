#pragma once

#include <memory>
#include <string>

#include "spine/EngineTextureLoader.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/SkeletonData.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"

namespace ax {
class Texture2D;
}

namespace spine::test {

// A 64-point square skeleton: slot "red" (a red 16×16 region at 12, 12), "half" (a green region at 32,
// 12 with slot alpha 0.5), "mesh" (a yellow triangle from 4, 36 to 20, 36 and 4, 52), then "clip", a
// clipping polygon over 40..64 × 32..56 that ends at "clipped", a white 24×24 region at 40, 44.
// Bone "arm" carries "red"; animation "walk" turns it 0 to 90 degrees in a second with a "step" event
// at 0.5; "run" holds it at 30; skin "alt" gives "red" a blue square.
std::string nodeSkeletonJson();
// One page "white.png" of 4×4 pixels holding the region "white".
std::string nodeAtlasText();

// A director with a recording device and a 64×64 view with the 2D projection, and the node skeleton
// over an atlas whose page carries a white texture made here.
class SkeletonNodeTest : public ax::test::SceneGraphFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The white page texture, with or without premultiplied alpha.
    void usePageTexture(bool premultiplied);

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    ax::Texture2D* pageTexture = nullptr;
};

}
