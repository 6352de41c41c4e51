/*
 * Builds and draws a triangle fan that covers the swept share of a sprite's quad. A new percentage
 * or a change of opacity leads to updateRadial(), which works in unit-square coordinates, finds
 * where the sweep ray leaves the square and maps the fan's points onto the quad. The vertices are
 * tinted in CPU memory by updateColor() and then copied into the command's buffers. draw() queues
 * nothing until updateRadial() has run once.
 */
#include "2d/ProgressTimer.h"

#include <limits>

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"
#include "renderer/backend/VertexLayout.h"

namespace ax {

namespace {

constexpr float kTwoPi = 6.2831855f;

// The corners of the unit square in sweep order (1, 1), (1, 0), (0, 0), (0, 1), from the bits of 0x4b.
Vec2 boundaryTexCoord(int index)
{
    // Each corner takes two bits, x in the higher one: index 1 reads bits 3 and 2, which are 1 and
    // 0, giving (1, 0). There are four entries, so callers keep the index below 4.
    constexpr uint32_t kBits = 0x4b;
    return {float((kBits >> (2 * index + 1)) & 1), float((kBits >> (2 * index)) & 1)};
}

}

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    if (!sprite)
        return nullptr;
    auto* timer = new ProgressTimer();
    timer->setAnchorPoint(Vec2(0.5f, 0.5f));
    timer->midpoint = Vec2(0.5f, 0.5f);
    // The timer holds its own reference until the destructor; the colour and opacity accessors
    // rely on it and use the sprite without a null check.
    sprite->retain();
    timer->sprite = sprite;
    timer->setContentSize(sprite->getContentSize());
    timer->setProgramState(timer->initProgramState(timer->fanCommand), true);
    timer->autorelease();
    return timer;
}

ProgressTimer::~ProgressTimer()
{
    if (sprite)
        sprite->release();
    // The program state is the node's; the command only points at it.
    fanCommand.getPipelineDescriptor().programState = nullptr;
}

backend::ProgramState* ProgressTimer::initProgramState(CustomCommand& command)
{
    using backend::Program;
    using backend::VertexFormat;
    Program* program = Program::getBuiltinProgram(backend::ProgramType::POSITION_TEXTURE_COLOR);
    if (!program) {
        logError("{}[ProgressTimer] the device gave no program; the timer is not drawn\n");
        return nullptr;
    }
    auto* state = new backend::ProgramState(program);
    backend::VertexLayout* layout = state->getMutableVertexLayout();
    // The offsets must match the order in which fanVertex() fills a vertex: position at 0, colour
    // bytes at 8, texture coordinate at 12. They are literals, so a change to the vertex struct
    // needs a change here too.
    layout->setAttrib("a_position", program->getBuiltinAttributeLocation(Program::POSITION), VertexFormat::FLOAT2, 0,
                      false);
    layout->setAttrib("a_texCoord", program->getBuiltinAttributeLocation(Program::TEXCOORD), VertexFormat::FLOAT2,
                      12, false);
    layout->setAttrib("a_color", program->getBuiltinAttributeLocation(Program::COLOR), VertexFormat::UBYTE4, 8,
                      true);
    layout->setStride(sizeof(TexturedVertex2D));
    command.getPipelineDescriptor().programState = state;
    command.setDrawType(CustomCommand::DrawType::ELEMENT);
    command.setPrimitiveType(backend::PrimitiveType::TRIANGLE);
    mvpMatrixLocation = state->getUniformLocation("u_MVPMatrix");
    textureLocation = state->getUniformLocation("u_tex0");
    return state;
}

void ProgressTimer::setPercentage(float value)
{
    // A new timer already stands at 0, so setting 0 on it stops here and builds no vertices.
    if (value == percentage)
        return;
    // The second test is negated because a comparison with NaN is false; it therefore lands on 100
    // instead of being stored.
    if (value < 0.0f)
        percentage = 0.0f;
    else if (!(value < 100.0f))
        percentage = 100.0f;
    else
        percentage = value;
    updateRadial();
}

