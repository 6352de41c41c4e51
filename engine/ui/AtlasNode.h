#pragma once

#include <cstdint>

#include "2d/TextureProtocol.h"
#include "base/Node.h"
#include "renderer/commands/QuadCommand.h"
#include "renderer/backend/Types.h"

namespace ax {

class TextureAtlas;

// A node that draws quads cut from a grid of equal cells of one texture, in one quad command.
// Subclasses fill the quads in updateAtlasQuads.
class AtlasNode : public Node, public TextureProtocol {
public:
    ~AtlasNode() override;

    // False when there is no texture, a cell size is not positive or the quads cannot be allocated.
    bool initWithTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight, int32_t capacity);
    virtual void updateAtlasQuads() {}

    // Cell sizes count in texture pixels rather than points.
    void setSizesInPixels(bool inPixels);
    bool isSizesInPixels() const { return ignoreContentScaleFactor; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // The node's colours stay as given; a premultiplied subclass multiplies the displayed opacity into
    // its vertex colours in updateColor.
    void setColorPremultiplied(bool premultiplied) override;
    bool isColorPremultiplied() const override { return opacityModifyRGB; }
    bool setProgramState(backend::ProgramState* state, bool handOver) override;

    void setBlendFunc(const BlendFunc& newBlendFunc) override { blendFunc = newBlendFunc; }
    const BlendFunc& getBlendFunc() const override { return blendFunc; }
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;

    TextureAtlas* getTextureAtlas() const { return textureAtlas; }
    int64_t getQuadsToDraw() const { return quadsToDraw; }
    int32_t getItemsPerRow() const { return itemsPerRow; }
    int32_t getItemsPerColumn() const { return itemsPerColumn; }

protected:
    AtlasNode() = default;

    void setQuadsToDraw(int64_t count) { quadsToDraw = count; }
    int32_t getItemWidth() const { return itemWidth; }
    int32_t getItemHeight() const { return itemHeight; }

private:
    void calculateMaxItems();
    void updateBlendFunc();

    int32_t itemsPerRow = 0;
    int32_t itemsPerColumn = 0;
    int32_t itemWidth = 0;
    int32_t itemHeight = 0;
    TextureAtlas* textureAtlas = nullptr;
    bool opacityModifyRGB = false;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    int64_t quadsToDraw = 0;
    bool ignoreContentScaleFactor = false;
    QuadCommand quadCommand;
    backend::UniformLocation mvpMatrixLocation;
};

}
