/*
 * Keeps one font's letter definitions by character and its textures by page, holding a reference
 * on the font for its whole life and on each page texture until that page is replaced or the atlas
 * is destroyed.
 */
#include "ui/FontAtlas.h"

#include "base/Director.h"
#include "renderer/Texture2D.h"
#include "ui/Font.h"

namespace ax {

FontAtlas::FontAtlas(Font* font) : font(font), scale(Director::getInstance()->getContentScaleFactor())
{
    font->retain();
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
    return outDefinition.validDefinition;
}

void FontAtlas::addTexture(Texture2D* texture, int32_t page)
{
    // Retained before the old texture is released, so giving a page the texture it already has
    // cannot destroy it in between.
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

}
