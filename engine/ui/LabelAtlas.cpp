/*
 * Draws one line of bytes as equal cells of a grid texture, one quad per byte. Setting the text
 * first makes room in the texture atlas, then rewrites the quads, the content size and the number
 * of quads to draw. A colour change leaves the geometry alone and recolours just the quads of the
 * current text. Both paths take the vertex colour from the same helper.
 */
#include "ui/LabelAtlas.h"

#include <fmt/format.h>

#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

namespace ax {

LabelAtlas* LabelAtlas::create(std::string_view text, Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                               int32_t firstCode)
{
    auto* label = new LabelAtlas();
    if (!label->initWithString(text, texture, itemWidth, itemHeight, firstCode)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool LabelAtlas::initWithString(std::string_view newText, Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                                int32_t newFirstCode)
{
    if (!initWithTexture(texture, itemWidth, itemHeight, int32_t(newText.size())))
        return false;
    // The first code must be in place before the text is set, because the cell of each byte is
    // counted from it.
    firstCode = newFirstCode;
    setString(newText);
    return true;
}

std::string LabelAtlas::getDescription() const
{
    return fmt::format("<LabelAtlas | Tag = {}, Label = '{}'>", getTag(), text);
}

void LabelAtlas::setString(std::string_view newText)
{
    TextureAtlas* atlas = getTextureAtlas();
    // Quads are written straight into the atlas array, so it must hold the whole text before any
    // are filled. If it cannot grow, the label ends up with no text and draws nothing.
    if (newText.size() > atlas->getCapacity() && !atlas->resizeCapacity(newText.size())) {
        logWarn("{}[LabelAtlas] No room for {} letters\n", newText.size());
        text.clear();
        setQuadsToDraw(0);
        return;
    }
    text = newText;
    updateAtlasQuads();
    setContentSize(Size(float(text.size()) * float(getItemWidth()), float(getItemHeight())));
    setQuadsToDraw(int64_t(text.size()));
}

// Premultiplied channels are scaled in integers and round down: a red of 200 at opacity 128
// becomes 200 * 128 / 255 = 100.
Color4B LabelAtlas::quadColor() const
{
    const Color3B color = getEffectiveColor();
    const uint32_t opacity = getEffectiveOpacity();
    if (!isColorPremultiplied())
        return Color4B(color, uint8_t(opacity));
    // Under the premultiplied blend the channels carry the displayed opacity, parents' fades included.
    return Color4B(uint8_t(color.r * opacity / 255), uint8_t(color.g * opacity / 255), uint8_t(color.b * opacity / 255),
                   uint8_t(opacity));
}

void LabelAtlas::updateAtlasQuads()
{
    const int32_t perRow = getItemsPerRow();
    if (perRow == 0 || text.empty())
        return;
    // Texture coordinates are worked out in pixels, so item sizes given in points are scaled up
    // first.
    const float cellScale = isSizesInPixels() ? 1.0f : Director::getInstance()->getContentScaleFactor();
    const float cellWidth = float(getItemWidth()) * cellScale;
    const float cellHeight = float(getItemHeight()) * cellScale;
    const Texture2D* texture = getTexture();
    const float textureWide = float(texture->getPixelsWide());
    const float textureHigh = float(texture->getPixelsHigh());
    const float width = float(getItemWidth());
    const float height = float(getItemHeight());
    const Color4B color = quadColor();

    TextureAtlas* atlas = getTextureAtlas();
    TexturedQuad* quads = atlas->getQuads();
    for (size_t i = 0; i < text.size(); ++i) {
        // With a first code of 32 and 16 cells per row, 'A' (65) is cell 33: column 1 of row 2. A
        // byte below the first code wraps round, so 10 becomes cell 234 and not a negative index.
        const uint32_t cell = (uint32_t(uint8_t(text[i])) - uint32_t(firstCode)) & 0xff;
        const float left = float(cell % uint32_t(perRow)) * cellWidth / textureWide;
        const float right = left + cellWidth / textureWide;
        const float top = float(cell / uint32_t(perRow)) * cellHeight / textureHigh;
        const float bottom = top + cellHeight / textureHigh;
        const float x = float(i) * width;
        TexturedQuad& quad = quads[i];
        quad.tl = {Vec3(x, height, 0), color, {left, top}};
        quad.bl = {Vec3(x, 0, 0), color, {left, bottom}};
        quad.tr = {Vec3(x + width, height, 0), color, {right, top}};
        quad.br = {Vec3(x + width, 0, 0), color, {right, bottom}};
    }
    // The count only grows here. After a shorter text the leftover quads stay in the atlas, and
    // setQuadsToDraw keeps them from being drawn.
    if (atlas->getTotalQuads() < text.size())
        atlas->increaseQuadCount(text.size() - atlas->getTotalQuads());
}

void LabelAtlas::updateColor()
{
    TextureAtlas* atlas = getTextureAtlas();
    if (!atlas)
        return;
    const Color4B color = quadColor();
    TexturedQuad* quads = atlas->getQuads();
    for (size_t i = 0; i < text.size(); ++i) {
        TexturedQuad quad = quads[i];
        quad.tl.color = quad.bl.color = quad.tr.color = quad.br.color = color;
        atlas->updateQuad(quad, i);
    }
}

}