uint8_t ProgressTimer::getOpacity() const
{
    return sprite->getOpacity();
}

uint8_t ProgressTimer::getEffectiveOpacity() const
{
    return sprite->getEffectiveOpacity();
}

const Color3B& ProgressTimer::getColor() const
{
    return sprite->getColor();
}

void ProgressTimer::setColor(const Color3B& value)
{
    sprite->setColor(value);
    updateColor();
}

void ProgressTimer::setOpacity(uint8_t value)
{
    sprite->setOpacity(value);
    // Sets the node's own and displayed opacity and refreshes them through updateEffectiveOpacity.
    Node::setOpacity(value);
}

void ProgressTimer::updateEffectiveOpacity(uint8_t parentOpacity)
{
    Node::updateEffectiveOpacity(parentOpacity);
    // The qualified call reads the node's own opacity. The override would return the sprite's,
    // which the next statement replaces with the product, so repeated passes would keep fading:
    // 200 under a parent of 128 gives 100, then 50.
    const auto displayed = uint8_t(uint32_t(Node::getOpacity()) * parentOpacity / 255);
    sprite->setOpacity(displayed);
    updateColor();
    updateRadial();
    if (!isOpacityInheritedByChildren())
        return;
    sprite->updateEffectiveOpacity(displayed);
    for (Node* child : getChildren())
        child->updateEffectiveOpacity(displayed);
}

void ProgressTimer::updateColor()
{
    if (!sprite || vertices.empty())
        return;
    // Colour channels fade along with alpha, and the casts drop the fraction: a channel of 200 at
    // opacity 128 gives 100.39, stored as 100.
    const Color4B c = sprite->getQuad().tl.color;
    const float o = float(sprite->getOpacity()) / 255.0f;
    const Color4B color(uint8_t(float(c.r) * o), uint8_t(float(c.g) * o), uint8_t(float(c.b) * o),
                        uint8_t(float(c.a) * o));
    for (TexturedVertex2D& vertex : vertices)
        vertex.color = color;
}

Vec2 ProgressTimer::vertexFromAlphaPoint(const Vec2& alpha) const
{
    const TexturedQuad& quad = sprite->getQuad();
    const Vec2 min(quad.bl.position.x, quad.bl.position.y);
    const Vec2 max(quad.tr.position.x, quad.tr.position.y);
    return {min.x * (1.0f - alpha.x) + max.x * alpha.x, min.y * (1.0f - alpha.y) + max.y * alpha.y};
}

Tex2F ProgressTimer::textureCoordFromAlphaPoint(Vec2 alpha) const
{
    const TexturedQuad& quad = sprite->getQuad();
    // In a rotated texture rect the quad's horizontal direction runs along v, so the two
    // coordinates trade places before blending.
    if (sprite->isTextureRectRotated())
        alpha = Vec2(alpha.y, alpha.x);
    const Tex2F& min = quad.bl.texCoord;
    const Tex2F& max = quad.tr.texCoord;
    return {min.u * (1.0f - alpha.x) + max.u * alpha.x, min.v * (1.0f - alpha.y) + max.v * alpha.y};
}

TexturedVertex2D ProgressTimer::fanVertex(const Vec2& alpha) const
{
    return {vertexFromAlphaPoint(alpha), Color4B(), textureCoordFromAlphaPoint(alpha)};
}

