/*
 * Draws text as a coverage bitmap through the shared BitmapDC, colours it into an RGBA buffer, and
 * works out the screen's pixel density. The device context carries state between calls: the font
 * is selected first, then the text rendered, and only then are the bitmap and its size read. The
 * out parameters are written only when pixels are returned.
 */
#include "ui/fonts/SystemFont.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "platform/ScreenMetrics.h"
#include "ui/fonts/BitmapDC.h"
#include "ui/fonts/FontDefinition.h"

namespace ax {

namespace {

constexpr int32_t kFallbackDPI = 96;

// Float sizes to whole pixels without overflowing: anything beyond a bitmap's largest side is refused later.
int32_t toPixels(float value)
{
    // Written as a negation so that NaN gives 0 too. The cap below comes before the cast because
    // casting a float outside the range of int32_t is undefined.
    if (!(value > 0.0f))
        return 0;
    if (value > float(BitmapDC::kMaxBitmapSide * 2))
        return BitmapDC::kMaxBitmapSide * 2;
    return int32_t(value);
}

}

Data getTextureDataForText(std::string_view text, const FontDefinition& definition, uint32_t align,
                           int32_t& outWidth, int32_t& outHeight, bool& outPremultiplied)
{
    BitmapDC* dc = BitmapDC::getInstance();
    const int32_t fontSize = toPixels(definition.fontSize);
    if (!dc->selectFont(definition.fontName, fontSize, false))
        logWarn("{}Can't found font({}), use system default\n", definition.fontName);
    TextExtent size{toPixels(definition.dimensions.width), toPixels(definition.dimensions.height)};
    if (dc->renderText(text, size, align, definition.fontName, fontSize, definition.enableWrap,
                       definition.overflow) == 0)
        return {};

    const int32_t width = dc->getBitmapWidth();
    const int32_t height = dc->getBitmapHeight();
    const size_t pixelCount = size_t(width) * size_t(height);
    auto* pixels = static_cast<uint8_t*>(std::malloc(pixelCount * 4));
    if (!pixels)
        return {};
    const uint8_t* coverage = dc->getBitmap();
    const Color3B& fill = definition.fontFillColor;
    // One pixel per coverage value, red, green, blue and alpha in memory order, copied whole.
    std::array<uint32_t, 256> pixelOf{};
    for (size_t value = 0; value < pixelOf.size(); ++value) {
        // Font alpha 128 at coverage 128 gives 128 * 128 / 255 = 64. The colour itself is not
        // scaled, hence the result is reported as not premultiplied.
        const uint8_t bytes[4] = {fill.r, fill.g, fill.b, uint8_t(uint32_t(definition.fontAlpha) * value / 255)};
        std::memcpy(&pixelOf[value], bytes, sizeof bytes);
    }
    for (size_t i = 0; i < pixelCount; ++i)
        std::memcpy(pixels + i * 4, &pixelOf[coverage[i]], 4);
    Data data;
    data.adoptBuffer(pixels, int64_t(pixelCount * 4));
    outWidth = width;
    outHeight = height;
    outPremultiplied = false;
    return data;
}

int32_t dpiFromScreenWidth(int32_t pixels, int32_t millimetres)
{
    if (millimetres <= 0 || pixels <= 0)
        return kFallbackDPI;
    // 25.4 millimetres to the inch.
    return int32_t(int64_t(pixels) * 254 / millimetres / 10);
}

int32_t getScreenDPI()
{
    static const int32_t dpi = [] {
        int32_t pixels = 0;
        int32_t millimetres = 0;
        if (!getPrimaryScreenWidth(pixels, millimetres))
            return kFallbackDPI;
        return dpiFromScreenWidth(pixels, millimetres);
    }();
    return dpi;
}

}
