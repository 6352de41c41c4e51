/*
 * Checks that a sprite made from base64 text stores its texture under the given key, and that text
 * without a usable image stores nothing. The tests encode their own bytes, pass the text with a
 * key, and then look that key up in the texture cache. A second request with a known key must
 * succeed whatever its text says.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFromBase64.h"
#include "../NodeRenderFixture.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "support/PngWriter.h"

namespace ax::test {
namespace {

// Packs up to three bytes into 24 bits and cuts them into 6-bit digits. A chunk of n bytes gives n
// + 1 digits and is filled up with '=': the byte 0x41 makes group 0x410000, digits 16 and 16, so
// "QQ==".
std::string toBase64(const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t chunk = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        // Without the uint8_t cast, a negative char would be sign-extended over the bits already
        // in group.
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < chunk ? uint8_t(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k)
            text += k <= chunk ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

using SpriteFromBase64Test = NodeRenderFixture;

TEST_F(SpriteFromBase64Test, TheImageIsDecodedOnceAndASecondSpriteWithTheKeyReusesItsTexture)
{
    const std::string text = toBase64(solidRgbaPng(2, 3, 255, 0, 0, 255));
    Sprite* first = utils::createSpriteWithBase64(text.c_str(), "/__bodyImage");
    ASSERT_NE(first, nullptr);
    Texture2D* texture = director->getTextureCache()->getTextureForKey("/__bodyImage");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(first->getTexture(), texture);
    EXPECT_EQ(texture->getPixelsWide(), 2);
    EXPECT_EQ(texture->getPixelsHigh(), 3);

    // Not even valid base64: the cached texture is used without decoding anything.
    Sprite* second = utils::createSpriteWithBase64("%%%%", "/__bodyImage");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getTexture(), texture);
}

TEST_F(SpriteFromBase64Test, TextThatDecodesToNoImageYieldsNullAndCachesNothing)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Forty bytes cover the PNG signature and header chunk (8 + 25) and end inside the next chunk,
    // so the size is readable but the pixels are not. "QQ=" is one character short of a group of
    // four.
    const Case cases[] = {
        {"bytes that are no image", toBase64("these bytes are not an image")},
        {"a truncated image", toBase64(solidRgbaPng(4, 4, 0, 0, 255, 255).substr(0, 40))},
        {"too short to decode", "QQ="},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::createSpriteWithBase64(c.text.c_str(), "/__halfCircleImage"), nullptr) << c.what;
        EXPECT_EQ(director->getTextureCache()->getTextureForKey("/__halfCircleImage"), nullptr) << c.what;
    }
}

}
}
