#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>

#include "base/Object.h"

namespace ax {

class Font;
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

    void setLineHeight(float height) { lineHeight = height; }
    float getLineHeight() const { return lineHeight; }
    const Font* getFont() const { return font; }

private:
    std::map<int32_t, Texture2D*> textures;
    std::unordered_map<char32_t, FontLetterDefinition> letterDefinitions;
    Font* font;
    float scale;
    float lineHeight = 0.0f;
};

}
