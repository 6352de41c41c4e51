/*
 * Packs the glyphs of a font into texture pages and records for each character where its picture
 * lies and how far it advances. For FreeType fonts, prepareLetterDefinitions renders the
 * characters not seen before, places them left to right in rows of one page buffer in memory, and
 * uploads the rows it touched. The pen position, row height and page buffer carry over between
 * calls, so later texts continue where the last one stopped. Other fonts have their definitions
 * and textures supplied through addLetterDefinition and addTexture. Purging starts the pages over
 * and notifies listeners through two events.
 */
#include "ui/fonts/FontAtlas.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/Log.h"
#include "renderer/Texture2D.h"
#include "ui/fonts/Font.h"
#include "ui/fonts/FontFreeType.h"

namespace ax {

FontAtlas::FontAtlas(Font* font) : font(font), scale(Director::getInstance()->getContentScaleFactor())
{
    font->retain();
    trueTypeFont = dynamic_cast<FontFreeType*>(font);
    // Everything below sets up rendering on demand, which other fonts don't use.
    if (!trueTypeFont)
        return;
    lineHeight = float(font->getMaxGlyphHeight());
    fontAscender = trueTypeFont->getAscender();
    letterEdge = 2;
    pageBufferSize = kPageWidth * kPageHeight;
    pixelFormat = backend::PixelFormat::R8;
    if (trueTypeFont->getOutlineSize() > 0.0f) {
        // An outline adds its width above and below the letter. Such pages hold two bytes per
        // pixel, so pixelShift turns a pixel offset into a byte offset.
        lineHeight += 2.0f * trueTypeFont->getOutlineSize();
        pageBufferSize *= 2;
        pixelFormat = backend::PixelFormat::RG8;
        pixelShift = 1;
    }
    if (trueTypeFont->isDistanceFieldEnabled())
        letterMargin = int32_t(float(letterMargin) + 2.0f * float(FontFreeType::kDistanceFieldSpread) * scale);
}

FontAtlas::~FontAtlas()
{
    for (auto& [page, texture] : textures)
        texture->release();
    font->release();
}

void FontAtlas::addLetterDefinition(char32_t character, const FontLetterDefinition& definition)
{
    letterDefinitions[character] = definition;
}

bool FontAtlas::getLetterDefinitionForChar(char32_t character, FontLetterDefinition& outDefinition) const
{
    const auto found = letterDefinitions.find(character);
    if (found == letterDefinitions.end())
        return false;
    outDefinition = found->second;
    // False can also mean that the character was prepared but has nothing to show or advance;
    // outDefinition is filled in that case and left alone for an unknown character.
    return outDefinition.validDefinition;
}

void FontAtlas::addTexture(Texture2D* texture, int32_t page)
{
    // Retaining before the release below keeps the texture alive when the page is given the same
    // one again.
    texture->retain();
    auto [slot, inserted] = textures.try_emplace(page, texture);
    if (!inserted) {
        slot->second->release();
        slot->second = texture;
    }
}

Texture2D* FontAtlas::getTexture(int32_t page) const
{
    const auto found = textures.find(page);
    return found == textures.end() ? nullptr : found->second;
}

std::string_view FontAtlas::getFontName() const
{
    if (!trueTypeFont)
        return {};
    std::string_view name = trueTypeFont->getFontName();
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

void FontAtlas::ensurePageBuffer()
{
    if (pageBuffer)
        return;
    pageBuffer = std::make_unique<uint8_t[]>(size_t(pageBufferSize));
    // addPageTexture increments first, so the first page gets number 0.
    currentPage = -1;
    newPage();
}

void FontAtlas::newPage()
{
    // The buffer holds just one page, so rows not yet uploaded have to go to the current texture
    // before this wipes them.
    std::memset(pageBuffer.get(), 0, size_t(pageBufferSize));
    addPageTexture();
}

void FontAtlas::addPageTexture()
{
    auto* texture = new Texture2D();
    texture->initWithData(pageBuffer.get(), pageBufferSize, pixelFormat, pixelFormat, kPageWidth, kPageHeight, false);
    texture->setLinearFiltering();
    ++currentPage;
    // The map takes over the reference the texture was created with, so there is no retain here as
    // there is in addTexture.
    auto [slot, inserted] = textures.try_emplace(currentPage, texture);
    if (!inserted) {
        slot->second->release();
        slot->second = texture;
    }
    penY = 0.0f;
}

void FontAtlas::updateTextureContent(int32_t startRow)
{
    // The line's box may reach past the page's last row (its margin is not drawn into); the band may not.
    const int32_t rows = std::min(kPageHeight - startRow, int32_t(penY) + currentLineHeight - startRow);
    Texture2D* texture = getTexture(currentPage);
    if (rows <= 0 || !texture)
        return;
    const size_t offset = (size_t(startRow) * size_t(kPageWidth)) << pixelShift;
    texture->updateWithSubData(pageBuffer.get() + offset, 0, startRow, kPageWidth, rows);
}

// Returns true when at least one character was new, even if none of them produced a picture.
bool FontAtlas::prepareLetterDefinitions(std::u32string_view text)
{
    if (!trueTypeFont)
        return false;
    ensurePageBuffer();
    // The set drops duplicates within the text, so each new character is rendered once, in code
    // point order.
    std::set<char32_t> fresh;
    for (char32_t c : text)
        if (!letterDefinitions.count(c))
            fresh.insert(c);
    if (fresh.empty())
        return false;

    // Rows above the current line were uploaded by earlier calls; the band starts here and moves
    // to 0 whenever a new page begins.
    int32_t startRow = int32_t(penY);
    const int32_t halfMargin = letterMargin / 2;
    const int32_t halfEdge = letterEdge / 2;
    for (char32_t character : fresh) {
        int32_t bitmapWidth = 0;
        int32_t bitmapHeight = 0;
        float rect[4] = {0, 0, 0, 0};
        int32_t xAdvance = 0;
        uint8_t* bitmap = trueTypeFont->renderGlyphForChar(character, bitmapWidth, bitmapHeight, rect, xAdvance);
        FontLetterDefinition definition;
        const int32_t boxWidth = letterMargin + bitmapWidth + letterEdge;
        const int32_t boxHeight = letterMargin + bitmapHeight + letterEdge;
        if (bitmapWidth >= 1 && bitmapHeight >= 1 && (boxWidth > kPageWidth || boxHeight > kPageHeight)) {
            logWarn("{}[FontAtlas] glyph U+{:04X} of {} is larger than a page\n", uint32_t(character), getFontName());
            if (bitmap && pixelShift)
                delete[] bitmap;
            // Recording the character even though it cannot be placed keeps later texts from
            // rendering it again.
            letterDefinitions[character] = definition;
            continue;
        }
        if (bitmap && bitmapWidth >= 1 && bitmapHeight >= 1) {
            const float boxW = float(letterMargin) + rect[2] + float(letterEdge);
            const float boxH = float(letterMargin) + rect[3] + float(letterEdge);
            // The recorded box is larger than the glyph by margin and edge, so its origin moves
            // back by half of each: rect[0] = 3 with a margin of 6 and an edge of 2 gives 3 - 3 -
            // 1 = -1.
            definition.offsetX = rect[0] - float(halfMargin) - float(halfEdge);
            definition.offsetY = float(fontAscender) + rect[1] - float(halfMargin) - float(halfEdge);
            if (penX + float(boxWidth) > float(kPageWidth)) {
                penY += float(currentLineHeight);
                currentLineHeight = 0;
                penX = 0.0f;
                if (penY + lineHeight + float(letterMargin + letterEdge) >= float(kPageHeight)) {
                    // The finished page is uploaded before newPage clears the shared buffer;
                    // otherwise the letters placed since startRow would be lost.
                    updateTextureContent(startRow);
                    newPage();
                    startRow = 0;
                }
            }
            // A glyph taller than the line height could run past the page's last row.
            if (int32_t(penY) + halfEdge + bitmapHeight > kPageHeight) {
                updateTextureContent(startRow);
                newPage();
                startRow = 0;
            }
            // The tallest box so far sets how far penY moves at the next row break and how many
            // rows are uploaded.
            currentLineHeight = std::max(currentLineHeight, letterEdge + letterMargin + bitmapHeight);
            trueTypeFont->copyGlyphToPage(pageBuffer.get(), int32_t(penX) + halfEdge, int32_t(penY) + halfEdge, bitmap,
                bitmapWidth, bitmapHeight, kPageWidth);
            // Positions are stored divided by the content scale: penX 100 at scale 2 is stored as
            // 50.
            definition.U = penX / scale;
            definition.V = penY / scale;
            definition.width = boxW / scale;
            definition.height = boxH / scale;
            definition.textureID = currentPage;
            definition.validDefinition = true;
            definition.xAdvance = xAdvance;
            penX += float(boxWidth + 1);
        } else {
            if (bitmap && pixelShift)
                delete[] bitmap;
            definition.xAdvance = xAdvance;
            // A space has no picture but does have an advance, so it counts as valid and still
            // moves the text on.
            definition.validDefinition = xAdvance != 0;
            penX += 1.0f;
        }
        letterDefinitions[character] = definition;
    }
    updateTextureContent(startRow);
    return true;
}

void FontAtlas::purgeTexturesAtlas()
{
    if (!trueTypeFont)
        return;
    for (auto& [page, texture] : textures)
        texture->release();
    textures.clear();
    currentLineHeight = 0;
    penX = penY = 0.0f;
    // Definitions refer to positions on the released pages, so they go too, and each character is
    // rendered again when next asked for.
    letterDefinitions.clear();
    if (!pageBuffer)
        pageBuffer = std::make_unique<uint8_t[]>(size_t(pageBufferSize));
    // The atlas is a usable, blank page 0 again before the events go out, so a listener can
    // prepare letters right away.
    currentPage = -1;
    newPage();
    // The first event may let the last label release this atlas: only its address is used after it.
    void* self = this;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->dispatchCustomEvent("__ax_PURGE_FONTATLAS", self);
    dispatcher->dispatchCustomEvent("__ax_RESET_FONTATLAS", self);
}

}
