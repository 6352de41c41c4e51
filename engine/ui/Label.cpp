/*
 * Shows a text either as quads batched per page of a font atlas or, without an atlas, as one
 * system-font sprite. The setters mostly store a value and set contentDirty or systemFontDirty;
 * the work waits until getContentSize or getLetter runs updateContent. With an atlas that means
 * kernings, layout, shrinking if the text does not fit, then batches, quads, handed-out letters
 * and colour. A font setter first gets its atlas from FontAtlasCache, then sets labelType, then
 * calls setFontAtlas, which takes the label's own reference. If there is no atlas to be had, the
 * label is reset.
 */
#include "ui/Label.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "2d/DrawNode.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/Log.h"
#include "base/StringUtils.h"
#include "base/Utf.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/fonts/FontFNT.h"
#include "ui/LabelLetter.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

namespace ax {

namespace {

// Each malformed sequence becomes one U+FFFD, so what is stored is what is drawn. Reuses the storage.
void decodeReplacingMalformed(std::string_view text, std::u32string& decoded)
{
    // A character takes at least one byte, so one slot per byte is room enough. A three-byte
    // character such as U+20AC gets three slots, and the resize below keeps the one that was
    // written.
    decoded.assign(text.size(), U'\0');
    const char* source = text.data();
    char32_t* target = decoded.data();
    utf::convert8to32(&source, text.data() + text.size(), &target, decoded.data() + decoded.size(),
        utf::UTF_LENIENT, false);
    decoded.resize(size_t(target - decoded.data()));
    for (char32_t& c : decoded) {
        // Surrogates and values past U+10FFFF have no valid UTF-8 form, so they must be gone
        // before encodeUtf8 converts strictly.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
    }
}

// Every character is valid after decodeReplacingMalformed. Reuses the storage.
void encodeUtf8(std::u32string_view text, std::string& encoded)
{
    // UTF-8 needs at most four bytes for a character; the unused tail is cut off after the
    // conversion.
    encoded.assign(text.size() * 4, '\0');
    const char32_t* source = text.data();
    char* target = encoded.data();
    utf::convert32to8(&source, text.data() + text.size(), &target, encoded.data() + encoded.size(), utf::UTF_STRICT);
    encoded.resize(size_t(target - encoded.data()));
}

Color4F toColor4F(const Color4B& color)
{
    return {float(color.r) / 255.0f, float(color.g) / 255.0f, float(color.b) / 255.0f, float(color.a) / 255.0f};
}

}

Label* Label::create()
{
    auto* label = new Label(TextHAlignment::LEFT, TextVAlignment::TOP);
    label->autorelease();
    return label;
}

Label* Label::createWithBMFont(std::string_view fntPath, std::string_view text, TextHAlignment hAlignment,
    int32_t maxLineWidth)
{
    auto* label = new Label(hAlignment, TextVAlignment::TOP);
    // The font comes before the text because a failure resets the label. The label is not yet
    // autoreleased at this point, so it can be deleted directly. A size of 0 asks for the size the
    // font file gives.
    if (!label->setBMFontFilePath(fntPath, 0.0f)) {
        delete label;
        return nullptr;
    }
    label->setMaxLineWidth(float(maxLineWidth));
    label->setString(text);
    label->autorelease();
    return label;
}

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    setAnchorPoint({0.5f, 0.5f});
    reset();
    // Stored after reset, which puts the alignments back to left and top.
    this->hAlignment = hAlignment;
    this->vAlignment = vAlignment;
    purgeListener = EventListenerCustom::create(EVENT_PURGE_FONT_ATLAS, [this](EventCustom* event) {
        onPurgeFontAtlas(event);
    });
    resetListener = EventListenerCustom::create(EVENT_RESET_FONT_ATLAS, [this](EventCustom* event) {
        onResetFontAtlas(event);
    });
    // Held by the label too: a label can outlive the dispatcher's own references when the director ends.
    purgeListener->retain();
    resetListener->retain();
    EventDispatcher* dispatcher = getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(purgeListener, 1);
    dispatcher->addEventListenerWithFixedPriority(resetListener, 2);
}

Label::~Label()
{
    horizontalKernings.reset();
    releaseTextPlace();
    if (fontAtlas) {
        // The letters point at the texture atlases of the batches, so they are removed before the
        // batches are released.
        removeAllChildrenWithCleanup(true);
        dropBatches();
    }
    releaseFontAtlas();
    clearBatchCommands();
    EventDispatcher* dispatcher = getEventDispatcher();
    // The listeners' callbacks hold a plain pointer to this label, so they must leave the
    // dispatcher before the label is gone.
    dispatcher->removeEventListener(purgeListener);
    dispatcher->removeEventListener(resetListener);
    purgeListener->release();
    resetListener->release();
    releaseSystemFontSprites();
}

std::string Label::getDescription() const
{
    return fmt::format("<Label | Tag = {}, Label = >", getTag()) + utf8Text;
}

float Label::contentScaleFactor() const
{
    return Director::getInstance()->getContentScaleFactor();
}

