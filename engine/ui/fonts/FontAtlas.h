#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <string_view>
#include <unordered_map>

#include "base/Object.h"
#include "renderer/PixelFormat.h"

namespace ax {

class Font;
class FontFreeType;
class Texture2D;

struct FontLetterDefinition {
    float U = 0.0f;
    float V = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int32_t textureID = 0;
    bool validDefinition = false;
    int32_t xAdvance = 0;
    bool rotated = false;
};

// The letter definitions and page textures of one font, shared by every label in that font.
class FontAtlas : public Object {
public:
    explicit FontAtlas(Font* font);
    ~FontAtlas() override;

    void addLetterDefinition(char32_t character, const FontLetterDefinition& definition);
    // Copies the definition out and returns its valid flag; false, with the out value untouched, when missing.
    bool getLetterDefinitionForChar(char32_t character, FontLetterDefinition& outDefinition) const;
    void addTexture(Texture2D* texture, int32_t page);
    Texture2D* getTexture(int32_t page) const;
    // Pages in page-number order, as labels batch them.
    const std::map<int32_t, Texture2D*>& getTextures() const { return textures; }

    // Renders the characters of a TrueType font that have no letter yet; true when new glyphs were made.
    bool prepareLetterDefinitions(std::u32string_view text);
    // Drops every page and letter of a TrueType atlas and tells the labels to rebuild theirs.
    void purgeTexturesAtlas();
    // The TrueType font's file name without its folders; empty for other fonts.
    std::string_view getFontName() const;
    int32_t getCurrentPage() const { return currentPage; }
    // The CPU copy of the current page (null before a TrueType atlas makes its first page).
    const uint8_t* getPageBuffer() const { return pageBuffer.get(); }
    backend::PixelFormat getPagePixelFormat() const { return pixelFormat; }

    static constexpr int32_t kPageWidth = 512;
    static constexpr int32_t kPageHeight = 512;

    void setLineHeight(float height) { lineHeight = height; }
    float getLineHeight() const { return lineHeight; }
    const Font* getFont() const { return font; }

protected:
    virtual void newPage();

private:
    void addPageTexture();
    void updateTextureContent(int32_t startRow);
    void ensurePageBuffer();

    std::map<int32_t, Texture2D*> textures;
    std::unordered_map<char32_t, FontLetterDefinition> letterDefinitions;
    Font* font;
    float scale;
    float lineHeight = 0.0f;
    FontFreeType* trueTypeFont = nullptr;
    int32_t currentPage = -1;
    backend::PixelFormat pixelFormat = backend::PixelFormat::NONE;
    int32_t pixelShift = 0;
    std::unique_ptr<uint8_t[]> pageBuffer;
    int32_t pageBufferSize = 0;
    float penX = 0.0f;
    float penY = 0.0f;
    int32_t letterMargin = 0;
    int32_t letterEdge = 0;
    int32_t fontAscender = 0;
    int32_t currentLineHeight = 0;
};

}