// index counts the corners the sweep has passed, 0 to 4, and alone fixes the fan's size. At 25
// percent the ray points to (1, 0.5) and meets the right edge, i = 1, at t = 1; the fan is
// midpoint, top-mid, corner (1, 1) and the hit, with 4 vertices and 6 indices.
void ProgressTimer::updateRadial()
{
    if (!sprite)
        return;
    const float alpha = percentage / 100.0f;
    const float angle = kTwoPi * (1.0f - alpha);
    const Vec2 topMid(midpoint.x, 1.0f);
    // Counter-clockwise, so the visible part sweeps clockwise from twelve o'clock.
    const Vec2 percentagePoint = topMid.rotateByAngle(midpoint, angle);

    int index = 0;
    Vec2 hit = topMid;
    // At 0 and at 100 the ray points at top-mid, where both halves of the top edge meet, so the
    // search could not tell empty from full. Zero keeps one triangle without area; 100 passes four
    // corners and closes at top-mid with 7 vertices.
    if (alpha == 1.0f) {
        index = 4;
    } else if (alpha != 0.0f) {
        float minT = std::numeric_limits<float>::max();
        for (int i = 0; i <= 4; ++i) {
            Vec2 edgeA = boundaryTexCoord(i % 4);
            Vec2 edgeB = boundaryTexCoord((i + 3) % 4);
            // The top edge is split at top-mid: its right half first, its left half last.
            if (i == 0)
                edgeB = edgeA * midpoint.x + edgeB * (1.0f - midpoint.x);
            else if (i == 4)
                edgeA = edgeA * midpoint.x + edgeB * (1.0f - midpoint.x);
            float s = 0.0f;
            float t = 0.0f;
            if (!Vec2::isLineIntersect(edgeA, edgeB, midpoint, percentagePoint, &s, &t))
                continue;
            // The smallest forward t settles the other sides, but both halves of the top edge lie
            // on one line and share the same t, so s has to choose. At 90 percent the right half
            // gives s of about 1.73 and is skipped, and the left half is taken.
            if ((i == 0 || i == 4) && !(s >= 0.0f && s <= 1.0f))
                continue;
            if (t >= 0.0f && t < minT) {
                minT = t;
                index = i;
            }
        }
        hit = midpoint + (percentagePoint - midpoint) * minT;
    }

    bool geometryChanged = false;
    const auto vertexCount = size_t(index + 3);
    if (vertices.size() != vertexCount) {
        vertices.assign(vertexCount, TexturedVertex2D{});
        fanCommand.createVertexBuffer(sizeof(TexturedVertex2D), vertexCount, backend::BufferUsage::DYNAMIC);
        geometryChanged = true;
    }
    const auto indexCount = size_t(3 * index + 3);
    if (indices.size() != indexCount) {
        indices.assign(indexCount, 0);
        fanCommand.createIndexBuffer(backend::IndexFormat::U_SHORT, indexCount, backend::BufferUsage::STATIC);
    }
    // Both counts depend only on index, so this flag covers the indices as well. While the ray
    // stays on one edge, only the last vertex moves.
    if (geometryChanged) {
        vertices[0] = fanVertex(midpoint);
        vertices[1] = fanVertex(topMid);
        for (int i = 0; i < index; ++i)
            vertices[size_t(i) + 2] = fanVertex(boundaryTexCoord(i));
        for (int j = 0; j <= index; ++j) {
            indices[size_t(3 * j)] = 0;
            indices[size_t(3 * j + 1)] = uint16_t(j + 2);
            indices[size_t(3 * j + 2)] = uint16_t(j + 1);
        }
        fanCommand.updateIndexBuffer(indices.data(), indices.size() * sizeof(uint16_t));
    }
    vertices.back() = fanVertex(hit);
    // Fresh vertices carry a default colour, and updateColor() changes only the CPU copy, so it
    // has to run before the upload.
    updateColor();
    fanCommand.updateVertexBuffer(vertices.data(), vertices.size() * sizeof(TexturedVertex2D));
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    backend::ProgramState* state = getProgramState();
    if (vertices.empty() || !sprite || !sprite->getTexture() || !state)
        return;
    Mat4 mvp;
    Mat4::multiply(getDirector()->getMatrix(Director::MatrixStackType::PROJECTION), transform, &mvp);
    state->setUniform(mvpMatrixLocation, mvp.m, sizeof(mvp.m));
    state->setTextureAtLocation(textureLocation, 0, sprite->getTexture()->getBackendTexture());
    fanCommand.initWithBlendFunc(getGlobalZOrder(), sprite->getBlendFunc());
    renderer->addCommand(&fanCommand);
}

}