// Puts the label back to an empty system-font label with default style. It is also the failure
// path of the font setters, so a font that cannot be loaded costs the label its text, dimensions,
// alignment and children as well. What depends on the atlas goes first: children, then batches,
// then the atlas reference.
void Label::reset()
{
    releaseSystemFontSprites();
    releaseTextPlace();
    removeAllChildrenWithCleanup(true);
    dropBatches();
    lettersInfo.clear();
    releaseFontAtlas();

    labelType = LabelType::STRING_TEXTURE;
    numberOfLines = 0;
    currentEffect = LabelEffect::NORMAL;
    contentDirty = false;
    lengthOfString = 0;
    utf32Text.clear();
    utf8Text.clear();

    freeTypeConfig = FreeTypeConfig();
    outlineSize = 0.0f;
    glowSize = 0.0f;
    bmFontPath.clear();
    bmSubTextureKey.clear();
    bmFontRect = Rect();
    bmFontRotated = false;
    systemFontDirty = false;
    systemFont = "Helvetica";
    systemFontSize = 12.0f;
    horizontalKernings.reset();
    kerningCount = 0;

    lineSpacing = 0.0f;
    additionalKerning = 0.0f;
    lineHeight = 0.0f;
    maxLineWidth = 0.0f;
    labelWidth = 0.0f;
    labelHeight = 0.0f;
    labelDimensions = Size();
    hAlignment = TextHAlignment::LEFT;
    vAlignment = TextVAlignment::TOP;

    effectColor = Color4F::BLACK;
    textColor = Color4B::WHITE;
    textColorF = Color4F::WHITE;
    setColor(Color3B::WHITE);
    useDistanceField = false;
    useA8Shader = false;
    shadowDirty = false;
    shadowEnabled = false;
    blendFuncDirty = false;
    insideBounds = true;
    colorPremultiplied = false;
    blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    enableWrap = true;
    boldEnabled = false;
    // Stays negative until finishBMFontChange stores the file's own size or the size asked for.
    bmFontSize = -1.0f;
    bmFontScale = 1.0f;
    overflow = LabelOverflow::NONE;
    requestedFontSize = 0.0f;

    if (underlineNode) {
        removeChild(underlineNode, true);
        underlineNode = nullptr;
    }
    underlineEnabled = false;
    strikethroughEnabled = false;
    setRotationSkewX(0.0f);
}

void Label::releaseSystemFontSprites()
{
    if (textSprite)
        textSprite->release();
    if (shadowSprite)
        shadowSprite->release();
    textSprite = nullptr;
    shadowSprite = nullptr;
}

void Label::releaseFontAtlas()
{
    // The reused letter lives and dies with the atlas; setFontAtlas makes a new one when it finds
    // none.
    if (reusedLetter) {
        reusedLetter->release();
        reusedLetter = nullptr;
    }
    if (!fontAtlas)
        return;
    FontAtlasCache::releaseAtlas(fontAtlas);
    fontAtlas = nullptr;
}

void Label::dropBatches()
{
    for (SpriteBatchNode* batch : batchNodes)
        batch->release();
    batchNodes.clear();
    // The reused letter outlives the batches here, so its pointer to the first of them is cleared.
    if (reusedLetter)
        reusedLetter->setBatchNode(nullptr);
}

bool Label::setFreeTypeConfig(const FreeTypeConfig& config)
{
    // Remembers the size the caller wants. Shrinking changes freeTypeConfig.fontSize alone, so
    // restoreFontSize and rescaleWithRequestedFontSize can find their way back to this value.
    requestedFontSize = config.fontSize;
    return setTTFConfigInternal(config);
}

bool Label::setTTFConfigInternal(const FreeTypeConfig& config)
{
    const bool changed = config.fontSize != freeTypeConfig.fontSize || config.outlineSize != freeTypeConfig.outlineSize
        || config.distanceFieldEnabled != freeTypeConfig.distanceFieldEnabled;
    freeTypeConfig = config;
    return applyTTFConfig(changed);
}

