// Label effects (shadow, outline, glow, italics, bold, underline, strike-through) and system-font sprites.

#include "2d/DrawNode.h"
#include "2d/sprites/Sprite.h"
#include "base/Log.h"
#include "renderer/Texture2D.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/Label.h"

namespace ax {

namespace {

// Half the distance-field spread: the glow a size of 0 asks for.
constexpr float kDefaultGlowSize = 0.5f * 6.0f;
constexpr int32_t kUnderlineZOrder = 100000;
constexpr float kItalicsSkew = 12.0f;

Color4F toFloats(const Color4B& color)
{
    return {float(color.r) / 255.0f, float(color.g) / 255.0f, float(color.b) / 255.0f, float(color.a) / 255.0f};
}

// Drops alpha and truncates, so 0.5 becomes 127. Channels must lie between 0 and 1, since
// converting a float outside the byte range is undefined.
Color3B toBytes(const Color4F& color)
{
    return {uint8_t(color.r * 255.0f), uint8_t(color.g * 255.0f), uint8_t(color.b * 255.0f)};
}

}

// Records the shadow and, if a system-font sprite is up to date, applies it at once. On a dirty
// label only the fields change here. The colour and opacity fields are set first because
// createShadowSpriteForSystemFont reads them.
void Label::setShadow(const Color4B& color, const Vec2& offset, int32_t)
{
    shadowDirty = true;
    shadowEnabled = true;
    shadowOffset = offset;
    shadowColor3B = Color3B(color.r, color.g, color.b);
    shadowOpacity = color.a;
    if (!systemFontDirty && !contentDirty && textSprite) {
        const FontDefinition definition = getFontDefinition();
        // shadowColor4F still holds the previous colour here, as it is assigned only further down.
        // A new colour needs a new sprite, while a new offset just moves the existing one.
        if (shadowSprite && color != shadowColor4F) {
            shadowSprite->release();
            shadowSprite = nullptr;
            createShadowSpriteForSystemFont(definition);
        } else if (shadowSprite) {
            shadowSprite->setPosition(shadowOffset);
        } else {
            createShadowSpriteForSystemFont(definition);
        }
    }
    shadowColor4F = toFloats(color);
    if (labelType == LabelType::BMFONT || labelType == LabelType::CHARMAP)
        updateShaderProgram();
}

// TrueType labels carry the outline in their font configuration, other types only record it and
// mark the content dirty. A size of zero or less is ignored unless an outline is already the
// current effect.
void Label::setOutline(const Color4B& color, float size)
{
    if (size <= 0.0f && currentEffect != LabelEffect::OUTLINE)
        return;
    if (labelType == LabelType::TTF) {
        effectColor = toFloats(color);
        if (size > 0.0f && size != float(freeTypeConfig.outlineSize)) {
            FreeTypeConfig config = freeTypeConfig;
            // The configuration takes whole sizes, so 2.7 becomes 2, while outlineSize keeps 2.7.
            // Infinite, NaN or huge values become 0, because casting them to an integer would be
            // undefined.
            config.outlineSize = std::isfinite(size) && size < 1e6f ? int32_t(size) : 0;
            setTTFConfigInternal(config);
        }
        if (useDistanceField && size > 0.0f) {
            currentEffect = LabelEffect::OUTLINE;
            updateShaderProgram();
        }
    } else if (color != effectColor || size != outlineSize) {
        effectColor = toFloats(color);
        currentEffect = LabelEffect::OUTLINE;
        contentDirty = true;
    }
    // Stored last because the comparison above needs the previous size.
    outlineSize = size;
}

void Label::setGlow(const Color4B& color, float size)
{
    if (size <= 0.0f)
        size = kDefaultGlowSize;
    if (labelType != LabelType::TTF)
        return;
    glowSize = size;
    // Glow is used only with distance-field glyphs, so a font configured without them is set up
    // again first.
    if (!freeTypeConfig.distanceFieldEnabled) {
        FreeTypeConfig config = freeTypeConfig;
        config.distanceFieldEnabled = true;
        setTTFConfigInternal(config);
        contentDirty = true;
        updateShaderProgram();
    }
    currentEffect = LabelEffect::GLOW;
    effectColor = toFloats(color);
    // Runs after the effect and its colour are set, so that the program is chosen with both in
    // place.
    updateShaderProgram();
}

void Label::clearEffect(LabelEffect effect)
{
    switch (effect) {
    case LabelEffect::OUTLINE:
        if (currentEffect != LabelEffect::OUTLINE)
            return;
        if (labelType == LabelType::TTF) {
            // The configuration is changed through a copy and applied again, so the label's own
            // copy is not edited beforehand.
            FreeTypeConfig config = freeTypeConfig;
            config.outlineSize = 0;
            setTTFConfigInternal(config);
        }
        currentEffect = LabelEffect::NORMAL;
        contentDirty = true;
        return;
    case LabelEffect::SHADOW:
        if (!shadowEnabled)
            return;
        shadowEnabled = false;
        if (shadowSprite) {
            shadowSprite->release();
            shadowSprite = nullptr;
        }
        updateShaderProgram();
        return;
    case LabelEffect::GLOW:
        if (currentEffect != LabelEffect::GLOW)
            return;
        currentEffect = LabelEffect::NORMAL;
        updateShaderProgram();
        return;
    // The style flags leave the configuration too, or its next application would bring them back.
    case LabelEffect::ITALICS:
        freeTypeConfig.italics = false;
        setRotationSkewX(0.0f);
        return;
    case LabelEffect::BOLD:
        freeTypeConfig.bold = false;
        if (!boldEnabled)
            return;
        boldEnabled = false;
        // Takes back the one unit of kerning that applyStyleFlags added; the boldEnabled check
        // above keeps a second call from subtracting again. Bold is drawn with the label's only
        // shadow, so that goes too, even if setShadow has changed it since.
        setAdditionalKerning(additionalKerning - 1.0f);
        clearEffect(LabelEffect::SHADOW);
        return;
    case LabelEffect::UNDERLINE:
        underlineEnabled = false;
        if (labelType == LabelType::TTF) {
            // The flag has to be off in the applied configuration, or applyStyleFlags would find
            // it set with underlineEnabled false and turn the underline back on.
            FreeTypeConfig config = freeTypeConfig;
            config.underline = false;
            setTTFConfigInternal(config);
        }
        currentEffect = LabelEffect::NORMAL;
        removeUnderlineNodeIfUnused();
        contentDirty = true;
        return;
    case LabelEffect::STRIKETHROUGH:
        strikethroughEnabled = false;
        if (labelType == LabelType::TTF) {
            FreeTypeConfig config = freeTypeConfig;
            config.strikethrough = false;
            setTTFConfigInternal(config);
        }
        removeUnderlineNodeIfUnused();
        contentDirty = true;
        return;
    case LabelEffect::ALL:
        // The bold case clears the shadow again, which returns early because the shadow went
        // first.
        for (LabelEffect each : {LabelEffect::SHADOW, LabelEffect::GLOW, LabelEffect::OUTLINE, LabelEffect::ITALICS,
                 LabelEffect::BOLD, LabelEffect::UNDERLINE, LabelEffect::STRIKETHROUGH})
            clearEffect(each);
        return;
    case LabelEffect::NORMAL:
        return;
    }
}

// Underline and strike-through share one node, so it goes only when both are off. The member is
// nulled before the removal so that it never points at a removed node, and the qualified call
// bypasses Label's own removeChild.
void Label::removeUnderlineNodeIfUnused()
{
    if (!underlineNode || underlineEnabled || strikethroughEnabled)
        return;
    DrawNode* node = underlineNode;
    underlineNode = nullptr;
    Node::removeChild(node, true);
}

// Turns on the styles the font configuration asks for and can run repeatedly. Skew is an absolute
// value, but bold adds to the kerning, so boldEnabled makes it count once: 0 becomes 1 and stays 1
// on the next call.
void Label::applyStyleFlags()
{
    if (freeTypeConfig.italics)
        setRotationSkewX(kItalicsSkew);
    if (freeTypeConfig.bold && !boldEnabled) {
        setShadow(Color4B::WHITE, Vec2(0.9f, 0.0f), 0);
        setAdditionalKerning(additionalKerning + 1.0f);
        boldEnabled = true;
    }
    if (freeTypeConfig.underline && !underlineEnabled) {
        underlineEnabled = true;
        contentDirty = true;
        createUnderlineNode();
    }
    if (freeTypeConfig.strikethrough && !strikethroughEnabled) {
        strikethroughEnabled = true;
        contentDirty = true;
        createUnderlineNode();
    }
}

void Label::createUnderlineNode()
{
    if (underlineNode)
        return;
    underlineNode = DrawNode::create();
    underlineNode->setGlobalZOrder(getGlobalZOrder());
    underlineNode->setOpacity(getEffectiveOpacity());
    addChildWithZOrder(underlineNode, kUnderlineZOrder);
}

// Collects the label's settings for the system-font renderer. A font atlas with a name overrides
// the system font name. The shadow is left off because it is drawn by a sprite of its own.
FontDefinition Label::getFontDefinition() const
{
    FontDefinition definition;
    definition.fontName = systemFont;
    if (fontAtlas && !fontAtlas->getFontName().empty())
        definition.fontName = std::string(fontAtlas->getFontName());
    definition.fontSize = systemFontSize;
    definition.alignment = hAlignment;
    definition.vertAlignment = vAlignment;
    // A fixed label width wins over the maximum line width: with a width of 0 and a maximum of
    // 200, the text is laid out in 200.
    definition.dimensions = Size(labelWidth != 0.0f ? labelWidth : maxLineWidth, labelHeight);
    definition.fontFillColor = Color3B(textColor.r, textColor.g, textColor.b);
    definition.fontAlpha = textColor.a;
    definition.shadowEnabled = false;
    definition.enableWrap = enableWrap;
    definition.overflow = int32_t(overflow);
    if (currentEffect == LabelEffect::OUTLINE && outlineSize > 0.0f) {
        // Strokes are not drawn by the system-font renderer; the request is logged and dropped.
        log(LogLevel::Error, "{}Stroke Currently only supported on iOS and Android!\n");
        definition.strokeEnabled = false;
        definition.strokeSize = outlineSize;
        definition.strokeColor = toBytes(effectColor);
    }
    return definition;
}

// Copies the label's camera bits, z order, colour and opacity to a text or shadow sprite. The
// retain gives the label its own reference, which must be matched by a release when the sprite is
// dropped, as clearEffect does for the shadow.
void Label::dressSystemFontSprite(Sprite* sprite)
{
    if (blendFuncDirty)
        sprite->setBlendFunc(blendFunc);
    sprite->setCameraVisibilityBits(getCameraVisibilityBits(), true);
    sprite->setGlobalZOrder(getGlobalZOrder());
    sprite->setAnchorPoint(Vec2());
    sprite->retain();
    sprite->updateEffectiveColor(getEffectiveColor());
    sprite->updateEffectiveOpacity(getEffectiveOpacity());
}

// Any earlier text sprite must have been released by now, because the pointer is overwritten
// without a release.
void Label::createSpriteForSystemFont(const FontDefinition& definition)
{
    labelType = LabelType::STRING_TEXTURE;
    // Empty text, or text that draws nothing, gives no sprite and no size.
    Sprite* sprite = createTextSprite(definition);
    if (!sprite) {
        releaseTextPlace();
        setContentSize(Size());
        return;
    }
    textSprite = sprite;
    dressSystemFontSprite(sprite);
    const Size size = sprite->getContentSize();
    // An odd whole size shifts the sprite by half a point on that axis: 101 by 40 is placed at
    // (0.5, 0). The content size does not include the shift.
    sprite->setPositionXY(int32_t(size.width) % 2 != 0 ? 0.5f : 0.0f, int32_t(size.height) % 2 != 0 ? 0.5f : 0.0f);
    setContentSize(size);
}

// The text drawn once, into the label's place on the shared pages where it fits, so that system-font
// labels batch; otherwise into a texture of its own.
Sprite* Label::createTextSprite(const FontDefinition& definition)
{
    const Texture2D::TextBitmap bitmap = Texture2D::drawText(utf8Text, definition);
    if (bitmap.pixels.isNull())
        return nullptr;
    const float factor = contentScaleFactor();
    // The shared pages are used only for bitmaps that are not premultiplied, and only while the
    // default format is RGBA8.
    const bool pageFormat = !bitmap.premultiplied && Texture2D::getDefaultAlphaPixelFormat() == backend::PixelFormat::RGBA8;
    if (pageFormat && SystemTextAtlas::getInstance()->store(textPlace, bitmap.pixels.getBytes(), bitmap.width, bitmap.height)) {
        // Places and bitmaps are measured in pixels, sprite rectangles in points: at a factor of
        // 2, a bitmap 200 pixels wide gives a rectangle 100 wide.
        const Rect rect(float(textPlace.textX) / factor, float(textPlace.textY) / factor, float(bitmap.width) / factor,
            float(bitmap.height) / factor);
        return Sprite::createWithTextureRect(textPlace.page, rect, false);
    }
    // The text is not on a page now, so any place kept from an earlier text is given back.
    releaseTextPlace();
    auto* texture = new Texture2D();
    if (!texture->initWithText(bitmap)) {
        texture->release();
        return nullptr;
    }
    Sprite* sprite = Sprite::createWithTexture(texture);
    // Drops the reference from new; the sprite holds its own and keeps the texture alive.
    texture->release();
    return sprite;
}

void Label::releaseTextPlace()
{
    SystemTextAtlas::releasePlace(textPlace);
}

// Needs an existing text sprite and the shadow fields already set. The shadowSprite pointer is
// overwritten, so the caller must release an old shadow first, as setShadow does.
void Label::createShadowSpriteForSystemFont(const FontDefinition& definition)
{
    if (!textSprite)
        return;
    Sprite* sprite = nullptr;
    const bool sameColours = !definition.strokeEnabled && shadowColor3B == definition.fontFillColor
        && shadowOpacity == definition.fontAlpha;
    if (sameColours) {
        // A shadow that looks just like the text reuses its texture and rectangle, so nothing is
        // drawn twice. Opaque white text with an opaque white shadow takes this path; a shadow
        // alpha of 128 has the text drawn again in the shadow colour, into a separate texture.
        sprite = Sprite::createWithTextureRect(textSprite->getTexture(), textSprite->getTextureRect(), false);
    } else {
        FontDefinition shadowDefinition = definition;
        shadowDefinition.fontFillColor = shadowColor3B;
        shadowDefinition.fontAlpha = shadowOpacity;
        shadowDefinition.strokeColor = shadowColor3B;
        shadowDefinition.strokeAlpha = shadowOpacity;
        auto* texture = new Texture2D();
        if (texture->initWithString(utf8Text, shadowDefinition))
            sprite = Sprite::createWithTexture(texture);
        texture->release();
    }
    // If the shadow texture could not be made, the label simply stays without a shadow sprite.
    if (!sprite)
        return;
    shadowSprite = sprite;
    dressSystemFontSprite(sprite);
    sprite->setPosition(shadowOffset);
}

}
