#pragma once

#include <cstdint>
#include <string>

#include "base/Color.h"
#include "base/math/Size.h"
#include "ui/TextAlignment.h"

namespace ax {

// How a label wants its text drawn with an installed system font (Texture2D::initWithString).
struct FontDefinition {
    // A family name resolved through fontconfig ("Arial", "Helvetica", "DejaVu Sans"); empty for the default.
    std::string fontName;
    // Points; the texture is drawn at this size times the content scale factor, in whole pixels.
    float fontSize = 0.0f;
    TextHAlignment alignment = TextHAlignment::CENTER;
    TextVAlignment vertAlignment = TextVAlignment::TOP;
    // Zero in a direction means: as large as the text.
    Size dimensions;
    Color3B fontFillColor = Color3B::WHITE;
    uint8_t fontAlpha = 255;
    bool shadowEnabled = false;
    bool strokeEnabled = false;
    float strokeSize = 0.0f;
    Color3B strokeColor = Color3B::BLACK;
    uint8_t strokeAlpha = 255;
    bool enableWrap = true;
    // 2 shrinks the font until the text fits the dimensions.
    int32_t overflow = 0;
};

}
