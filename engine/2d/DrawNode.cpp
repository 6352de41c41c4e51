/*
 * Turns shapes into vertices collected in three lists, for triangles, points and lines, and draws
 * each list with a command of its own. Shape calls end in grow(), which lengthens a list and marks
 * it dirty; the vertices stay in node space and add up until clear(). draw() copies dirty lists to
 * their vertex buffers, then gives each command that has something to show its blend state and
 * uniforms and queues it. The outline, circle, offset and normal buffers are scratch space whose
 * contents last only until the next shape that uses them.
 */
#include "2d/DrawNode.h"

#include <algorithm>
#include <cmath>

#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Renderer.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"

namespace ax {

namespace {

constexpr float kTwoPi = 6.2831855f;
// A thin border's corner offset grows as 1 / (1 + cos) of the turn between two edges; it is held to
// four widths so that an outline turning back on itself stays finite.
constexpr float kMinMiterDenominator = 0.125f;

// A quarter turn that keeps the length: (1, 0) becomes (0, 1).
Vec2 perp(const Vec2& v)
{
    return {-v.y, v.x};
}

// Two equal points give an edge of no length. Keeping such a vector as it is avoids a division by
// zero, and the edge simply has a zero normal.
Vec2 normalizeOrKeep(const Vec2& v)
{
    const float squared = v.x * v.x + v.y * v.y;
    if (squared == 1.0f)
        return v;
    const float length = std::sqrt(squared);
    if (length < 2e-37f)
        return v;
    return v / length;
}

// Each channel × 255 truncated; out-of-range channels saturate instead of wrapping.
uint8_t channelByte(float channel)
{
    const float scaled = channel * 255.0f;
    // The negated test sends NaN to 0 as well. A channel of 0.5 scales to 127.5 and gives 127.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

Color4B toBytes(const Color4F& c)
{
    return {channelByte(c.r), channelByte(c.g), channelByte(c.b), channelByte(c.a)};
}

TexturedVertex2D vertex(const Vec2& position, const Color4B& color, const Vec2& aa = {})
{
    return {position, color, {aa.x, aa.y}};
}

// False when the device gave no program: the command keeps no state and is never submitted.
bool setupCommand(CustomCommand& command, backend::PrimitiveType primitive, uint32_t programType)
{
    // A reference into the descriptor, so the assignments below change the command itself. It is
    // nulled before the program is looked up, so that a failed lookup does not leave a released
    // state behind.
    backend::ProgramState*& state = command.getPipelineDescriptor().programState;
    if (state)
        state->release();
    state = nullptr;
    command.setPrimitiveType(primitive);
    command.setDrawType(CustomCommand::DrawType::ARRAY);
    backend::Program* program = backend::Program::getBuiltinProgram(programType);
    if (!program)
        return false;
    state = new backend::ProgramState(program);
    state->setVertexLayoutType(backend::VertexLayoutKind::TEXTURED_VERTEX_2D);
    return true;
}

}

DrawNode* DrawNode::create()
{
    auto* node = new DrawNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

// The content scale is read at construction; line widths are divided by it, which turns them into
// node units.
DrawNode::DrawNode() : scaleFactor(Director::getInstance()->getContentScaleFactor()) {}

DrawNode::~DrawNode()
{
    // Gives back the reference that setupCommand created with new.
    for (CustomCommand* command : {&trianglesCommand, &pointsCommand, &linesCommand}) {
        backend::ProgramState*& state = command->getPipelineDescriptor().programState;
        if (state)
            state->release();
        state = nullptr;
    }
}

bool DrawNode::init()
{
    blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setupPrograms();
    dirty = kTrianglesDirty | kPointsDirty | kLinesDirty;
    return true;
}

void DrawNode::setupPrograms()
{
    using backend::PrimitiveType;
    using namespace backend::ProgramType;
    // The &= below evaluate their right side even when ready is already false, so one missing
    // program does not keep the remaining commands from being set up.
    bool ready = setupCommand(trianglesCommand, PrimitiveType::TRIANGLE, POSITION_COLOR_LENGTH_TEXTURE);
    ready &= setupCommand(pointsCommand, PrimitiveType::POINT, POSITION_COLOR_TEXTURE_AS_POINTSIZE);
    ready &= setupCommand(linesCommand, PrimitiveType::LINE, POSITION_COLOR_LENGTH_TEXTURE);
    if (!ready)
        logError("{}[DrawNode] the device gave no program; shapes without one are not drawn\n");
}

void DrawNode::clear()
{
    triangles.clear();
    points.clear();
    lines.clear();
    dirty = kTrianglesDirty | kPointsDirty | kLinesDirty;
}

void DrawNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    Node::visit(renderer, parentTransform, parentFlags);
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    // Shapes are uploaded here and not as they are added, so any number of them between two draws
    // costs one upload per list.
    if (dirty & kTrianglesDirty)
        updateBuffer(trianglesCommand, triangles);
    if (dirty & kPointsDirty)
        updateBuffer(pointsCommand, points);
    if (dirty & kLinesDirty)
        updateBuffer(linesCommand, lines);
    dirty = 0;
    // The order is by kind: triangles are queued before points and points before lines, whatever
    // order the shapes were added in.
    submit(renderer, transform, trianglesCommand);
    submit(renderer, transform, pointsCommand);
    submit(renderer, transform, linesCommand);
}

void DrawNode::submit(Renderer* renderer, const Mat4& transform, CustomCommand& command)
{
    // The count is 0 for an empty list, and the state is null when setupCommand found no program.
    if (command.getVertexDrawCount() == 0 || !command.getPipelineDescriptor().programState)
        return;
    updateBlendState(command);
    updateUniforms(transform, command);
    command.setGlobalOrder(getGlobalZOrder());
    renderer->addCommand(&command);
}

void DrawNode::updateBuffer(CustomCommand& command, const std::vector<TexturedVertex2D>& list)
{
    if (list.empty()) {
        command.setVertexBuffer(nullptr);
    } else {
        // A node redrawn every frame keeps its buffer while its shapes fit.
        const size_t capacity = command.getVertexCapacity();
        // A buffer that is too small is replaced by one at least half as large again: with room
        // for 100 vertices, 101 ask for 150 and 200 ask for 200.
        if (!command.getVertexBuffer() || list.size() > capacity)
            command.createVertexBuffer(sizeof(TexturedVertex2D), std::max(list.size(), capacity + capacity / 2),
                                       backend::BufferUsage::STATIC);
        command.updateVertexBuffer(list.data(), list.size() * sizeof(TexturedVertex2D));
    }
    command.setVertexDrawInfo(0, list.size());
}

// Runs at each submission, so a changed blend function takes effect without marking the lists
// dirty. Colour and alpha share the same two factors.
void DrawNode::updateBlendState(CustomCommand& command)
{
    backend::BlendDescriptor& blend = command.getPipelineDescriptor().blendDescriptor;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = blendFunc.src;
    blend.sourceAlphaBlendFactor = blendFunc.src;
    blend.destinationRGBBlendFactor = blendFunc.dst;
    blend.destinationAlphaBlendFactor = blendFunc.dst;
    setColorPremultiplied(!(blendFunc == BlendFunc::ALPHA_NON_PREMULTIPLIED));
}

// Position and opacity reach the shader as uniforms, so moving or fading the node leaves its
// vertex buffers untouched. An opacity of 128 becomes an alpha of about 0.502.
void DrawNode::updateUniforms(const Mat4& transform, CustomCommand& command)
{
    backend::ProgramState* state = command.getPipelineDescriptor().programState;
    Mat4 mvp;
    Mat4::multiply(getDirector()->getMatrix(Director::MatrixStackType::PROJECTION), transform, &mvp);
    state->setUniform(state->getUniformLocation("u_MVPMatrix"), mvp.m, sizeof(mvp.m));
    const float alpha = float(getEffectiveOpacity()) / 255.0f;
    state->setUniform(state->getUniformLocation("u_alpha"), &alpha, sizeof(alpha));
}

// The point's size travels in the first texture coordinate, where the point program expects it. A
// size of zero or less adds nothing.
void DrawNode::drawPoint(const Vec2& position, float size, const Color4F& color)
{
    if (size <= 0.0f)
        return;
    *grow(points, 1, kPointsDirty) = vertex(position, toBytes(color), {size, 0.0f});
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float thickness, EndType startCap,
                        EndType endCap)
{
    if (thickness <= 0.0f) {
        logWarn("{}{}: thickness <= 0\n", "ax::DrawNode::drawLine");
        return;
    }
    appendLine(from, to, color, thickness, startCap, endCap);
}

void DrawNode::drawPoly(const Vec2* source, uint32_t count, bool closed, const Color4F& color, float thickness)
{
    if (thickness <= 0.0f) {
        logWarn("{}{}: thickness <= 0\n", "ax::DrawNode::drawPoly");
        return;
    }
    drawPolyline(source, count, closed, color, thickness);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, uint32_t segments, bool lineToCenter,
                          const Color4F& color, float thickness)
{
    if (thickness <= 0.0f) {
        logWarn("{}{}: thickness <= 0\n", "ax::DrawNode::drawCircle");
        return;
    }
    // Only zero is refused. A negative radius passes and starts the circle on the opposite side of
    // the centre.
    if (radius == 0.0f) {
        logWarn("{}{}: radius == 0\n", "ax::DrawNode::drawCircle");
        return;
    }
    appendCircle(center, radius, angle, segments, lineToCenter, color, Color4F(), false, thickness);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, uint32_t segments,
                               const Color4F& color)
{
    if (radius < 0.0f) {
        logWarn("{}{}: radius < 0, changed to 0\n", "ax::DrawNode::drawSolidCircle");
        radius = 0.0f;
    }
    // The border colour is transparent, so the thin border that a thickness of 1 adds carries zero
    // alpha.
    appendCircle(center, radius, angle, segments, false, Color4F(0, 0, 0, 0), color, true, 1.0f);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& fillColor, float thickness,
                             const Color4F& borderColor)
{
    if (thickness < 0.0f) {
        logWarn("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawSolidRect");
        thickness = 0.0f;
    }
    // The first corner is repeated at the end, so the outline is already closed and copyPoints
    // adds no further point.
    const Vec2 corners[5] = {origin, {destination.x, origin.y}, destination, {origin.x, destination.y}, origin};
    drawPolygon(corners, 5, fillColor, borderColor, true, thickness);
}

// Returns the first of count new vertices for the caller to fill. The pointer holds until the same
// list grows again, so callers reserve the exact total first and then write without further
// checks.
TexturedVertex2D* DrawNode::grow(std::vector<TexturedVertex2D>& list, size_t count, uint8_t dirtyBit)
{
    const size_t oldLength = list.size();
    const size_t newLength = oldLength + count;
    // Growing by half keeps many small shapes from reallocating each time: a full list of 100 that
    // needs 6 more reserves 150.
    if (newLength > list.capacity())
        list.reserve(std::max(newLength, list.capacity() + list.capacity() / 2));
    list.resize(newLength);
    dirty |= dirtyBit;
    return list.data() + oldLength;
}

void DrawNode::appendThinLine(const Vec2& from, const Vec2& to, const Color4F& color)
{
    const Color4B bytes = toBytes(color);
    TexturedVertex2D* out = grow(lines, 2, kLinesDirty);
    out[0] = vertex(from, bytes);
    out[1] = vertex(to, bytes);
}

void DrawNode::appendLine(const Vec2& from, const Vec2& to, const Color4F& color, float thickness, EndType startCap,
                          EndType endCap)
{
    // Widths below 1 are raised to 1 and drawn as a plain line, for which the caps are ignored.
    const float width = std::max(1.0f, thickness);
    if (width == 1.0f) {
        appendThinLine(from, to, color);
        return;
    }
    // The body and each cap take two triangles, 6 vertices apiece, so a line with one round and
    // one butt end needs 12. The total must match what appendSegment writes.
    const size_t count = 18 - (startCap == EndType::Butt ? 6 : 0) - (endCap == EndType::Butt ? 6 : 0);
    TexturedVertex2D* out = grow(triangles, count, kTrianglesDirty);
    appendSegment(out, from, to, width / (2.0f * scaleFactor), toBytes(color), startCap, endCap);
}

// Writes the body and the caps asked for, and returns the position after the last vertex so that
// segments can be chained. Equal end points make n and t zero, and the triangles collapse to a
// point.
TexturedVertex2D* DrawNode::appendSegment(TexturedVertex2D* out, const Vec2& a, const Vec2& b, float halfWidth,
                                          const Color4B& color, EndType startCap, EndType endCap) const
{
    const Vec2 n = normalizeOrKeep(perp(b - a));
    // Two quarter turns make a half turn, so t points from b back towards a.
    const Vec2 t = perp(n);
    const Vec2 nw = n * halfWidth;
    const Vec2 tw = t * halfWidth;
    // Pairs of corners from beyond b to beyond a. For a = (0, 0), b = (10, 0) and a half-width of
    // 1, n is (0, 1) and t is (-1, 0): corners 0 and 1 are (11, -1) and (11, 1), 2 and 3 lie at b,
    // 4 and 5 at a, and 6 and 7 are (-1, -1) and (-1, 1).
    const Vec2 q[8] = {b - nw - tw, b + nw - tw, b - nw, b + nw, a - nw, a + nw, a - nw + tw, a + nw + tw};
    const Vec2 zero;
    auto triangle = [&](int i0, const Vec2& aa0, int i1, const Vec2& aa1, int i2, const Vec2& aa2) {
        *out++ = vertex(q[i0], color, aa0);
        *out++ = vertex(q[i1], color, aa1);
        *out++ = vertex(q[i2], color, aa2);
    };
    // The square and round caps cover the same rectangle and differ only in the texture
    // coordinates at its corners. A butt end writes nothing here.
    if (endCap == EndType::Square) {
        triangle(0, zero, 1, -n, 2, n);
        triangle(3, n, 1, zero, 2, -n);
    } else if (endCap == EndType::Round) {
        triangle(0, -(n + t), 1, n - t, 2, -n);
        triangle(3, n, 1, n - t, 2, -n);
    }
    // The body spans corners 2 to 5, with texture coordinates running from -n on one side to n on
    // the other.
    triangle(3, n, 4, -n, 2, -n);
    triangle(3, n, 4, -n, 5, n);
    if (startCap == EndType::Square) {
        triangle(6, zero, 4, -n, 5, n);
        triangle(6, -n, 7, zero, 5, n);
    } else if (startCap == EndType::Round) {
        triangle(6, t - n, 4, -n, 5, n);
        triangle(6, t - n, 7, t + n, 5, n);
    }
    return out;
}

// The result is the shared outlineBuffer, overwritten by the next call, and source must not point
// into it.
const std::vector<Vec2>& DrawNode::copyPoints(const Vec2* source, uint32_t count, bool closed)
{
    outlineBuffer.assign(source, source + count);
    // The comparison is exact, so a closed outline that already ends on its first point does not
    // get it twice.
    if (closed && count > 0 &&
        (outlineBuffer.back().x != outlineBuffer.front().x || outlineBuffer.back().y != outlineBuffer.front().y))
        outlineBuffer.push_back(outlineBuffer.front());
    return outlineBuffer;
}

void DrawNode::drawPolyline(const Vec2* source, uint32_t count, bool closed, const Color4F& color, float thickness)
{
    // Any width but 1 needs triangles. The colour becomes the border colour, and the transparent
    // fill makes drawPolygon leave out the fill.
    if (thickness != 1.0f) {
        drawPolygon(source, count, Color4F(0, 0, 0, 0), color, closed, thickness);
        return;
    }
    const std::vector<Vec2>& outline = copyPoints(source, count, closed);
    const size_t n = outline.size();
    if (n < 2)
        return;
    // One pair per edge, plus a pair from the last point to the first when closed. A closed square
    // has 5 points here and takes 5 pairs, or 10 vertices.
    const size_t pairs = closed ? n : n - 1;
    const Color4B bytes = toBytes(color);
    TexturedVertex2D* out = grow(lines, 2 * pairs, kLinesDirty);
    for (size_t i = 0; i + 1 < n; ++i) {
        *out++ = vertex(outline[i], bytes);
        *out++ = vertex(outline[i + 1], bytes);
    }
    if (closed) {
        *out++ = vertex(outline[n - 1], bytes);
        *out++ = vertex(outline[0], bytes);
    }
}

void DrawNode::drawPolygon(const Vec2* source, uint32_t count, const Color4F& fillColor, const Color4F& borderColor,
                           bool closed, float thickness)
{
    if (count < 2)
        return;
    const std::vector<Vec2>& outline = copyPoints(source, count, closed);
    const size_t n = outline.size();
    const bool border = thickness != 0.0f;
    const bool thin = thickness == 1.0f;
    // The fill is a fan around the first point, which covers a convex outline. A rectangle arrives
    // as 5 points and gives 3 triangles, the last of them without area because it ends on the
    // first point.
    const size_t fillTriangles = fillColor.a > 0.0f && n >= 3 ? n - 2 : 0;
    // A thin border takes one quad per point, a thick one a body and two round caps per edge. For
    // the 5 points of a rectangle that is 10 or 24 triangles, so with its fill 39 or 81 vertices.
    const size_t borderTriangles = !border ? 0 : thin ? 2 * n : 6 * (n - 1);
    TexturedVertex2D* out = grow(triangles, 3 * (fillTriangles + borderTriangles), kTrianglesDirty);

    const Color4B fill = toBytes(fillColor);
    for (size_t i = 0; i < fillTriangles; ++i) {
        *out++ = vertex(outline[0], fill);
        *out++ = vertex(outline[i + 1], fill);
        *out++ = vertex(outline[i + 2], fill);
    }
    if (!border)
        return;
    const Color4B edge = toBytes(borderColor);
    if (thin) {
        appendThinBorder(out, outline, edge);
        return;
    }
    const float halfWidth = thickness / scaleFactor;
    for (size_t i = 1; i < n; ++i)
        out = appendSegment(out, outline[i - 1], outline[i], halfWidth, edge, EndType::Round, EndType::Round);
}

// Needs room for 6 vertices per outline point at out. A first pass finds each corner's offset and
// each edge's normal, and a second joins them into quads.
TexturedVertex2D* DrawNode::appendThinBorder(TexturedVertex2D* out, const std::vector<Vec2>& outline,
                                             const Color4B& color)
{
    const size_t n = outline.size();
    const float width = 1.0f / scaleFactor;
    std::vector<Vec2>& offsets = offsetBuffer;
    std::vector<Vec2>& normals = normalBuffer;
    offsets.resize(n);
    normals.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec2& p0 = outline[(i + n - 1) % n];
        const Vec2& p1 = outline[i];
        const Vec2& p2 = outline[(i + 1) % n];
        const Vec2 n1 = normalizeOrKeep(perp(p1 - p0));
        const Vec2 n2 = normalizeOrKeep(perp(p2 - p1));
        // The offset lies along the corner's bisector, long enough to keep the full width from
        // both edges. On a straight run it equals the normal; for a right angle with normals (0,
        // 1) and (-1, 0) it is (-1, 1). On a full reversal the sum is zero, and the floor under
        // the divisor keeps that from becoming 0 / 0.
        offsets[i] = (n1 + n2) * (1.0f / std::max(n1.dot(n2) + 1.0f, kMinMiterDenominator));
        normals[i] = n2;
    }
    for (size_t i = 0; i < n; ++i) {
        // The last point joins back to the first, which makes n quads. Neighbouring quads share
        // their corner offsets, so no gap opens between them.
        const size_t j = (i + 1) % n;
        const Vec2 inner0 = outline[i] - offsets[i] * width;
        const Vec2 inner1 = outline[j] - offsets[j] * width;
        const Vec2 outer0 = outline[i] + offsets[i] * width;
        const Vec2 outer1 = outline[j] + offsets[j] * width;
        const Vec2& normal = normals[i];
        *out++ = vertex(inner0, color, -normal);
        *out++ = vertex(inner1, color, -normal);
        *out++ = vertex(outer1, color, normal);
        *out++ = vertex(inner0, color, -normal);
        *out++ = vertex(outer0, color, normal);
        *out++ = vertex(outer1, color, normal);
    }
    return out;
}

void DrawNode::appendCircle(const Vec2& center, float radius, float angle, uint32_t segments, bool lineToCenter,
                            const Color4F& borderColor, const Color4F& fillColor, bool filled, float thickness)
{
    // Without segments the step would divide by zero and the outline would have no first point to
    // repeat.
    if (segments < 1)
        return;
    // drawPolyline and drawPolygon copy into outlineBuffer, so the circle keeps its own.
    std::vector<Vec2>& outline = circleBuffer;
    outline.clear();
    const float step = kTwoPi / float(segments);
    for (uint32_t i = 0; i < segments; ++i) {
        const float theta = step * float(i) + angle;
        outline.emplace_back(center.x + radius * std::cos(theta), center.y + radius * std::sin(theta));
    }
    // Copying the first point closes the circle exactly, where an angle of a full turn could miss
    // it by rounding. Four segments give 5 points, or 6 with the line to the centre.
    outline.push_back(outline.front());
    if (lineToCenter)
        outline.push_back(center);
    const auto count = uint32_t(outline.size());
    // Both calls pass false for closed because the outline already ends where it should; closing
    // it again would add a line from the centre back to the rim.
    if (filled)
        drawPolygon(outline.data(), count, fillColor, borderColor, false, thickness);
    else
        drawPolyline(outline.data(), count, false, borderColor, thickness);
}

}
