#pragma once

#include <cstdint>
#include <vector>

#include "2d/BlendProtocol.h"
#include "base/Node.h"
#include "base/TexturedVertex.h"
#include "renderer/commands/CustomCommand.h"

namespace ax {

// Accumulates points, lines, polylines, polygons and circles in three vertex lists (triangles,
// points, lines) and draws each non-empty list with one custom command per frame. Shapes stay until
// clear(). A list is uploaded only in a frame after it changed. Main thread only.
class DrawNode : public Node, public BlendProtocol {
public:
    enum class EndType : int32_t { Square = 0, Round = 1, Butt = 2 };

    static DrawNode* create();

    ~DrawNode() override;

    bool init() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    void setColorPremultiplied(bool premultiplied) override { colorPremultiplied = premultiplied; }
    bool isColorPremultiplied() const override { return colorPremultiplied; }
    void setBlendFunc(const BlendFunc& blend) override { blendFunc = blend; }
    const BlendFunc& getBlendFunc() const override { return blendFunc; }

    void drawPoint(const Vec2& position, float size, const Color4F& color);
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float thickness = 1.0f,
                  EndType startCap = EndType::Round, EndType endCap = EndType::Round);
    void drawPoly(const Vec2* points, uint32_t count, bool closed, const Color4F& color, float thickness = 1.0f);
    // The angle is in radians; a negative radius is drawn mirrored.
    void drawCircle(const Vec2& center, float radius, float angle, uint32_t segments, bool lineToCenter,
                    const Color4F& color, float thickness = 1.0f);
    void drawSolidCircle(const Vec2& center, float radius, float angle, uint32_t segments, const Color4F& color);
    // A thickness of 0 draws no border.
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& fillColor,
                       float thickness = 0.0f, const Color4F& borderColor = Color4F(0, 0, 0, 0));
    void clear();

    const std::vector<TexturedVertex2D>& getTriangles() const { return triangles; }
    const std::vector<TexturedVertex2D>& getPoints() const { return points; }
    const std::vector<TexturedVertex2D>& getLines() const { return lines; }
    CustomCommand& getTrianglesCommand() { return trianglesCommand; }
    CustomCommand& getPointsCommand() { return pointsCommand; }
    CustomCommand& getLinesCommand() { return linesCommand; }

protected:
    DrawNode();

private:
    static constexpr uint8_t kTrianglesDirty = 1;
    static constexpr uint8_t kPointsDirty = 2;
    static constexpr uint8_t kLinesDirty = 4;

    void setupPrograms();
    void updateBuffer(CustomCommand& command, const std::vector<TexturedVertex2D>& list);
    void updateBlendState(CustomCommand& command);
    void updateUniforms(const Mat4& transform, CustomCommand& command);
    void submit(Renderer* renderer, const Mat4& transform, CustomCommand& command);

    // The geometry of the shapes.
    TexturedVertex2D* grow(std::vector<TexturedVertex2D>& list, size_t count, uint8_t dirtyBit);
    void appendThinLine(const Vec2& from, const Vec2& to, const Color4F& color);
    void appendLine(const Vec2& from, const Vec2& to, const Color4F& color, float thickness, EndType startCap,
                    EndType endCap);
    // Six triangles (four with a Butt cap) of a segment with half-width halfWidth.
    TexturedVertex2D* appendSegment(TexturedVertex2D* out, const Vec2& a, const Vec2& b, float halfWidth,
                                    const Color4B& color, EndType startCap, EndType endCap) const;
    // Fills outlineBuffer; the copy lives until the next shape.
    const std::vector<Vec2>& copyPoints(const Vec2* source, uint32_t count, bool closed);
    void drawPolyline(const Vec2* source, uint32_t count, bool closed, const Color4F& color, float thickness);
    void drawPolygon(const Vec2* source, uint32_t count, const Color4F& fillColor, const Color4F& borderColor,
                     bool closed, float thickness);
    TexturedVertex2D* appendThinBorder(TexturedVertex2D* out, const std::vector<Vec2>& outline,
                                       const Color4B& color);
    void appendCircle(const Vec2& center, float radius, float angle, uint32_t segments, bool lineToCenter,
                      const Color4F& borderColor, const Color4F& fillColor, bool filled, float thickness);

    uint8_t dirty = 0;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    CustomCommand trianglesCommand;
    CustomCommand pointsCommand;
    CustomCommand linesCommand;
    std::vector<TexturedVertex2D> triangles;
    std::vector<TexturedVertex2D> points;
    std::vector<TexturedVertex2D> lines;
    // Scratch space of the shapes, kept so that redrawing them every frame allocates nothing.
    std::vector<Vec2> outlineBuffer;
    std::vector<Vec2> circleBuffer;
    std::vector<Vec2> offsetBuffer;
    std::vector<Vec2> normalBuffer;
    float scaleFactor;
    bool colorPremultiplied = false;
};

}
