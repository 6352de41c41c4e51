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
    // The most cells a grid may have: one per code of the basic multilingual plane.
    static constexpr int32_t kMaxCells = 65536;

    // Null when an item size is not positive or the grid has more than kMaxCells cells.
    static FontCharMap* createWithTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight, int32_t firstCode);
    // Null when the image does not load or the grid is refused as above.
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
