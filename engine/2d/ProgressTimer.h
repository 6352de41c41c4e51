#pragma once

#include <cstdint>
#include <vector>

#include "base/Node.h"
#include "base/TexturedVertex.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/backend/Types.h"

namespace ax {

class Sprite;

// Shows a radial sweep of a sprite's image: from twelve o'clock clockwise around the midpoint, the
// percentage of the image is visible. The sprite is not drawn itself; its quad gives positions,
// texture coordinates and colour to a triangle fan drawn with one custom command. Main thread only.
class ProgressTimer : public Node {
public:
    // Null for a null sprite.
    static ProgressTimer* create(Sprite* sprite);

    ~ProgressTimer() override;

    void setAnchorPoint(const Vec2& anchor) override { Node::setAnchorPoint(anchor); }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    uint8_t getOpacity() const override;
    uint8_t getEffectiveOpacity() const override;
    void setOpacity(uint8_t value) override;
    void updateEffectiveOpacity(uint8_t parentOpacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& value) override;

    // Clamped to [0, 100]; a value that is not a number gives 100.
    void setPercentage(float value);
    float getPercentage() const { return percentage; }
    const Vec2& getMidpoint() const { return midpoint; }
    Sprite* getSprite() const { return sprite; }

    const std::vector<TexturedVertex2D>& getVertices() const { return vertices; }
    const std::vector<uint16_t>& getIndices() const { return indices; }
    CustomCommand& getFanCommand() { return fanCommand; }

protected:
    ProgressTimer() = default;

    void updateColor() override;

private:
    backend::ProgramState* initProgramState(CustomCommand& command);
    void updateRadial();
    Vec2 vertexFromAlphaPoint(const Vec2& alpha) const;
    Tex2F textureCoordFromAlphaPoint(Vec2 alpha) const;
    TexturedVertex2D fanVertex(const Vec2& alpha) const;

    Vec2 midpoint;
    float percentage = 0.0f;
    Sprite* sprite = nullptr;
    std::vector<TexturedVertex2D> vertices;
    std::vector<uint16_t> indices;
    CustomCommand fanCommand;
    backend::UniformLocation mvpMatrixLocation;
    backend::UniformLocation textureLocation;
};

}
