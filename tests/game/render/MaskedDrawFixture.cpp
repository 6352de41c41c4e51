/*
 * Draws up the images the masked drawing tests work on: a solid red square and a strip of four
 * mask frames whose alpha is computed texel by texel. Both are encoded as PNG, written to the
 * fixture's folder and loaded through the director's texture cache. The base fixture has to be set
 * up first, and the mask texture has to be loaded before its frames can be registered by name.
 */
#include "MaskedDrawFixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "support/PngWriter.h"

namespace kelvor::test {

namespace {

constexpr uint32_t kMaskWidth = 32;
constexpr uint32_t kMaskHeight = 8;

// The frame comes from x / 8 and the column inside it from x % 8: texel (18, 4) is column 2 of
// frame 2, inside the border, so it is clear, while (18, 1) is opaque.
uint8_t maskAlpha(uint32_t x, uint32_t y)
{
    const uint32_t frame = x / 8;
    const uint32_t fx = x % 8;
    switch (frame) {
    case 0:
        return 255;
    case 1:
        return 0;
    case 2:
        return fx < 2 || fx > 5 || y < 2 || y > 5 ? 255 : 0;
    default:
        return fx < 4 ? 255 : 0;
    }
}

std::string maskPng()
{
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < kMaskHeight; ++y) {
        for (uint32_t x = 0; x < kMaskWidth; ++x) {
            const uint8_t a = maskAlpha(x, y);
            // All four channels carry the alpha, which makes each texel white already multiplied
            // by it.
            rgba.insert(rgba.end(), {a, a, a, a});
        }
    }
    return ax::test::encodeRgbaPng(rgba, kMaskWidth, kMaskHeight);
}

void registerMaskFrames(ax::Texture2D* masks)
{
    auto sheet = std::make_shared<ax::SpriteSheet>();
    sheet->path = "test-masks.plist";
    const char* names[] = {"masks/opaque", "masks/clear", "masks/border", "masks/half"};
    for (int i = 0; i < 4; ++i) {
        ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(masks, ax::Rect(float(8 * i), 0, 8, 8), false,
                                                                    ax::Vec2(), ax::Size(8, 8));
        ax::SpriteFrameCache::getInstance()->insertFrame(sheet, names[i], frame);
    }
}

}

void MaskedDrawFixture::SetUp()
{
    GLSceneFixture::SetUp();
    // A fatal failure in the base only leaves the base's own SetUp, so it has to be asked for
    // here.
    if (HasFatalFailure())
        return;
    folder.writeFile("red.png", ax::test::solidRgbaPng(16, 16, 255, 0, 0, 255));
    folder.writeFile("masks.png", maskPng());
    colour = director->getTextureCache()->addImage("red.png");
    masks = director->getTextureCache()->addImage("masks.png");
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(masks, nullptr);
    registerMaskFrames(masks);
}

}
