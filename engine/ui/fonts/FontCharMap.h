#pragma once

#include <cstdint>
#include <string_view>

#include "ui/fonts/Font.h"

namespace ax {

class Texture2D;

// A font cut from an image grid of equal cells, one character per cell in code order from the first
// code. Cells have no metrics of their own and no kerning.
class FontCharMap : public Font {
public:
    // Null when an item size is not positive.
    static FontCharMap* createWithTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight, int32_t firstCode);
    // Null when the image does not load or an item size is not positive.
    static FontCharMap* createWithFile(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight,
                                       int32_t firstCode);
    // A property list naming the image ("textureFilename", beside the list) and the grid ("itemWidth",
    // "itemHeight", "firstChar").
    static FontCharMap* createWithPlist(std::string_view plistPath);

    ~FontCharMap() override;

    FontAtlas* createFontAtlas() override;
    int32_t* getHorizontalKernings(std::u32string_view text, int32_t& outNumLetters) const override;

    Texture2D* getTexture() const { return texture; }

private:
    FontCharMap(Texture2D* texture, int32_t itemWidth, int32_t itemHeight, int32_t firstCode);

    Texture2D* texture;
    int32_t firstCode;
    int32_t itemWidth;
    int32_t itemHeight;
};

}
