/*
 * Each letter writes its colour and transform straight into the four vertices of one atlas quad,
 * found by the letter's atlas index. Both factories switch off the base sprite's visibility, while
 * setVisible keeps a separate flag that updateColor turns into alpha. Corner positions wait for
 * updateTransform, which the label's draw paths call on every letter before they read the atlas.
 * When the index names no quad, both writers leave the atlas untouched.
 */
#include "ui/LabelLetter.h"

#include "renderer/TextureAtlas.h"

namespace ax {

namespace {

TexturedQuad* quadInAtlas(TextureAtlas* atlas, int32_t index)
{
    if (!atlas || index < 0 || size_t(index) >= atlas->getTotalQuads())
        return nullptr;
    return atlas->getQuads() + index;
}

}

LabelLetter* LabelLetter::createWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated)
{
    auto* letter = new LabelLetter();
    if (!letter->initWithTextureRectRotated(texture, rect, rotated)) {
        delete letter;
        return nullptr;
    }
    // The sprite's own flag stays off so the scene never draws it; the letter's flag says what shows.
    letter->Sprite::setVisible(false);
    letter->autorelease();
    return letter;
}

LabelLetter* LabelLetter::create()
{
    auto* letter = new LabelLetter();
    if (!letter->init()) {
        delete letter;
        return nullptr;
    }
    letter->Sprite::setVisible(false);
    letter->autorelease();
    return letter;
}

void LabelLetter::setVisible(bool visible)
{
    letterVisible = visible;
    updateColor();
}

void LabelLetter::updateColor()
{
    TexturedQuad* quad = quadInAtlas(getTextureAtlas(), getAtlasIndex());
    if (!quad)
        return;
    const Color3B& rgb = getEffectiveColor();
    const uint8_t alpha = letterVisible ? getEffectiveOpacity() : 0;
    Color4B color(rgb, alpha);
    // Integer division rounds down: red 200 at alpha 128 becomes 25600 / 255 = 100. A hidden
    // letter has alpha 0, so its channels become 0 too and add nothing under a premultiplied
    // blend.
    if (isColorPremultiplied()) {
        color.r = uint8_t(color.r * alpha / 255);
        color.g = uint8_t(color.g * alpha / 255);
        color.b = uint8_t(color.b * alpha / 255);
    }
    quad->bl.color = color;
    quad->br.color = color;
    quad->tl.color = color;
    quad->tr.color = color;
}

void LabelLetter::updateTransform()
{
    if (isDirty()) {
        if (TexturedQuad* quad = quadInAtlas(getTextureAtlas(), getAtlasIndex())) {
            const float* m = getTransformToParent().m;
            const float z = getPositionZ();
            const float x1 = getOffsetPosition().x;
            const float y1 = getOffsetPosition().y;
            const float x2 = x1 + getTextureRect().size.width;
            const float y2 = y1 + getTextureRect().size.height;
            const auto corner = [m, z](float x, float y) {
                return Vec3(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], z);
            };
            quad->bl.position = corner(x1, y1);
            quad->br.position = corner(x2, y1);
            quad->tl.position = corner(x1, y2);
            quad->tr.position = corner(x2, y2);
        }
        // The flags are cleared even when there was no quad to write, so a letter without one is
        // not retried until something marks it dirty again.
        setDirtyRecursively(false);
        setDirty(false);
    }
    Node::updateTransform();
}

}
