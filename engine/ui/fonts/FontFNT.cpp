/*
 * Builds a font from a cached bitmap-font description and an area of a texture, and turns its
 * glyph table into atlas letters. createWithFrame takes the area from a sprite frame and passes it
 * to createWithRect, which converts pixels to points. The font retains the description, because
 * both the kerning lookup and createFontAtlas read from it later. An atlas has a single page, the
 * image named by the description.
 */
#include "ui/fonts/FontFNT.h"

#include <cmath>
#include <limits>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "renderer/TextureCache.h"
#include "ui/fonts/BMFontConfiguration.h"
#include "ui/fonts/FontAtlas.h"

namespace ax {

FontFNT* FontFNT::createWithRect(std::string_view path, const Rect& imageRectInPixels, bool imageRotated)
{
    BMFontConfiguration* configuration = BMFontConfiguration::loadCached(path);
    if (!configuration)
        return nullptr;
    const float factor = Director::getInstance()->getContentScaleFactor();
    const Rect points(imageRectInPixels.origin.x / factor, imageRectInPixels.origin.y / factor,
        imageRectInPixels.size.width / factor, imageRectInPixels.size.height / factor);
    auto* font = new FontFNT(configuration, points, imageRotated);
    font->autorelease();
    return font;
}

FontFNT* FontFNT::createWithFrame(std::string_view path, std::string_view frameName)
{
    // A missing description returns before the frame is looked up; createWithRect then asks the
    // cache for it again.
    if (!BMFontConfiguration::loadCached(path))
        return nullptr;
    const SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(frameName);
    if (!frame)
        return nullptr;
    return createWithRect(path, frame->getRectInPixels(), frame->isRotated());
}

FontFNT::FontFNT(BMFontConfiguration* configuration, const Rect& imageRect, bool imageRotated)
    : configuration(configuration), imageRect(imageRect), imageRotated(imageRotated),
      fontSize(float(configuration->getFontSize()))
{
    configuration->retain();
}

FontFNT::~FontFNT()
{
    configuration->release();
}

int32_t FontFNT::getOriginalFontSize() const
{
    return configuration->getFontSize();
}

// Entry i is the kerning between characters i - 1 and i, zero for a pair not in the table. The
// array is not kept here, so the caller must free it with delete[].
int32_t* FontFNT::getHorizontalKernings(std::u32string_view text, int32_t& outNumLetters) const
{
    outNumLetters = int32_t(text.size());
    if (text.empty())
        return nullptr;
    auto* kernings = new int32_t[text.size()];
    kernings[0] = 0;
    const auto& table = configuration->getKerningDictionary();
    for (size_t i = 1; i < text.size(); ++i) {
        const auto found = table.find(BMFontConfiguration::kerningKey(uint32_t(text[i - 1]), uint32_t(text[i])));
        kernings[i] = found == table.end() ? 0 : found->second;
    }
    return kernings;
}

FontAtlas* FontFNT::createFontAtlas()
{
    const auto& glyphs = configuration->getFontDefDictionary();
    // Checked before the atlas is allocated, so there is nothing to release on this path.
    if (glyphs.empty() || configuration->getCharacterSet()->empty() || configuration->getCommonHeight() == 0)
        return nullptr;
    auto* atlas = new FontAtlas(this);
    const float originalSize = float(configuration->getFontSize());
    // Equal sizes take exactly 1, which also keeps a size of zero from dividing 0 by 0.
    const float factor = std::fabs(fontSize - originalSize) < std::numeric_limits<float>::epsilon()
        ? 1.0f
        : fontSize / originalSize;
    atlas->setLineHeight(float(configuration->getCommonHeight()) * factor);

    const float contentScale = Director::getInstance()->getContentScaleFactor();
    for (const auto& [code, glyph] : glyphs) {
        const Rect r(glyph.rect.origin.x / contentScale, glyph.rect.origin.y / contentScale,
            glyph.rect.size.width / contentScale, glyph.rect.size.height / contentScale);
        FontLetterDefinition definition;
        // In a rotated image the glyph's y axis runs backwards along U and its x axis along V.
        // With the image at (100, 50) and height 64, an 8x12 glyph at (10, 20) gets U = 100 + 64 -
        // 20 - 12 = 132 and V = 50 + 10 = 60. Width and height stay as in the upright glyph.
        if (imageRotated) {
            definition.U = imageRect.origin.x + imageRect.size.height - r.origin.y - r.size.height;
            definition.V = imageRect.origin.y + r.origin.x;
        } else {
            definition.U = imageRect.origin.x + r.origin.x;
            definition.V = imageRect.origin.y + r.origin.y;
        }
        definition.width = r.size.width;
        definition.height = r.size.height;
        // Offsets and advance are taken as the description gives them, without dividing by the
        // content scale.
        definition.offsetX = glyph.xOffset;
        definition.offsetY = glyph.yOffset;
        definition.xAdvance = glyph.xAdvance;
        definition.textureID = 0;
        definition.validDefinition = true;
        definition.rotated = imageRotated;
        atlas->addLetterDefinition(char32_t(code), definition);
    }

    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(configuration->getAtlasName());
    // The atlas still has just its creation reference here, so this release frees it along with
    // its letters.
    if (!texture) {
        atlas->release();
        return nullptr;
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

}
