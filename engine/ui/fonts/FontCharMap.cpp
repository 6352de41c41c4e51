/*
 * Turns an image grid into a font and then into an atlas with one letter per whole cell. The three
 * create functions funnel into createWithTexture, which checks the grid before the constructor
 * retains the texture; a property list is first resolved to an image path and numbers, and an
 * image path to a texture. createFontAtlas can therefore divide by the item size and loop over the
 * cells without checking again.
 */
#include "ui/fonts/FontCharMap.h"

#include <cmath>
#include <string>

#include "base/Director.h"
#include "base/Log.h"
#include "base/Value.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "ui/fonts/FontAtlas.h"

namespace ax {

namespace {

Texture2D* loadTexture(std::string_view path)
{
    return Director::getInstance()->getTextureCache()->addImage(path);
}

// Keeps the part before the last slash and puts the slash back: "res/fonts/digits.plist" gives
// "res/fonts/".
std::string folderOf(const std::string& fullPath)
{
    const size_t slash = fullPath.rfind('/');
    return (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";
}

}

FontCharMap* FontCharMap::createWithTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                                            int32_t firstCode)
{
    // Also catches an image that createWithFile could not load.
    if (!texture)
        return nullptr;
    // A cell of no size would divide the grid by zero.
    if (itemWidth <= 0 || itemHeight <= 0) {
        logWarn("{}[FontCharMap] Item size {}x{} is not positive\n", itemWidth, itemHeight);
        return nullptr;
    }
    // Every cell becomes a letter of the atlas: a tiny cell on a large image would make millions.
    const Size& pixels = texture->getContentSizeInPixels();
    // Counts whole cells, as createFontAtlas does: a 100x50 image with 16x16 items has 6 * 3 = 18.
    // Multiplying as double keeps a huge count from overflowing before it is compared.
    const double cells = std::floor(double(pixels.width) / itemWidth) * std::floor(double(pixels.height) / itemHeight);
    if (cells > double(kMaxCells)) {
        logWarn("{}[FontCharMap] Item size {}x{} cuts the {}x{} image into more than {} cells\n", itemWidth, itemHeight,
                pixels.width, pixels.height, kMaxCells);
        return nullptr;
    }
    auto* font = new FontCharMap(texture, itemWidth, itemHeight, firstCode);
    font->autorelease();
    return font;
}

FontCharMap* FontCharMap::createWithFile(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight,
                                         int32_t firstCode)
{
    return createWithTexture(loadTexture(imagePath), itemWidth, itemHeight, firstCode);
}

FontCharMap* FontCharMap::createWithPlist(std::string_view plistPath)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plistPath);
    const ValueMap dict = files->getValueMapFromFile(fullPath);
    // A missing key gives a default Value instead of dereferencing the end iterator.
    const auto read = [&dict](const char* key) {
        const auto found = dict.find(key);
        return found == dict.end() ? Value() : found->second;
    };
    const std::string texturePath = folderOf(fullPath) + read("textureFilename").asString();
    return createWithFile(texturePath, read("itemWidth").asInt(), read("itemHeight").asInt(),
                          read("firstChar").asInt());
}

FontCharMap::FontCharMap(Texture2D* texture, int32_t itemWidth, int32_t itemHeight, int32_t firstCode)
    : texture(texture), firstCode(firstCode), itemWidth(itemWidth), itemHeight(itemHeight)
{
    // Held so that a font made but not yet turned into an atlas survives a texture-cache purge.
    texture->retain();
}

FontCharMap::~FontCharMap()
{
    texture->release();
}

int32_t* FontCharMap::getHorizontalKernings(std::u32string_view, int32_t& outNumLetters) const
{
    outNumLetters = 0;
    return nullptr;
}

// The new atlas goes to the caller together with the reference it was created with.
FontAtlas* FontCharMap::createFontAtlas()
{
    auto* atlas = new FontAtlas(this);
    atlas->setLineHeight(float(itemHeight));

    const Size& pixels = texture->getContentSizeInPixels();
    // The conversion cuts off the fraction, so partial cells at the right and bottom edges get no
    // letter.
    const int32_t columns = int32_t(pixels.width / float(itemWidth));
    const int32_t rows = int32_t(pixels.height / float(itemHeight));
    const float contentScale = Director::getInstance()->getContentScaleFactor();

    FontLetterDefinition definition;
    definition.width = float(itemWidth) / contentScale;
    definition.height = float(itemHeight) / contentScale;
    definition.validDefinition = true;
    // The advance stays in pixels while the sizes and positions are divided by the content scale:
    // an item 32 wide at a factor of 2 has width 16 and advance 32.
    definition.xAdvance = itemWidth;
    // Codes count on unsigned: a first code near the top of the range wraps instead of overflowing.
    char32_t code = char32_t(firstCode);
    // Codes run along a row before moving down: with first code 48 and 10 columns, row 1, column 2
    // is code 60.
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column) {
            definition.U = float(column * itemWidth) / contentScale;
            definition.V = float(row * itemHeight) / contentScale;
            atlas->addLetterDefinition(code++, definition);
        }
    // Page 0 matches the textureID that the definitions keep by default.
    atlas->addTexture(texture, 0);
    return atlas;
}

}
