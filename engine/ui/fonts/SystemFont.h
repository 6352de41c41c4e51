#pragma once

#include <cstdint>
#include <string_view>

#include "base/Data.h"

namespace ax {

struct FontDefinition;

// Draws UTF-8 text with an installed system font into width x height RGBA8 pixels, rows from the top:
// red, green and blue are the fill colour, alpha the glyph coverage times the font alpha. The
// definition's font size and dimensions are in pixels. The alignment code holds the horizontal
// alignment in its low 4 bits (1 left, 2 right, 3 centre) and the vertical one in the next 4 (1 top,
// 2 bottom, 3 centre). Empty when nothing could be drawn.
Data getTextureDataForText(std::string_view text, const FontDefinition& definition, uint32_t align,
                           int32_t& outWidth, int32_t& outHeight, bool& outPremultiplied);

// The screen's dots per inch, asked once; 96 when the screen does not say its size.
int32_t getScreenDPI();
// Pixels per inch from a width in pixels and in millimetres; 96 without a width in millimetres.
int32_t dpiFromScreenWidth(int32_t pixels, int32_t millimetres);

}
