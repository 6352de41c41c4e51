#pragma once

#include "2d/sprites/Sprite.h"

namespace ax {

class Texture2D;

// One letter of a label as a node: it never draws itself, it edits its quad in the label's page atlas,
// so moving, tinting or hiding it changes only that letter.
class LabelLetter : public Sprite {
public:
    // Null when the texture rectangle cannot be taken; a null texture gives a letter without a glyph.
    static LabelLetter* createWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated);
    static LabelLetter* create();

    // Hiding makes the quad transparent instead of removing it.
    void setVisible(bool visible) override;
    bool isVisible() const override { return letterVisible; }
    void updateTransform() override;
    // Writes the colour into its quad; transparent while hidden.
    void updateColor() override;

protected:
    LabelLetter() = default;

private:
    bool letterVisible = true;
};

}
