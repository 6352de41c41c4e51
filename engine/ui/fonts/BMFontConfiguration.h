#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Object.h"
#include "base/math/Rect.h"

namespace ax {

// One glyph of a bitmap-font description.
struct BMGlyphDef {
    uint32_t charID = 0;
    Rect rect;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

// A parsed bitmap-font description (".fnt", text or binary form), cached by path for the process.
// Only page 0 is used: glyphs of other pages are dropped with a warning.
class BMFontConfiguration : public Object {
public:
    using CharacterSet = std::set<uint32_t>;

    // A new autoreleased configuration read from the file, or null.
    static BMFontConfiguration* create(std::string_view path);
    // The cached configuration of the path, read on first use; the cache keeps the reference.
    static BMFontConfiguration* loadCached(std::string_view path);
    static void purgeCache();

    static uint64_t kerningKey(uint32_t first, uint32_t second) { return (uint64_t(first) << 32) | second; }

    ~BMFontConfiguration() override;

    const CharacterSet* getCharacterSet() const { return characterSet.get(); }
    const std::unordered_map<uint32_t, BMGlyphDef>& getFontDefDictionary() const { return fontDefDictionary; }
    const std::unordered_map<uint64_t, int32_t>& getKerningDictionary() const { return kerningDictionary; }
    int32_t getCommonHeight() const { return commonHeight; }
    const std::string& getAtlasName() const { return atlasName; }
    int32_t getFontSize() const { return fontSize; }

protected:
    BMFontConfiguration() = default;

    virtual std::unique_ptr<CharacterSet> parseFile(std::string_view path);
    virtual std::unique_ptr<CharacterSet> parseBinaryData(const uint8_t* data, size_t length, std::string_view path);

private:
    std::unique_ptr<CharacterSet> parseText(std::string_view text, std::string_view path);
    void parseTextLine(const char* line, std::string_view path, CharacterSet& set);
    void parseInfoLine(const char* line);
    void parseCommonLine(const char* line);
    void parsePageLine(const char* line, std::string_view path);
    void parseCharLine(const char* line, std::string_view path, CharacterSet& set);
    void parseKerningLine(const char* line);
    void addGlyph(const BMGlyphDef& glyph, CharacterSet& set);
    void setPage(std::string_view name, std::string_view path);
    void warnAboutExtraPages(std::string_view path) const;

    std::unordered_map<uint32_t, BMGlyphDef> fontDefDictionary;
    int32_t commonHeight = 0;
    std::string atlasName;
    std::unordered_map<uint64_t, int32_t> kerningDictionary;
    std::unique_ptr<CharacterSet> characterSet;
    int32_t fontSize = 0;
    // Pages other than page 0 named by the description, and glyphs dropped because they lie on them.
    uint32_t extraPages = 0;
    uint32_t droppedGlyphs = 0;
};

}