bool Label::applyTTFConfig(bool changed)
{
    FontAtlas* atlas = FontAtlasCache::atlasForFreeType(freeTypeConfig);
    if (!atlas) {
        reset();
        return false;
    }
    labelType = LabelType::TTF;
    // Distance-field atlases are shared by all font sizes, so a new size usually finds the atlas
    // already in use and setFontAtlas returns false without marking anything. The glyph scale
    // still depends on fontSize, so the layout is marked stale here.
    if (!setFontAtlas(atlas, freeTypeConfig.distanceFieldEnabled, true) && changed
        && freeTypeConfig.distanceFieldEnabled)
        contentDirty = true;
    // An outline takes the place of a glow. Without an outline, a glow chosen earlier stays,
    // together with its shader.
    if (freeTypeConfig.outlineSize > 0) {
        useA8Shader = false;
        currentEffect = LabelEffect::OUTLINE;
        updateShaderProgram();
    } else if (currentEffect != LabelEffect::GLOW) {
        currentEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
    applyStyleFlags();
    return true;
}

bool Label::setBMFontFilePath(std::string_view fntPath, float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::atlasForBMFont(fntPath);
    if (!atlas) {
        reset();
        return false;
    }
    // The whole image is used, so an earlier rectangle or frame is forgotten; otherwise
    // setBMFontSizeInternal would reload that part of it.
    bmFontRect = Rect();
    bmFontRotated = false;
    bmSubTextureKey.clear();
    return finishBMFontChange(atlas, fntPath, fontSize);
}

bool Label::setBMFontFilePathAndRect(std::string_view fntPath, const Rect& imageRect, bool imageRotated,
    float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::atlasForBMFontRect(fntPath, imageRect, imageRotated);
    if (!atlas) {
        reset();
        return false;
    }
    bmFontRect = imageRect;
    bmFontRotated = imageRotated;
    return finishBMFontChange(atlas, fntPath, fontSize);
}

bool Label::setBMFontFilePathAndFrame(std::string_view fntPath, std::string_view frameName, float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::atlasForBMFontFrame(fntPath, frameName);
    if (!atlas) {
        reset();
        return false;
    }
    bmSubTextureKey = std::string(frameName);
    return finishBMFontChange(atlas, fntPath, fontSize);
}

bool Label::setCharMapFile(std::string_view plistPath)
{
    return finishCharMapChange(FontAtlasCache::atlasForCharMapPlist(plistPath));
}

bool Label::setCharMapTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight, int32_t firstChar)
{
    return finishCharMapChange(FontAtlasCache::atlasForCharMapTexture(texture, itemWidth, itemHeight, firstChar));
}

bool Label::setCharMap(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight, int32_t firstChar)
{
    return finishCharMapChange(FontAtlasCache::atlasForCharMapFile(imagePath, itemWidth, itemHeight, firstChar));
}

