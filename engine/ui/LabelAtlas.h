#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/AtlasNode.h"
#include "ui/LabelProtocol.h"

namespace ax {

// One line of text drawn straight from a character-map grid, one byte per cell counted from the first
// code (no UTF-8 decoding). The statistics display is made of these.
class LabelAtlas : public AtlasNode, public LabelProtocol {
public:
    // Null when the texture is missing or an item size is not positive.
    static LabelAtlas* create(std::string_view text, Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                              int32_t firstCode);

    std::string getDescription() const override;
    void setString(std::string_view text) override;
    std::string_view getString() const override { return text; }
    void updateAtlasQuads() override;

protected:
    LabelAtlas() = default;
    void updateColor() override;

private:
    bool initWithString(std::string_view text, Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                        int32_t firstCode);
    Color4B quadColor() const;

    std::string text;
    int32_t firstCode = 0;
};

}