bool Label::finishCharMapChange(FontAtlas* atlas)
{
    if (!atlas) {
        reset();
        return false;
    }
    labelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setBMFontFilePathWithOffset(std::string_view fntPath, const Vec2& imageOffset, float)
{
    // The rectangle's origin carries the offset and its size stays zero. The last argument is not
    // used: the label takes the font file's own size.
    return setBMFontFilePathAndRect(fntPath, Rect(imageOffset.x, imageOffset.y, 0.0f, 0.0f), false, 0.0f);
}

bool Label::finishBMFontChange(FontAtlas* atlas, std::string_view fntPath, float fontSize)
{
    const auto* font = dynamic_cast<const FontFNT*>(atlas->getFont());
    // With no size asked for, the file's size is turned from pixels into points: 32 at a content
    // scale of 2 gives 16. updateBMFontScale then computes 2 * 16 / 32 = 1, so the glyphs keep
    // their drawn size.
    if (std::fabs(fontSize) < FLT_EPSILON && font)
        bmFontSize = float(font->getOriginalFontSize()) / contentScaleFactor();
    if (fontSize > 0.0f)
        bmFontSize = fontSize;
    bmFontPath = std::string(fntPath);
    // Set before setFontAtlas, which reads the type to decide whether to reset the effect and
    // shader.
    labelType = LabelType::BMFONT;
    setFontAtlas(atlas, false, false);
    return true;
}

// Only records the change. The present atlas stays until prepareContent sees systemFontDirty and
// drops it, after which updateContent makes the sprite.
void Label::setSystemFontName(std::string_view fontName)
{
    if (fontName == systemFont)
        return;
    systemFont = std::string(fontName);
    labelType = LabelType::STRING_TEXTURE;
    systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize)
{
    if (fontSize == systemFontSize)
        return;
    systemFontSize = fontSize;
    requestedFontSize = fontSize;
    labelType = LabelType::STRING_TEXTURE;
    systemFontDirty = true;
}

// Swaps the atlas and returns true, or returns false with nothing but systemFontDirty touched when
// the atlas is the one in use. Callers that change more than the atlas must therefore mark the
// content themselves in that case.
bool Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8)
{
    if (atlas)
        systemFontDirty = false;
    if (atlas == fontAtlas)
        return false;
    // The cache only lends the atlas. This reference is the label's own and goes back through
    // releaseFontAtlas.
    if (atlas)
        atlas->retain();
    if (fontAtlas) {
        dropBatches();
        releaseFontAtlas();
    }
    fontAtlas = atlas;
    if (!reusedLetter) {
        reusedLetter = Sprite::create();
        reusedLetter->setColorPremultiplied(colorPremultiplied);
        reusedLetter->retain();
        reusedLetter->setAnchorPoint({0.0f, 1.0f});
    }
    if (fontAtlas) {
        lineHeight = fontAtlas->getLineHeight();
        contentDirty = true;
        systemFontDirty = false;
    }
    useDistanceField = distanceFieldEnabled;
    useA8Shader = useA8;
    // TTF labels choose their effect and shader in applyTTFConfig once this returns.
    if (labelType != LabelType::TTF) {
        currentEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
    return true;
}

void Label::updateBMFontScale()
{
    // Scale from glyphs as stored in the atlas to glyphs as shown. A bitmap font of original size
    // 32, shown at 24 with a content scale of 2, gets 2 * 24 / 32 = 1.5.
    const float c = contentScaleFactor();
    bmFontScale = 1.0f;
    if (labelType == LabelType::BMFONT && fontAtlas) {
        const auto* font = dynamic_cast<const FontFNT*>(fontAtlas->getFont());
        // A .fnt that gives no size of its own keeps its glyphs as drawn.
        if (font && font->getOriginalFontSize() > 0)
            bmFontScale = c * bmFontSize / float(font->getOriginalFontSize());
    } else if (labelType == LabelType::TTF && useDistanceField && freeTypeConfig.faceSize > 0) {
        // The content scale cancels out: a fontSize of 48 on a faceSize of 32 gives 1.5 at any
        // factor.
        bmFontScale = c * freeTypeConfig.fontSize / (float(freeTypeConfig.faceSize) * c);
    }
}

float Label::getRenderingFontSize() const
{
    switch (labelType) {
    case LabelType::BMFONT:
        return bmFontSize;
    case LabelType::TTF:
        return freeTypeConfig.fontSize;
    case LabelType::STRING_TEXTURE:
        return systemFontSize;
    case LabelType::CHARMAP:
        return getLineHeight();
    }
    return 0.0f;
}

// Changes the size in use during shrinking and growing back. TTF and bitmap labels keep
// requestedFontSize as it was. The closing prepareContent fetches the kernings again, since the
// atlas may have been exchanged.
void Label::scaleFontSize(float fontSize)
{
    switch (labelType) {
    case LabelType::TTF: {
        const bool changed = fontSize != freeTypeConfig.fontSize;
        freeTypeConfig.fontSize = fontSize;
        applyTTFConfig(changed);
        break;
    }
    case LabelType::BMFONT:
        // finishBMFontChange reads 0 as the file's own size, which would make the text larger
        // instead of tiny, so a small size is stored directly and nothing is reloaded.
        if (std::fabs(fontSize) < FLT_EPSILON) {
            bmFontSize = 0.1f;
            return;
        }
        setBMFontSizeInternal(fontSize);
        break;
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(fontSize);
        break;
    case LabelType::CHARMAP:
        break;
    }
    prepareContent();
}

void Label::restoreFontSize()
{
    switch (labelType) {
    case LabelType::TTF: {
        const bool changed = requestedFontSize != freeTypeConfig.fontSize;
        freeTypeConfig.fontSize = requestedFontSize;
        applyTTFConfig(changed);
        break;
    }
    case LabelType::BMFONT:
        setBMFontSizeInternal(requestedFontSize);
        break;
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(requestedFontSize);
        break;
    case LabelType::CHARMAP:
        break;
    }
}

void Label::rescaleWithRequestedFontSize()
{
    // Grows text back only when it is at least one whole unit below the wanted size: from 13 to
    // 20, but not from 19.5 to 20. A requested size of 0, meaning none was recorded, does nothing.
    if (requestedFontSize - getRenderingFontSize() >= 1.0f)
        scaleFontSize(requestedFontSize);
}

void Label::setBMFontSizeInternal(float fontSize)
{
    if (labelType != LabelType::BMFONT)
        return;
    // Copies, because the setters below take views, and they assign to these same members or clear
    // them through reset when the atlas is missing.
    const std::string path = bmFontPath;
    if (!bmSubTextureKey.empty()) {
        const std::string frame = bmSubTextureKey;
        setBMFontFilePathAndFrame(path, frame, fontSize);
    } else {
        setBMFontFilePathAndRect(path, bmFontRect, bmFontRotated, fontSize);
    }
    // The atlas is often the same one at another size, in which case setFontAtlas leaves the
    // content unmarked.
    contentDirty = true;
}

void Label::takeKernings()
{
    horizontalKernings.reset(fontAtlas->getFont()->getHorizontalKernings(utf32Text, kerningCount));
    // Without an array the count must be 0, or it would still describe an earlier text.
    if (!horizontalKernings)
        kerningCount = 0;
}

void Label::prepareContent()
{
    // The label has moved to a system font. Batches and their draw commands go before the atlas
    // whose pages they use; with fontAtlas then null, updateContent takes the sprite path.
    if (systemFontDirty) {
        if (fontAtlas) {
            dropBatches();
            clearBatchCommands();
            releaseFontAtlas();
        }
        systemFontDirty = false;
    }
    releaseSystemFontSprites();
    if (!fontAtlas)
        return;
    takeKernings();
}

// Does the delayed work for whichever kind of label this is now. prepareContent runs first because
// it may drop the atlas, and the atlas decides the branch below.
void Label::updateContent()
{
    prepareContent();
    if (!fontAtlas) {
        const FontDefinition definition = getFontDefinition();
        createSpriteForSystemFont(definition);
        if (shadowEnabled)
            createShadowSpriteForSystemFont(definition);
    } else if (!utf32Text.empty()) {
        releaseTextPlace();
        updateAtlasContent();
    } else {
        // No letter of an earlier text may stay drawn or handed out.
        lengthOfString = 0;
        numberOfLines = 0;
        updateQuads();
        updateLabelLetters();
        setContentSize(Size());
    }
    drawUnderlines();
    // Cleared last, since a change of font size during shrinking sets the flag again through
    // setFontAtlas and would otherwise cause another full update.
    contentDirty = false;
}

// Lays the text out at the current size and, if layoutText reports that it does not fit, searches
// for a smaller size. The letter definitions are prepared before each layout because a new size
// may bring a different atlas.
void Label::updateAtlasContent()
{
    fontAtlas->prepareLetterDefinitions(utf32Text);
    const float fontSize = getRenderingFontSize();
    if (!layoutText(fontSize)) {
        // Whole sizes from 1 up to below the current one: the largest that fits wins.
        int32_t high = std::isfinite(fontSize) && fontSize < float(INT32_MAX) ? int32_t(fontSize - 1.0f) : 0;
        // Say the size is 20 and 13 is the largest that fits. The search runs from 1 to 19 and
        // tries 10 (fits), 15 (no), 12 (fits), 13 (fits) and 14 (no), ending with best at 13. A
        // size that is not finite or too large for the integer range skips the search and ends at
        // 1.
        int32_t low = 1;
        int32_t best = 1;
        float tried = fontSize;
        while (low <= high && fontAtlas) {
            const int32_t middle = low + (high - low) / 2;
            tried = float(middle);
            scaleFontSize(tried);
            if (!fontAtlas)
                break;
            fontAtlas->prepareLetterDefinitions(utf32Text);
            if (layoutText(tried)) {
                best = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        // The last size tried may have been too large, like 14 in that example, so the label is
        // set and laid out again at the best one. If nothing fitted, that is size 1.
        if (fontAtlas && tried != float(best)) {
            scaleFontSize(float(best));
            if (fontAtlas) {
                fontAtlas->prepareLetterDefinitions(utf32Text);
                layoutText(float(best));
            }
        }
    }
    // A font that could not be had at a smaller size left the label reset.
    if (fontAtlas)
        updateBatchesAndQuads();
}

void Label::updateBatchesAndQuads()
{
    const auto& pages = fontAtlas->getTextures();
    // Batches made earlier are kept and only new pages get one. The index in batchNodes must equal
    // the page number, as letters find their batch by textureID, so the loop stops at the first
    // page without a texture instead of skipping it.
    for (int32_t page = int32_t(batchNodes.size()); page < int32_t(pages.size()); ++page) {
        Texture2D* texture = fontAtlas->getTexture(page);
        SpriteBatchNode* batch = texture ? SpriteBatchNode::createWithTexture(texture, 29) : nullptr;
        if (!batch)
            break;
        colorPremultiplied = texture->hasPremultipliedAlpha();
        blendFunc = batch->getBlendFunc();
        batch->setAnchorPoint({0.0f, 1.0f});
        batch->setPosition(Vec2());
        batch->retain();
        batchNodes.push_back(batch);
    }
    if (batchNodes.empty())
        return;
    // With a single page every letter lands in the same batch, so the text length tells how much
    // room to make. With several pages the split is not known here.
    if (pages.size() == 1)
        batchNodes[0]->reserveCapacity(utf32Text.size());
    reusedLetter->setBatchNode(batchNodes[0]);
    computeAlignmentOffset();
    updateQuads();
    updateLabelLetters();
    // Comes last, because it colours the quads that are in the batches at that moment.
    updateColor();
}

// Returns the sprite for one character, made on first request and kept in letters so that later
// calls give the same one. It brings a stale layout up to date first. Null comes back for
// system-font labels, for an index out of range and for characters that have no glyph or no quad.
LabelLetter* Label::getLetter(int32_t letterIndex)
{
    if (systemFontDirty || labelType == LabelType::STRING_TEXTURE)
        return nullptr;
    if (contentDirty)
        updateContent();
    if (textSprite || letterIndex < 0 || letterIndex >= lengthOfString || size_t(letterIndex) >= lettersInfo.size())
        return nullptr;
    const LetterInfo& info = lettersInfo[size_t(letterIndex)];
    if (!info.valid || info.atlasIndex < 0)
        return nullptr;
    if (auto found = letters.find(letterIndex); found != letters.end() && found->second)
        return found->second;

    FontLetterDefinition definition;
    fontAtlas->getLetterDefinitionForChar(info.utf32Char, definition);
    const Rect rect(definition.U, definition.V, definition.width, definition.height);
    LabelLetter* letter = nullptr;
    // Font files may give rectangles that are not numbers: such a glyph gets a letter without texture.
    if (!(rect.size.width > 0.0f && rect.size.height > 0.0f)) {
        letter = LabelLetter::create();
    } else {
        updateBMFontScale();
        letter = LabelLetter::createWithTextureRectRotated(fontAtlas->getTexture(definition.textureID), rect,
            definition.rotated);
    }
    if (!letter || size_t(definition.textureID) >= batchNodes.size())
        return nullptr;
    // Points the letter at the quad its character already has in the batch of its page.
    letter->setTextureAtlas(batchNodes[size_t(definition.textureID)]->getTextureAtlas());
    letter->setAtlasIndex(info.atlasIndex);
    placeLetter(letter, info, rect);
    addChild(letter);
    letters[letterIndex] = letter;
    return letter;
}

// Centred on its glyph box, as laid out.
void Label::placeLetter(LabelLetter* letter, const LetterInfo& info, const Rect& rect)
{
    const float lineOffset = size_t(info.lineIndex) < linesOffsetX.size() ? linesOffsetX[size_t(info.lineIndex)] : 0;
    // For a 20 by 30 glyph at scale 0.5, with positionX 100, a line offset of 10, positionY 0 and
    // letterOffsetY 40, the centre is x = 5 + 100 + 10 = 115 and y = 0 - 7.5 + 40 = 32.5.
    letter->setPositionXY(bmFontScale * rect.size.width / 2.0f + info.positionX + lineOffset,
        info.positionY - bmFontScale * rect.size.height / 2.0f + letterOffsetY);
    letter->setOpacity(getOpacity());
    const bool scaled = labelType == LabelType::TTF || labelType == LabelType::BMFONT;
    letter->setScale(scaled ? bmFontScale : 1.0f);
}

// Brings letters handed out earlier in line with a new layout. An index past the end of the text
// loses its letter; the others are given the glyph, quad and place of the character now at their
// index.
void Label::updateLabelLetters()
{
    for (auto it = letters.begin(); it != letters.end();) {
        const int32_t index = it->first;
        LabelLetter* letter = it->second;
        if (index >= lengthOfString || size_t(index) >= lettersInfo.size()) {
            // The entry is erased first and the base class removes the child, because
            // Label::removeChild would search and change the map during this loop.
            it = letters.erase(it);
            Node::removeChild(letter, true);
            continue;
        }
        const LetterInfo& info = lettersInfo[size_t(index)];
        FontLetterDefinition definition;
        const bool known = info.valid && fontAtlas && fontAtlas->getLetterDefinitionForChar(info.utf32Char, definition)
            && size_t(definition.textureID) < batchNodes.size();
        // No glyph for this character: the letter stays a child but is detached from the batches,
        // ready to be attached again when a later text has a glyph at its index.
        if (!known) {
            letter->setTextureAtlas(nullptr);
        } else {
            const Rect rect(definition.U, definition.V, definition.width, definition.height);
            letter->setTexture(fontAtlas->getTexture(definition.textureID));
            // The test is negated so that a width or height that is not a number, which fails
            // every comparison, also counts as empty.
            if (!(rect.size.width > 0.0f && rect.size.height > 0.0f)) {
                letter->setTextureAtlas(nullptr);
            } else {
                letter->setTextureRectWithSize(rect, definition.rotated, rect.size);
                letter->setTextureAtlas(batchNodes[size_t(definition.textureID)]->getTextureAtlas());
                letter->setAtlasIndex(info.atlasIndex);
            }
            placeLetter(letter, info, rect);
        }
        ++it;
    }
}

void Label::updateColor()
{
    if (batchNodes.empty())
        return;
    const Color3B& rgb = getEffectiveColor();
    const uint8_t opacity = getEffectiveOpacity();
    Color4B color(rgb, opacity);
    // Premultiplied textures need the colour multiplied by the opacity too: a red of 200 at
    // opacity 128 becomes 200 * 128 / 255 = 100.
    if (colorPremultiplied) {
        color.r = uint8_t(color.r * opacity / 255);
        color.g = uint8_t(color.g * opacity / 255);
        color.b = uint8_t(color.b * opacity / 255);
    }
    for (SpriteBatchNode* batch : batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        TexturedQuad* quads = atlas->getQuads();
        for (size_t i = 0; i < atlas->getTotalQuads(); ++i) {
            quads[i].bl.color = color;
            quads[i].br.color = color;
            quads[i].tl.color = color;
            quads[i].tr.color = color;
        }
    }
    // Hidden letters stay transparent whatever the label's colour.
    for (auto& [index, letter] : letters)
        letter->updateColor();
}

void Label::setString(std::string_view text)
{
    // The stored text is well-formed, so the same bytes would decode to it again.
    if (text == utf8Text)
        return;
    decodeReplacingMalformed(text, decodedText);
    encodeUtf8(decodedText, encodedText);
    // Different bytes can still give the stored text, for instance when a malformed byte stands
    // where the stored text already has U+FFFD. The layout is then left alone.
    if (encodedText == utf8Text)
        return;
    // Swapping hands the old storage to the scratch strings, so the next call can reuse it.
    utf8Text.swap(encodedText);
    utf32Text.swap(decodedText);
    contentDirty = true;
}

int32_t Label::getStringLength()
{
    // The length follows the new text at once, while lettersInfo still describes the last layout.
    // Code that indexes lettersInfo must therefore check its size as well.
    lengthOfString = int32_t(utf32Text.size());
    return lengthOfString;
}

// Finds where a caret belongs for a point in the label: a result of i means before letter i, and
// the letter count means after the last. A sprite label or one without laid-out letters gives the
// string length.
int32_t Label::getCharacterBoundaryAt(const Vec2& point)
{
    // Called for its side effect: a pending layout is done before the letters are read.
    getContentSize();
    const auto count = int32_t(lettersInfo.size());
    if (textSprite || count == 0 || lineHeight <= 0.0f)
        return getStringLength();
    // Letters are placed from the top of the first line down.
    const float fromTop = letterOffsetY - point.y;
    const int32_t line = std::max(0, int32_t(std::floor(fromTop / (lineHeight * bmFontScale))));
    int32_t boundary = -1;
    for (int32_t i = 0; i < count; ++i) {
        const LetterInfo& info = lettersInfo[size_t(i)];
        if (info.lineIndex > line)
            break;
        boundary = i;
        if (info.lineIndex < line)
            continue;
        const float lineOffset = size_t(line) < linesOffsetX.size() ? linesOffsetX[size_t(line)] : 0.0f;
        const bool nextOnLine = i + 1 < count && lettersInfo[size_t(i) + 1].lineIndex == line;
        const float lineEnd = size_t(line) < linesWidth.size() ? linesWidth[size_t(line)] : info.positionX;
        // A letter reaches to the start of the next one on its line, or to the end of the line for
        // the last. The max keeps the right edge from falling left of the letter when the line
        // width is smaller.
        const float right = nextOnLine ? lettersInfo[size_t(i) + 1].positionX : std::max(lineEnd, info.positionX);
        // The middle of the letter divides the sides. For letters starting at 0, 10 and 20, x = 4
        // is left of 5 and gives 0, while x = 6 gives 1.
        if (point.x < lineOffset + (info.positionX + right) / 2.0f)
            return i;
    }
    // The point lies right of its line's last letter or below the text, so the caret goes after
    // the last letter seen. If none was seen, the initial -1 makes this 0.
    return boundary + 1;
}

float Label::getLineHeight() const
{
    return textSprite ? 0.0f : lineHeight * bmFontScale;
}

void Label::setTextColor(const Color4B& color)
{
    if (color != textColor
        && (labelType == LabelType::TTF || labelType == LabelType::BMFONT || labelType == LabelType::STRING_TEXTURE))
        contentDirty = true;
    textColor = color;
    textColorF = toColor4F(color);
    // These two kinds are tinted through the node colour, which updateColor writes into the quads.
    if (labelType == LabelType::BMFONT || labelType == LabelType::CHARMAP)
        setColor(Color3B(color.r, color.g, color.b));
}

void Label::setAlignment(TextHAlignment newHAlignment, TextVAlignment newVAlignment)
{
    if (newHAlignment == hAlignment && newVAlignment == vAlignment)
        return;
    hAlignment = newHAlignment;
    vAlignment = newVAlignment;
    contentDirty = true;
}

void Label::setMaxLineWidth(float width)
{
    // A width fixed by setDimensions wins, since that call also sets maxLineWidth.
    if (labelWidth != 0.0f || width == maxLineWidth)
        return;
    maxLineWidth = width;
    contentDirty = true;
}

void Label::setDimensions(float width, float height)
{
    // In this mode the height follows from the text, so a height given by the caller is dropped
    // before the comparison.
    if (overflow == LabelOverflow::RESIZE_HEIGHT)
        height = 0.0f;
    if (width == labelWidth && height == labelHeight)
        return;
    labelWidth = width;
    labelHeight = height;
    labelDimensions = Size(width, height);
    maxLineWidth = width;
    contentDirty = true;
    // Text shrunk for the old box starts again from the requested size, so that a larger box lets
    // it grow.
    if (overflow == LabelOverflow::SHRINK && requestedFontSize > 0.0f)
        restoreFontSize();
}

void Label::setEnableWrap(bool enable)
{
    // RESIZE_HEIGHT needs wrapping, which setOverflow switches on, so it cannot be changed in that
    // mode.
    if (enable == enableWrap || overflow == LabelOverflow::RESIZE_HEIGHT)
        return;
    enableWrap = enable;
    rescaleWithRequestedFontSize();
    contentDirty = true;
}

void Label::setOverflow(LabelOverflow newOverflow)
{
    if (newOverflow == overflow)
        return;
    // scaleFontSize does nothing for character maps, so shrinking could have no effect.
    if (newOverflow == LabelOverflow::SHRINK && labelType == LabelType::CHARMAP)
        return;
    if (newOverflow == LabelOverflow::RESIZE_HEIGHT) {
        // The member still holds the old mode here, so setDimensions would not drop the height by
        // itself and is given 0.
        setDimensions(labelDimensions.width, 0.0f);
        enableWrap = true;
        rescaleWithRequestedFontSize();
        contentDirty = true;
    }
    overflow = newOverflow;
    // Undoes what shrinking did under the former mode; the next layout starts from the requested
    // size.
    rescaleWithRequestedFontSize();
    contentDirty = true;
}

void Label::setLineSpacing(float spacing)
{
    if (spacing == lineSpacing)
        return;
    lineSpacing = spacing;
    contentDirty = true;
}

void Label::setAdditionalKerning(float kerning)
{
    if (labelType == LabelType::STRING_TEXTURE) {
        log(LogLevel::Warn, "{}Label::setAdditionalKerning not supported on LabelType::STRING_TEXTURE\n");
        return;
    }
    if (kerning == additionalKerning)
        return;
    additionalKerning = kerning;
    contentDirty = true;
}

void Label::setBlendFunc(const BlendFunc& blend)
{
    blendFunc = blend;
    blendFuncDirty = true;
    if (!textSprite)
        return;
    textSprite->setBlendFunc(blend);
    if (shadowSprite)
        shadowSprite->setBlendFunc(blend);
}

void Label::setColorPremultiplied(bool premultiplied)
{
    if (premultiplied == colorPremultiplied)
        return;
    colorPremultiplied = premultiplied;
    updateColor();
}

const Size& Label::getContentSize() const
{
    if (systemFontDirty || contentDirty) {
        auto* self = const_cast<Label*>(this);
        // Shrunk text first returns to the wanted size and is then fitted anew; otherwise a
        // shorter text would stay as small as the longer one before it.
        if (overflow == LabelOverflow::SHRINK && getRenderingFontSize() < requestedFontSize)
            self->rescaleWithRequestedFontSize();
        self->updateContent();
    }
    return Node::getContentSize();
}

Rect Label::getBoundingBox() const
{
    getContentSize();
    return Node::getBoundingBox();
}

void Label::setGlobalZOrder(float z)
{
    Node::setGlobalZOrder(z);
    if (textSprite) {
        textSprite->setGlobalZOrder(z);
        if (shadowSprite)
            shadowSprite->setGlobalZOrder(z);
    }
    if (underlineNode)
        underlineNode->setGlobalZOrder(z);
}

void Label::setCameraVisibilityBits(uint16_t bits, bool applyToChildren)
{
    Node::setCameraVisibilityBits(bits, applyToChildren);
    if (textSprite)
        textSprite->setCameraVisibilityBits(bits, applyToChildren);
    if (shadowSprite)
        shadowSprite->setCameraVisibilityBits(bits, applyToChildren);
}

void Label::updateEffectiveColor(const Color3B& parentColor)
{
    Node::updateEffectiveColor(parentColor);
    if (textSprite)
        textSprite->updateEffectiveColor(getEffectiveColor());
    if (shadowSprite)
        shadowSprite->updateEffectiveColor(getEffectiveColor());
    for (auto& [index, letter] : letters)
        letter->updateEffectiveColor(getEffectiveColor());
    // updateContent redraws the lines through drawUnderlines, so marking the content is what
    // brings them to the new colour.
    if (underlineNode)
        contentDirty = true;
}

void Label::updateEffectiveOpacity(uint8_t parentOpacity)
{
    Node::updateEffectiveOpacity(parentOpacity);
    if (textSprite) {
        textSprite->updateEffectiveOpacity(getEffectiveOpacity());
        if (shadowSprite)
            shadowSprite->updateEffectiveOpacity(getEffectiveOpacity());
    }
    for (auto& [index, letter] : letters)
        letter->updateEffectiveOpacity(getEffectiveOpacity());
    if (underlineNode) {
        underlineNode->setOpacity(getEffectiveOpacity());
        contentDirty = true;
    }
}

void Label::removeChild(Node* child, bool cleanup)
{
    Node::removeChild(child, cleanup);
    // A letter removed from outside must leave the map too, or getLetter would hand out a stale
    // pointer. The child may already be destroyed here, so its address is compared and nothing is
    // read through it.
    for (auto it = letters.begin(); it != letters.end(); ++it) {
        if (it->second == child) {
            letters.erase(it);
            break;
        }
    }
    if (child == underlineNode)
        underlineNode = nullptr;
}

void Label::removeAllChildrenWithCleanup(bool cleanup)
{
    Node::removeAllChildrenWithCleanup(cleanup);
    letters.clear();
    underlineNode = nullptr;
}

bool Label::ownsAtlasEvent(const EventCustom* event) const
{
    // The event carries the atlas as user data; the address alone tells whether this label is
    // concerned.
    return fontAtlas && labelType == LabelType::TTF && event->getUserData() == fontAtlas;
}

void Label::onPurgeFontAtlas(EventCustom* event)
{
    if (!ownsAtlasEvent(event))
        return;
    // Letters stay children, since callers may hold them, but let go of the page textures and
    // batch atlases before the batches are released.
    for (auto& [index, letter] : letters) {
        letter->setTexture(nullptr);
        letter->setTextureAtlas(nullptr);
    }
    dropBatches();
    clearBatchCommands();
    // The address stays, only to recognise the reset that follows; the reference goes back now.
    FontAtlasCache::releaseAtlas(fontAtlas);
    purgedAtlas = true;
}

void Label::onResetFontAtlas(EventCustom* event)
{
    if (!purgedAtlas || event->getUserData() != fontAtlas)
        return;
    purgedAtlas = false;
    // The reference was given back at the purge. Clearing the pointer keeps setFontAtlas from
    // releasing it a second time, or from taking a new atlas at the same address for the old one.
    fontAtlas = nullptr;
    const float keptLineHeight = lineHeight;
    setFreeTypeConfig(freeTypeConfig);
    // setFontAtlas has overwritten the line height with the atlas's own, so the value from before
    // the reset is put back. A label that failed to get its font has been reset and is left out.
    if (labelType != LabelType::STRING_TEXTURE && lineHeight != keptLineHeight) {
        lineHeight = keptLineHeight;
        contentDirty = true;
    }
    // The indexes are copied because getLetter may run a layout that erases entries from letters.
    // That layout also ties the surviving letters to the new batches.
    std::vector<int32_t> handedOut;
    for (auto& [index, letter] : letters)
        handedOut.push_back(index);
    for (int32_t index : handedOut)
        getLetter(index);
}

}
