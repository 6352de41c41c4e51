/*
 * Shows a texture, or a rectangle of one, as a plain quad, a nine-slice grid, a polygon mesh or a
 * quad in a batch node's atlas; renderMode selects which. Setters store texture, rectangle, offset
 * and flips, then run updateStretchFactor and updatePoly, in that order, to rebuild the vertices
 * given to polyInfo. Outside a batch, draw sends those vertices to the renderer. Inside one,
 * geometry changes mark the sprite dirty and updateTransform writes the quad, in batch space, to
 * the slot at atlasIndex. The sprite holds references to its texture and frame and owns the
 * nine-slice arrays.
 */
#include "2d/sprites/Sprite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "2d/Animation.h"
#include "2d/AnimationCache.h"
#include "2d/AnimationFrame.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"

namespace ax {

namespace {

constexpr uint32_t kMvpMatrixUniform = 0;

// Two triangles per nine-slice cell, cells row by row from the bottom-left.
constexpr uint16_t kSlice9Indices[54] = {4,  0,  5,  1,  5,  0,  5,  1,  6,  2,  6,  1,  6,  2,  7,  3,  7,  2,
                                         8,  4,  9,  5,  9,  4,  9,  5,  10, 6,  10, 5,  10, 6,  11, 7,  11, 6,
                                         12, 8,  13, 9,  13, 8,  13, 9,  14, 10, 14, 9,  14, 10, 15, 11, 15, 10};

// The tolerance is absolute and tiny. It absorbs rounding in fractions such as a normalised centre
// rectangle, but for values of 1 or more it amounts to plain equality.
bool nearlyEqual(float a, float b)
{
    return std::fabs(a - b) < FLT_EPSILON;
}

bool nearlyEqual(const Rect& a, const Rect& b)
{
    return nearlyEqual(a.origin.x, b.origin.x) && nearlyEqual(a.origin.y, b.origin.y) &&
           nearlyEqual(a.size.width, b.size.width) && nearlyEqual(a.size.height, b.size.height);
}

// A factor that is negative or NaN is 0.
float positiveOrZero(float factor)
{
    return factor > 0 ? factor : 0;
}

float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

Rect scaled(const Rect& r, float factor)
{
    return {r.origin.x * factor, r.origin.y * factor, r.size.width * factor, r.size.height * factor};
}

// x1, y1 is the bottom-left corner and x2, y2 the top-right one; the four corners share one z.
void setPositions(TexturedQuad* target, float x1, float y1, float x2, float y2, float z)
{
    target->bl.position = {x1, y1, z};
    target->br.position = {x2, y1, z};
    target->tl.position = {x1, y2, z};
    target->tr.position = {x2, y2, z};
}

}

// Runs the given initialiser on a new sprite and returns null if it fails. At that point the
// sprite is not in the autorelease pool, so it is deleted directly. On success the caller gets an
// autoreleased sprite and must retain it to keep it.
template <typename Init>
Sprite* Sprite::make(Init&& initialise)
{
    auto* sprite = new Sprite();
    if (!initialise(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::create()
{
    return make([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::createWithFile(std::string_view name)
{
    return make([name](Sprite* s) { return s->initWithFileAndFormat(name, Texture2D::getDefaultAlphaPixelFormat()); });
}

Sprite* Sprite::createWithTexture(Texture2D* newTexture)
{
    return make([newTexture](Sprite* s) { return s->initWithTexture(newTexture); });
}

Sprite* Sprite::createWithTextureRect(Texture2D* newTexture, const Rect& newRect, bool rotated)
{
    return make([&](Sprite* s) { return s->initWithTextureRectRotated(newTexture, newRect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return nullptr;
    return make([frame](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

// An unknown name gives null, not an empty sprite.
Sprite* Sprite::createWithSpriteFrameName(std::string_view name)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(name);
    if (!frame)
        return nullptr;
    return make([frame](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite::~Sprite()
{
    // delete[] accepts null, so the arrays can be freed without asking whether the sprite was in
    // nine-slice mode.
    delete[] slice9Vertices;
    delete[] slice9Indices;
    if (spriteFrame)
        spriteFrame->release();
    if (texture)
        texture->release();
}

std::string Sprite::getDescription() const
{
    // In a batch the atlas supplies the picture, so its texture is the one reported.
    Texture2D* shown = renderMode == RenderMode::QUAD_BATCHNODE && textureAtlas ? textureAtlas->getTexture() : texture;
    const void* gpuTexture = shown ? static_cast<const void*>(shown->getBackendTexture()) : nullptr;
    std::string text = fmt::format("<Sprite | Tag = {}, TextureID = {}>", getTag(), gpuTexture);
    if (text.size() > 99)
        text.resize(99);
    return text;
}

// ---- Initialisation ----

bool Sprite::init()
{
    // setTexture replaces the null with the cache's white texture, so even a default sprite has a
    // texture, with an empty rectangle.
    return initWithTextureAndRect(nullptr, Rect());
}

bool Sprite::initWithTextureAndRect(Texture2D* newTexture, const Rect& newRect)
{
    return initWithTextureRectRotated(newTexture, newRect, false);
}

bool Sprite::initWithTexture(Texture2D* newTexture)
{
    const Rect whole = newTexture ? Rect(Vec2(), newTexture->getContentSize()) : Rect();
    return initWithTextureAndRect(newTexture, whole);
}

bool Sprite::initWithFile(std::string_view name)
{
    return initWithFileAndFormat(name, Texture2D::getDefaultAlphaPixelFormat());
}

bool Sprite::initWithFileAndFormat(std::string_view name, backend::PixelFormat format)
{
    if (name.empty())
        return false;
    fileName = name;
    Texture2D* loaded = Director::getInstance()->getTextureCache()->addImageWithPixelFormat(name, format);
    if (!loaded)
        return false;
    return initWithTextureAndRect(loaded, Rect(Vec2(), loaded->getContentSize()));
}

bool Sprite::initWithFileAndRect(std::string_view name, const Rect& newRect)
{
    if (name.empty())
        return false;
    fileName = name;
    Texture2D* loaded = Director::getInstance()->getTextureCache()->addImage(name);
    if (!loaded)
        return false;
    return initWithTextureAndRect(loaded, newRect);
}

bool Sprite::initWithImage(const Data& imageData, std::string_view key)
{
    if (imageData.isNull() || key.empty())
        return false;
    Texture2D* loaded = Director::getInstance()->getTextureCache()->addImageFromData(imageData, key);
    if (!loaded)
        return false;
    return initWithTextureAndRect(loaded, Rect(Vec2(), loaded->getContentSize()));
}

bool Sprite::initWithSpriteFrameName(std::string_view name)
{
    if (name.empty())
        return false;
    fileName = name;
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->findFrame(name));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return false;
    // The plain initialisation must come first, because it resets flips, anchor and batch.
    // setSpriteFrame then adds what a bare rectangle lacks: trim offset, untrimmed size, polygon,
    // anchor point and centre rectangle.
    const bool done = initWithTextureRectRotated(frame->getTexture(), frame->getRect(), frame->isRotated());
    setSpriteFrame(frame);
    return done;
}

bool Sprite::initWithPolygon(const SpritePolygon& polygon)
{
    Texture2D* loaded = Director::getInstance()->getTextureCache()->addImage(polygon.fileName);
    if (!loaded || !initWithTexture(loaded))
        return false;
    // initWithTexture builds a quad and resets the mode, so mesh and mode are set after it. The
    // polygon's rectangle is in pixels: a width of 200 at content scale 2 makes the sprite 100
    // points wide.
    polyInfo = polygon;
    renderMode = RenderMode::POLYGON;
    const float scale = contentScale();
    Node::setContentSize(Size(polygon.rect.size.width / scale, polygon.rect.size.height / scale));
    return true;
}

// The other initWith functions end here. Texture, rectangle and batch state are set in this order
// because the texture coordinates computed for the rectangle need the texture's pixel size.
bool Sprite::initWithTextureRectRotated(Texture2D* newTexture, const Rect& newRect, bool rotated)
{
    const bool nodeReady = Node::init();
    if (nodeReady) {
        batchNode = nullptr;
        recursiveDirty = false;
        setDirty(false);
        flippedX = flippedY = false;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        offsetPosition = Vec2();
        quad = TexturedQuad{};
        for (TexturedVertex* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br})
            v->color = Color4B(255, 255, 255, 255);
        setTexture(newTexture);
        setTextureRectWithSize(newRect, rotated, newRect.size);
        setBatchNode(nullptr);
    }
    // setBatchNode(nullptr) has just cleared both flags. They are raised again so that the first
    // updateTransform computes the quad instead of skipping it.
    recursiveDirty = true;
    setDirty(true);
    return nodeReady;
}

// ---- Texture, rect and frame ----

void Sprite::setTexture(Texture2D* newTexture)
{
    if (!newTexture)
        newTexture = Director::getInstance()->getTextureCache()->getWhiteTexture();
    const backend::ProgramState* state = getProgramState();
    // A custom program is left in place. Only a missing or built-in one may be switched, and only
    // while autoUpdateProgram is set.
    const bool builtinProgram =
        !state || !state->getProgram() || state->getProgram()->getProgramType() < backend::ProgramType::CUSTOM_PROGRAM;
    // Must be worked out before the member is replaced below; afterwards both names would mean the
    // same texture and no change would be seen. A sprite's first texture counts as a change.
    const bool samplerChanged =
        !texture || !newTexture || texture->getSamplerFlags() != newTexture->getSamplerFlags();
    const bool switchProgram = autoUpdateProgram && builtinProgram && samplerChanged;

    // In a batch the atlas supplies the texture, so the sprite's own texture and blend function
    // stay as they are.
    if (renderMode != RenderMode::QUAD_BATCHNODE) {
        if (texture != newTexture) {
            if (newTexture)
                newTexture->retain();
            if (texture)
                texture->release();
            texture = newTexture;
        }
        updateBlendFunc();
    }
    if (switchProgram)
        setProgramType(int32_t(backend::ProgramType::POSITION_TEXTURE_COLOR));
    else
        updateProgramStateTexture(texture);
}

void Sprite::setTextureByFileName(std::string_view name)
{
    Texture2D* loaded = Director::getInstance()->getTextureCache()->addImage(name);
    setTexture(loaded);
    // A whole image has no trim offset; one left over from an earlier frame would shift the
    // picture.
    unflippedOffset = Vec2();
    setTextureRect(loaded ? Rect(Vec2(), loaded->getContentSize()) : Rect());
}

void Sprite::setTextureRect(const Rect& newRect)
{
    setTextureRectWithSize(newRect, false, newRect.size);
}

// Rotation, untrimmed size and rectangle must be stored before the last two calls, which compute
// the stretch factor and then the vertices from them.
void Sprite::setTextureRectWithSize(const Rect& newRect, bool rotated, const Size& untrimmed)
{
    rectRotated = rotated;
    const Size& size = getContentSize();
    // The size follows the picture if resizeOnTextureRect is set or the sprite has no size yet;
    // otherwise the present size is kept. Node's version is called because the override would
    // rebuild the vertices from the old rectangle.
    if (resizeOnTextureRect || (size.width == 0 && size.height == 0))
        Node::setContentSize(untrimmed);
    untrimmedSize = untrimmed;
    setVertexRect(newRect);
    updateStretchFactor();
    updatePoly();
}

void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return;
    // Setting the same frame again leaves the reference count alone but still applies the frame's
    // data below, so changes made to the frame since then are picked up.
    if (frame != spriteFrame) {
        frame->retain();
        if (spriteFrame)
            spriteFrame->release();
        spriteFrame = frame;
    }
    // Has to precede setTextureRectWithSize, because setVertexCoords reads the offset while that
    // call runs.
    unflippedOffset = frame->getOffset();
    Texture2D* frameTexture = frame->getTexture();
    if (frameTexture != texture)
        setTexture(frameTexture);
    rectRotated = frame->isRotated();
    setTextureRectWithSize(frame->getRect(), frame->isRotated(), frame->getUntrimmedSize());
    if (frame->hasPolygonInfo()) {
        // The frame's vertices carry neither this sprite's flips nor its colour, so both are
        // applied here. polyInfo gets the new mesh before leaveSlice9Mode frees the arrays it may
        // have been given earlier.
        polyInfo = frame->getPolygonInfo();
        leaveSlice9Mode();
        renderMode = RenderMode::POLYGON;
        if (flippedX)
            flipX();
        if (flippedY)
            flipY();
        updateColor();
    }
    if (frame->hasAnchorPoint())
        setAnchorPoint(frame->getAnchorPoint());
    // Comes after the rectangle is set, because setCenterRect divides by the rectangle's size.
    if (frame->hasCenterRect())
        setCenterRect(frame->getCenterRect());
}

void Sprite::setSpriteFrameByName(std::string_view name)
{
    if (name.empty())
        return;
    setSpriteFrame(SpriteFrameCache::getInstance()->findFrame(name));
}

void Sprite::setDisplayFrameFromAnimation(std::string_view animationName, uint32_t frameIndex)
{
    if (animationName.empty())
        return;
    const Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation || frameIndex >= animation->getFrames().size())
        return;
    setSpriteFrame(animation->getFrames()[frameIndex]->getSpriteFrame());
}

// Compares rectangle, texture and offset, not the pointer, so another frame object with the same
// values also counts as displayed.
bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const
{
    if (!frame)
        return false;
    return nearlyEqual(frame->getRect(), rect) && frame->getTexture() == texture &&
           nearlyEqual(frame->getOffset().x, unflippedOffset.x) && nearlyEqual(frame->getOffset().y, unflippedOffset.y);
}

// Without a stored frame a new one is built on each call and not kept. createWithTexture expects
// pixels, so the values in points are multiplied by the content scale: a width of 50 at scale 2
// becomes 100.
SpriteFrame* Sprite::getSpriteFrame() const
{
    if (spriteFrame)
        return spriteFrame;
    const float scale = contentScale();
    return SpriteFrame::createWithTexture(texture, scaled(rect, scale), rectRotated, unflippedOffset * scale,
                                          Size(untrimmedSize.width * scale, untrimmedSize.height * scale));
}

// ---- Centre rect ----

void Sprite::setCenterRectNormalized(const Rect& normalized)
{
    if (renderMode != RenderMode::QUAD && renderMode != RenderMode::SLICE9) {
        logWarn("{}Warning: Sprite::setCenterRectNormalized() only works with QUAD and SLICE9 render modes\n");
        return;
    }
    // Callers measure y from the top, while the stored rectangle measures it from the bottom. With
    // y 0.2 and height 0.5 the stored y is 1 - 0.2 - 0.5 = 0.3, and getCenterRectNormalized turns
    // it back into 0.2.
    const Rect stored(normalized.origin.x, 1 - normalized.origin.y - normalized.size.height, normalized.size.width,
                      normalized.size.height);
    if (nearlyEqual(stored, centerRectNormalized))
        return;
    centerRectNormalized = stored;
    // A centre that covers the whole rectangle leaves no borders to protect, so the sprite goes
    // back to a plain quad.
    if (nearlyEqual(stored, Rect(0, 0, 1, 1))) {
        renderMode = RenderMode::QUAD;
        leaveSlice9Mode();
    } else if (renderMode != RenderMode::SLICE9) {
        enterSlice9Mode();
    }
    // After a switch of mode polyInfo still has the previous vertices, which leaveSlice9Mode may
    // have freed. updatePoly must therefore run before anything reads them, and updateColor, which
    // does, comes last.
    updateStretchFactor();
    updatePoly();
    updateColor();
}

Rect Sprite::getCenterRectNormalized() const
{
    const Rect& c = centerRectNormalized;
    return {c.origin.x, 1 - c.origin.y - c.size.height, c.size.width, c.size.height};
}

// Takes the centre in the units of the texture rectangle. For a rectangle of 100 x 50, the centre
// (20, 10, 60, 30) becomes (0.2, 0.2, 0.6, 0.6).
void Sprite::setCenterRect(const Rect& centerRect)
{
    if (renderMode != RenderMode::QUAD && renderMode != RenderMode::SLICE9) {
        logWarn("{}Warning: Sprite::setCenterRect() only works with QUAD and SLICE9 render modes\n");
        return;
    }
    if (nearlyEqual(untrimmedSize.width, 0) && nearlyEqual(untrimmedSize.height, 0))
        return;
    const float w = rect.size.width;
    const float h = rect.size.height;
    setCenterRectNormalized(Rect(centerRect.origin.x / w, centerRect.origin.y / h, centerRect.size.width / w,
                                 centerRect.size.height / h));
}

Rect Sprite::getCenterRect() const
{
    Rect r = getCenterRectNormalized();
    r.origin.x *= rect.size.width;
    r.size.width *= rect.size.width;
    r.origin.y *= rect.size.height;
    r.size.height *= rect.size.height;
    return r;
}

// Must not be called while already in this mode, since the old arrays would be lost;
// setCenterRectNormalized checks for that. The 16 vertices form a 4 x 4 grid, and 9 cells of 6
// indices make 54.
void Sprite::enterSlice9Mode()
{
    renderMode = RenderMode::SLICE9;
    slice9Vertices = new TexturedVertex[16]();
    slice9Indices = new uint16_t[54];
    std::copy(std::begin(kSlice9Indices), std::end(kSlice9Indices), slice9Indices);
}

// Does not touch renderMode or polyInfo, so the caller must set a new mode and give polyInfo other
// vertices. Outside nine-slice mode both pointers are null and the call has no effect.
void Sprite::leaveSlice9Mode()
{
    delete[] slice9Vertices;
    delete[] slice9Indices;
    slice9Vertices = nullptr;
    slice9Indices = nullptr;
}

// ---- Content size, stretching, flips ----

void Sprite::setContentSize(const Size& size)
{
    if (stretchEnabled && (renderMode == RenderMode::POLYGON || renderMode == RenderMode::QUAD_BATCHNODE))
        logWarn("{}Sprite::setContentSize() doesn't stretch the sprite when using QUAD_BATCHNODE or POLYGON "
                "render modes\n");
    // The size must be stored first: updateStretchFactor relates it to the untrimmed size, and
    // updatePoly uses the result.
    Node::setContentSize(size);
    updateStretchFactor();
    updatePoly();
}

void Sprite::setStretchEnabled(bool enabled)
{
    if (stretchEnabled == enabled)
        return;
    stretchEnabled = enabled;
    updateStretchFactor();
    updatePoly();
}

void Sprite::setFlippedX(bool flipped)
{
    if (flippedX == flipped)
        return;
    flippedX = flipped;
    flipX();
}

void Sprite::setFlippedY(bool flipped)
{
    if (flippedY == flipped)
        return;
    flippedY = flipped;
    flipY();
}

// The flag is already set when this runs. Quads and nine-slice grids are rebuilt from it, a
// batched quad is rebuilt later by updateTransform, and polygon vertices are mirrored where they
// are.
void Sprite::flipX()
{
    if (renderMode == RenderMode::QUAD_BATCHNODE)
        setDirty(true);
    else if (renderMode == RenderMode::POLYGON)
        flipPolygonVertices(true);
    else
        updatePoly();
}

void Sprite::flipY()
{
    if (renderMode == RenderMode::QUAD_BATCHNODE)
        setDirty(true);
    else if (renderMode == RenderMode::POLYGON)
        flipPolygonVertices(false);
    else
        updatePoly();
}

// Mirrors in place across the content size, so a second call undoes the first: at width 100 an x
// of 30 becomes 70 and then 30 again. It must run once per change of flag, not once per rebuild.
void Sprite::flipPolygonVertices(bool horizontally)
{
    const auto& triangles = polyInfo.getTriangles();
    const Size& size = getContentSize();
    for (uint32_t i = 0; i < triangles.vertCount; ++i) {
        Vec3& p = triangles.verts[i].position;
        if (horizontally)
            p.x = size.width - p.x;
        else
            p.y = size.height - p.y;
    }
}

// ---- Colour and blending ----

void Sprite::updateColor()
{
    const Color3B& rgb = getEffectiveColor();
    const uint8_t alpha = getEffectiveOpacity();
    Color4B color(rgb, alpha);
    // Premultiplied textures need the tint scaled by opacity as well. Red 200 at alpha 128 gives
    // 200 * 128 / 255 = 100.4, which the cast cuts to 100.
    if (colorPremultiplied) {
        const float factor = float(alpha) / 255.0f;
        color.r = uint8_t(float(rgb.r) * factor);
        color.g = uint8_t(float(rgb.g) * factor);
        color.b = uint8_t(float(rgb.b) * factor);
    }
    const auto& triangles = polyInfo.getTriangles();
    for (uint32_t i = 0; i < triangles.vertCount; ++i)
        triangles.verts[i].color = color;
    // The quad is coloured even when another mesh is shown, because updateSlice9Poly copies it to
    // give its pieces their colour.
    for (TexturedVertex* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br})
        v->color = color;
    if (renderMode != RenderMode::QUAD_BATCHNODE)
        return;
    // With a valid slot the atlas gets the new colour at once. Otherwise the dirty flag leaves the
    // upload to updateTransform.
    if (atlasIndex >= 0 && textureAtlas && size_t(atlasIndex) < textureAtlas->getCapacity())
        textureAtlas->updateQuad(quad, size_t(atlasIndex));
    else
        setDirty(true);
}

void Sprite::setColorPremultiplied(bool premultiplied)
{
    if (colorPremultiplied == premultiplied)
        return;
    colorPremultiplied = premultiplied;
    updateColor();
}

// Chooses the blend function by whether the texture's colours are already multiplied by alpha, and
// keeps the vertex colours in step. setTexture calls this outside a batch, so a blend function
// chosen by the caller has to be set again after a new texture.
void Sprite::updateBlendFunc()
{
    trianglesCommand.getPipelineDescriptor().blendDescriptor.blendEnabled = true;
    const bool premultiplied = texture && texture->hasPremultipliedAlpha();
    blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setColorPremultiplied(premultiplied);
}

// ---- Programs ----

bool Sprite::setProgramType(int32_t type)
{
    return setProgramStateForTexture(type, texture);
}

bool Sprite::setProgramState(backend::ProgramState* state, bool handOver)
{
    if (!Node::setProgramState(state, handOver))
        return false;
    // Everything tied to the old program state is renewed: the pipeline's pointer, the matrix
    // location, the vertex layout, the texture and the matrix. The location must be looked up
    // before setMVPMatrixUniform, which writes to it.
    backend::ProgramState* installed = getProgramState();
    trianglesCommand.getPipelineDescriptor().programState = installed;
    mvpMatrixLocation = installed->getBuiltinUniformLocation(kMvpMatrixUniform);
    setVertexLayout();
    updateProgramStateTexture(texture);
    setMVPMatrixUniform();
    return true;
}

void Sprite::setVertexLayout()
{
    if (backend::ProgramState* state = getProgramState())
        state->setVertexLayoutType(backend::VertexLayoutKind::TEXTURED_VERTEX);
}

void Sprite::setMVPMatrixUniform()
{
    backend::ProgramState* state = trianglesCommand.getPipelineDescriptor().programState;
    // A location of -1 in both fields means the program has no such uniform. mvpGeneration is then
    // left unchanged.
    if (!state || (mvpMatrixLocation.location == -1 && mvpMatrixLocation.offset == -1))
        return;
    Director* director = Director::getInstance();
    const Mat4& projection = director->getMatrix(Director::MatrixStackType::PROJECTION);
    state->setUniform(mvpMatrixLocation, projection.m, sizeof(projection.m));
    // Remembers which projection was uploaded, so draw can skip the upload until the director's
    // generation number moves on.
    mvpGeneration = director->getProjectionGeneration();
}

// ---- Transform setters ----

void Sprite::markDirtyAfterTransformChange()
{
    // recursiveDirty means the subtree has been marked already, so several setters in a row walk
    // the children only once. updateTransform clears it.
    if (recursiveDirty)
        return;
    recursiveDirty = true;
    setDirty(true);
    if (!getChildren().empty())
        setDirtyRecursively(true);
}

// Like the similar setters below, this lets Node store the value and then marks the sprite and its
// child sprites. A batched quad holds transformed positions, so without the mark it would stay
// where it was.
void Sprite::setScaleX(float scale)
{
    Node::setScaleX(scale);
    markDirtyAfterTransformChange();
}

void Sprite::setScaleY(float scale)
{
    Node::setScaleY(scale);
    markDirtyAfterTransformChange();
}

void Sprite::setScaleXY(float sx, float sy)
{
    Node::setScaleXY(sx, sy);
    markDirtyAfterTransformChange();
}

void Sprite::setScale(float scale)
{
    Node::setScale(scale);
    markDirtyAfterTransformChange();
}

void Sprite::setPositionXY(float x, float y)
{
    Node::setPositionXY(x, y);
    markDirtyAfterTransformChange();
}

void Sprite::setPosition(const Vec2& p)
{
    Node::setPosition(p);
    markDirtyAfterTransformChange();
}

void Sprite::setPositionZ(float z)
{
    Node::setPositionZ(z);
    markDirtyAfterTransformChange();
}

void Sprite::setSkewX(float angle)
{
    Node::setSkewX(angle);
    markDirtyAfterTransformChange();
}

void Sprite::setSkewY(float angle)
{
    Node::setSkewY(angle);
    markDirtyAfterTransformChange();
}

void Sprite::setAnchorPoint(const Vec2& anchor)
{
    Node::setAnchorPoint(anchor);
    markDirtyAfterTransformChange();
}

// Visibility is treated like a transform change, because updateTransform collapses the quad of a
// hidden sprite and its children take that state over.
void Sprite::setVisible(bool isVisible)
{
    Node::setVisible(isVisible);
    markDirtyAfterTransformChange();
}

void Sprite::setRotation(float angle)
{
    Node::setRotation(angle);
    markDirtyAfterTransformChange();
}

void Sprite::setRotationSkewX(float angle)
{
    Node::setRotationSkewX(angle);
    markDirtyAfterTransformChange();
}

void Sprite::setRotationSkewY(float angle)
{
    Node::setRotationSkewY(angle);
    markDirtyAfterTransformChange();
}

void Sprite::setCornerPositioning(bool enabled)
{
    Node::setCornerPositioning(enabled);
}

void Sprite::setDirtyRecursively(bool isDirty)
{
    recursiveDirty = isDirty;
    setDirty(isDirty);
    // Child sprites are marked too, since their batch transform is built on this one. The walk
    // does not go below a child that is not a sprite.
    for (Node* child : getChildren()) {
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            sprite->setDirtyRecursively(true);
    }
}

// ---- Batch membership ----

void Sprite::setBatchNode(SpriteBatchNode* newBatchNode)
{
    // The pointer is stored without a retain. Joining a batch switches to the atlas's texture and
    // restarts from an identity transform.
    batchNode = newBatchNode;
    if (batchNode) {
        renderMode = RenderMode::QUAD_BATCHNODE;
        transformToBatch = Mat4();
        textureAtlas = batchNode->getTextureAtlas();
        return;
    }
    // Leaving a batch, or initialising without one, gives a plain quad, except that nine-slice
    // mode is kept because its arrays are still in use.
    if (renderMode != RenderMode::SLICE9)
        renderMode = RenderMode::QUAD;
    atlasIndex = -1;
    textureAtlas = nullptr;
    recursiveDirty = false;
    setDirty(false);
    // updateTransform leaves batch-space positions in the quad, while draw passes the transform
    // separately, so local positions have to be put back.
    resetQuadPositions();
}

void Sprite::resetQuadPositions()
{
    const float x1 = offsetPosition.x;
    const float y1 = offsetPosition.y;
    setPositions(&quad, x1, y1, x1 + rect.size.width, y1 + rect.size.height, 0);
}

// Flags this sprite and its ancestors up to the batch node, which is then told to reorder. The
// climb stops at a sprite already flagged, because the ones above it were flagged at that time.
void Sprite::markResortUpToBatchNode()
{
    if (isReorderChildDirty())
        return;
    setReorderChildDirty(true);
    Node* up = getParent();
    if (!up)
        return;
    if (up == batchNode) {
        batchNode->reorderBatch(true);
        return;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(up))
        sprite->markResortUpToBatchNode();
}

// Returns whether the caller may go on and add the child through Node. Outside a batch that is
// always so; inside one the child must be a sprite and the batch node must accept it.
bool Sprite::registerBatchChild(Node* child)
{
    // A child that already has a parent is passed on without being registered, so it does not
    // enter the atlas a second time.
    if (renderMode != RenderMode::QUAD_BATCHNODE || !batchNode || child->getParent())
        return true;
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        logWarn("{}[Sprite] addChild: a sprite in a batch node only takes sprites as children\n");
        return false;
    }
    if (!batchNode->appendChild(sprite))
        return false;
    if (!isReorderChildDirty())
        markResortUpToBatchNode();
    return true;
}

void Sprite::addChildWithName(Node* child, int32_t z, std::string_view name)
{
    if (!child)
        return;
    // The name may be the child's own, which registering leaves alone.
    if (!registerBatchChild(child))
        return;
    Node::addChildWithName(child, z, name);
}

void Sprite::addChildWithTag(Node* child, int32_t z, int32_t childTag)
{
    if (!child)
        return;
    if (!registerBatchChild(child))
        return;
    Node::addChildWithTag(child, z, childTag);
}

void Sprite::removeChild(Node* child, bool cleanup)
{
    // The quad is taken out of the atlas while the child is still attached, since
    // Node::removeChild may drop the last reference to it. Only a child of this very sprite is
    // touched.
    if (renderMode == RenderMode::QUAD_BATCHNODE && batchNode && child && child->getParent() == this) {
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            batchNode->removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup)
{
    if (renderMode == RenderMode::QUAD_BATCHNODE && batchNode) {
        // As in removeChild, the atlas slots are given up before Node lets go of the children.
        for (Node* child : getChildren()) {
            if (auto* sprite = dynamic_cast<Sprite*>(child))
                batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int32_t z)
{
    // If the flag is already set, the batch node has been told before and only the child's order
    // changes.
    if (renderMode == RenderMode::QUAD_BATCHNODE && batchNode && !isReorderChildDirty()) {
        markResortUpToBatchNode();
        batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, z);
}

void Sprite::sortAllChildren()
{
    if (!isReorderChildDirty())
        return;
    getChildren().sort([](const Node* a, const Node* b) { return a->getDrawingOrderKey() < b->getDrawingOrderKey(); });
    // The batch node draws the whole subtree from one atlas, so the order has to be settled at
    // each level below as well.
    if (renderMode == RenderMode::QUAD_BATCHNODE) {
        for (Node* child : getChildren())
            child->sortAllChildren();
    }
    setReorderChildDirty(false);
}

// ---- Geometry ----

void Sprite::updateStretchFactor()
{
    const Size& size = getContentSize();
    if (renderMode == RenderMode::QUAD) {
        // A content width of 200 over an untrimmed width of 100 gives a factor of 2. An untrimmed
        // size of 0 gives 1 instead of a division by zero.
        const float sx = untrimmedSize.width != 0 ? size.width / untrimmedSize.width : 1;
        const float sy = untrimmedSize.height != 0 ? size.height / untrimmedSize.height : 1;
        stretchFactor = Vec2(positiveOrZero(sx), positiveOrZero(sy));
    } else if (renderMode == RenderMode::SLICE9) {
        const Rect& c = centerRectNormalized;
        const float rw = rect.size.width;
        const float rh = rect.size.height;
        // Adds up what must not stretch: the trimmed margin and both borders. The centre takes the
        // rest. For an untrimmed rectangle 100 wide with borders of 20 and a content width of 160,
        // the factor is (160 - 40) / 60 = 2.
        const float fixedW = (untrimmedSize.width - rw) + rw * c.origin.x + rw * (1 - c.origin.x - c.size.width);
        const float fixedH = (untrimmedSize.height - rh) + rh * c.origin.y + rh * (1 - c.origin.y - c.size.height);
        const float centreW = c.size.width * rw;
        const float centreH = c.size.height * rh;
        const float sx = centreW != 0 ? (size.width - fixedW) / centreW : 0;
        const float sy = centreH != 0 ? (size.height - fixedH) / centreH : 0;
        // Content smaller than the borders makes the factor negative; it becomes 0 and the centre
        // vanishes.
        stretchFactor = Vec2(positiveOrZero(sx), positiveOrZero(sy));
    }
}

void Sprite::updatePoly()
{
    // Polygon vertices come ready from the mesh and are not derived from the rectangle.
    if (renderMode == RenderMode::POLYGON)
        return;
    if (renderMode == RenderMode::SLICE9)
        updateSlice9Poly();
    else
        updateQuadPoly();
}

void Sprite::updateQuadPoly()
{
    const Size& size = getContentSize();
    const float rw = rect.size.width;
    const float rh = rect.size.height;
    // With stretching the quad is scaled from the corner. Without it the picture keeps its size
    // and is centred in the content: a content width of 200 and an untrimmed width of 100 start it
    // at 50.
    const Rect vertexRect = stretchEnabled ? Rect(0, 0, rw * stretchFactor.x, rh * stretchFactor.y)
                                           : Rect((size.width - untrimmedSize.width) / 2,
                                                  (size.height - untrimmedSize.height) / 2, rw, rh);
    setTextureCoordsForQuad(rect, &quad);
    setVertexCoords(vertexRect, &quad);
    polyInfo.setQuad(&quad);
}

void Sprite::updateSlice9Poly()
{
    const Rect& c = centerRectNormalized;
    const float rx = rect.origin.x;
    const float ry = rect.origin.y;
    const float rw = rect.size.width;
    const float rh = rect.size.height;
    // Ordered left, centre, right and bottom, centre, top. The stored centre is measured from the
    // bottom, which is why heights start there.
    const float widths[3] = {c.origin.x * rw, c.size.width * rw, (1 - c.origin.x - c.size.width) * rw};
    const float heights[3] = {c.origin.y * rh, c.size.height * rh, (1 - c.origin.y - c.size.height) * rh};

    // Texture origin of each piece, by column (x) and row from the bottom (y).
    float texX[3][3];
    float texY[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // A rotated frame lies on its side in the texture: rows advance along the texture's x
            // and columns along its y, so the cuts in x use the heights and those in y the widths.
            if (rectRotated) {
                const float xCuts[3] = {rx, rx + heights[0], rx + heights[0] + heights[1]};
                const float yCuts[3] = {ry, ry + widths[0], ry + widths[0] + widths[1]};
                texX[row][col] = xCuts[row];
                texY[row][col] = yCuts[col];
            } else {
                const float xCuts[3] = {rx, rx + widths[0], rx + widths[0] + widths[1]};
                // Texture y runs down while rows count up, so the offsets begin with the top
                // height and are read in reverse by 2 - row.
                const float yFromTop[3] = {ry, ry + heights[2], ry + heights[2] + heights[1]};
                texX[row][col] = xCuts[col];
                texY[row][col] = yFromTop[2 - row];
            }
        }
    }

    const Size& size = getContentSize();
    // Only the centre column and row stretch. Widths of 20, 60 and 20 with a factor of 2 become
    // 20, 120 and 20, which fills a content width of 160.
    float screenW[3] = {widths[0], widths[1] * stretchFactor.x, widths[2]};
    float screenH[3] = {heights[0], heights[1] * stretchFactor.y, heights[2]};
    // When the borders alone do not fit, they share the width equally: borders of 20 and 20 in a
    // width of 30 become 15 each. The stretch factor is 0 then, so the centre takes no room.
    if (size.width < widths[0] + widths[2])
        screenW[0] = screenW[2] = size.width / 2;
    if (size.height < heights[0] + heights[2])
        screenH[0] = screenH[2] = size.height / 2;

    // Screen position of each column and row; flips place them in reverse order.
    float colX[3];
    float rowY[3];
    if (flippedX) {
        colX[2] = 0;
        colX[1] = screenW[2];
        colX[0] = screenW[2] + screenW[1];
    } else {
        colX[0] = 0;
        colX[1] = screenW[0];
        colX[2] = screenW[0] + screenW[1];
    }
    if (flippedY) {
        rowY[2] = 0;
        rowY[1] = screenH[2];
        rowY[0] = screenH[2] + screenH[1];
    } else {
        rowY[0] = 0;
        rowY[1] = screenH[0];
        rowY[2] = screenH[0] + screenH[1];
    }

    // The four corner pieces supply all sixteen grid vertices.
    for (int row = 0; row < 3; row += 2) {
        for (int col = 0; col < 3; col += 2) {
            // Starting from a copy of the quad carries over its colours; positions and texture
            // coordinates are replaced next.
            TexturedQuad piece = quad;
            setTextureCoordsForQuad(Rect(texX[row][col], texY[row][col], widths[col], heights[row]), &piece);
            setVertexCoords(Rect(colX[col], rowY[row], screenW[col], screenH[row]), &piece);
            int cell = row * 3 + col;
            // A flipped piece sits on the opposite side, so it must fill the opposite corner cell.
            // With flippedX, cell 0 becomes 2 and cell 2 becomes 0; with flippedY, cell 0 becomes
            // 6.
            if (flippedX)
                cell += col == 0 ? 2 : -2;
            if (flippedY)
                cell += row == 0 ? 6 : -6;
            // Vertices are numbered four to a row. Integer division turns the corner cells 0, 2, 6
            // and 8 into bases 0, 2, 8 and 10, and the four writes at each base fill the grid
            // without overlap.
            const int base = cell * 4 / 3;
            slice9Vertices[base] = piece.bl;
            slice9Vertices[base + 1] = piece.br;
            slice9Vertices[base + 4] = piece.tl;
            slice9Vertices[base + 5] = piece.tr;
        }
    }
    polyInfo.setTriangles({slice9Vertices, slice9Indices, 16, 54});
}

void Sprite::setTextureCoordsForQuad(const Rect& texRect, TexturedQuad* target)
{
    const Texture2D* source =
        renderMode == RenderMode::QUAD_BATCHNODE ? (textureAtlas ? textureAtlas->getTexture() : nullptr) : texture;
    // Without a texture there is no size to divide by, so the old coordinates stay.
    if (!source)
        return;
    const Rect r = scaled(texRect, contentScale());
    const float atlasW = float(source->getPixelsWide());
    const float atlasH = float(source->getPixelsHigh());
    // A rotated frame of 30 x 50 covers an area 50 wide and 30 high in the texture, so the spans
    // are exchanged.
    const float spanX = rectRotated ? r.size.height : r.size.width;
    const float spanY = rectRotated ? r.size.width : r.size.height;
    // The rectangle is in points and the texture size in pixels, hence the scaling above. With x
    // 10, width 20, scale 2 and a texture 200 wide, left is 20 / 200 = 0.1 and right is 60 / 200 =
    // 0.3.
    float left = r.origin.x / atlasW;
    float right = (r.origin.x + spanX) / atlasW;
    float top = r.origin.y / atlasH;
    float bottom = (r.origin.y + spanY) / atlasH;
    if (rectRotated) {
        // On a rotated frame the sprite's vertical axis runs along the texture's x, so a vertical
        // flip exchanges left and right and a horizontal one top and bottom.
        if (flippedY)
            std::swap(left, right);
        if (flippedX)
            std::swap(top, bottom);
        target->bl.texCoord = {left, top};
        target->br.texCoord = {left, bottom};
        target->tl.texCoord = {right, top};
        target->tr.texCoord = {right, bottom};
        return;
    }
    if (flippedX)
        std::swap(left, right);
    if (flippedY)
        std::swap(top, bottom);
    target->bl.texCoord = {left, bottom};
    target->br.texCoord = {right, bottom};
    target->tl.texCoord = {left, top};
    target->tr.texCoord = {right, top};
}

void Sprite::setVertexCoords(const Rect& vertexRect, TexturedQuad* target)
{
    const float relX = flippedX ? -unflippedOffset.x : unflippedOffset.x;
    const float relY = flippedY ? -unflippedOffset.y : unflippedOffset.y;
    // Finds the trimmed picture's corner inside the untrimmed area. With sizes 100 and 60 and an
    // offset of 5 it is 5 + 20 = 25; flipped it is -5 + 20 = 15, the mirror image of the span from
    // 25 to 85.
    offsetPosition = Vec2(relX + (untrimmedSize.width - rect.size.width) / 2,
                          relY + (untrimmedSize.height - rect.size.height) / 2);
    // The quad is scaled as a whole, trimmed margin included. A nine-slice grid treats that margin
    // as fixed, so its offset is not scaled.
    if (renderMode == RenderMode::QUAD) {
        offsetPosition.x *= stretchFactor.x;
        offsetPosition.y *= stretchFactor.y;
    }
    // Batched positions need the transform to the batch node, so only the offset is computed here
    // and updateTransform does the rest.
    if (renderMode == RenderMode::QUAD_BATCHNODE) {
        setDirty(true);
        return;
    }
    const float x1 = offsetPosition.x + vertexRect.origin.x;
    const float y1 = offsetPosition.y + vertexRect.origin.y;
    setPositions(target, x1, y1, x1 + vertexRect.size.width, y1 + vertexRect.size.height, 0);
}

// ---- Drawing ----

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!texture || !texture->getBackendTexture())
        return;
    // The state is the sprite's own: its matrix holds until the projection changes.
    if (mvpGeneration != Director::getInstance()->getProjectionGeneration())
        setMVPMatrixUniform();
    Camera* visiting = Camera::getVisitingCamera();
    // With no visiting camera the sprite counts as visible. For the default camera the last result
    // is reused until the transform or the camera's view changes; other cameras are tested on each
    // visit, as the stored result may belong to another view.
    if (!visiting) {
        insideBounds = true;
    } else if (visiting != Camera::getDefaultCamera() || (flags & FLAGS_TRANSFORM_DIRTY) ||
               visiting->isViewProjectionUpdated()) {
        insideBounds = renderer->checkVisibility(transform, getContentSize());
    }
    if (!insideBounds)
        return;
    // A plain quad goes into the renderer's run of quads of its material instead of a command of
    // its own: it is drawn exactly the same, at less cost per sprite.
    const TrianglesCommand::Triangles& triangles = polyInfo.getTriangles();
    // The address test makes sure that polyInfo still refers to this sprite's own quad and not to
    // a mesh from elsewhere, since addQuad is given the quad itself.
    if (renderMode == RenderMode::QUAD && !(flags & FLAGS_RENDER_AS_3D) && triangles.verts == &quad.tl &&
        triangles.vertCount == 4 && triangles.indexCount == 6) {
        trianglesCommand.initMaterial(getGlobalZOrder(), texture, blendFunc, flags);
        // A material that must not be batched falls through to a command of its own below.
        if (!trianglesCommand.isSkipBatching()) {
            renderer->addQuad(trianglesCommand, quad, transform);
            return;
        }
    }
    trianglesCommand.init(getGlobalZOrder(), texture, blendFunc, triangles, transform, flags);
    renderer->addCommand(&trianglesCommand);
}

// Brings a batched sprite's quad up to date in the atlas. A parent sprite must be updated before
// its children, because they read its shouldBeHidden and transformToBatch.
void Sprite::updateTransform()
{
    if (isDirty()) {
        Node* up = getParent();
        const auto* parentSprite = up && up != batchNode ? dynamic_cast<const Sprite*>(up) : nullptr;
        if (!isVisible() || (parentSprite && parentSprite->shouldBeHidden)) {
            // A hidden sprite keeps its atlas slot, so its quad is collapsed to a single point to
            // draw nothing. shouldBeHidden passes this on to child sprites.
            setPositions(&quad, 0, 0, 0, 0, 0);
            shouldBeHidden = true;
        } else {
            shouldBeHidden = false;
            // A direct child of the batch node is already in batch space through its own
            // transform. Deeper sprites multiply the parent's batch transform by their own, parent
            // first.
            if (!up || up == batchNode || !parentSprite)
                transformToBatch = getTransformToParent();
            else
                transformToBatch = parentSprite->transformToBatch * getTransformToParent();
            const float* m = transformToBatch.m;
            const float z = getPositionZ();
            const float x1 = offsetPosition.x;
            const float y1 = offsetPosition.y;
            const float x2 = x1 + rect.size.width;
            const float y2 = y1 + rect.size.height;
            // The matrix is stored by columns, with the translation in m[12] and m[13]. Scaled by
            // 2 and moved by (100, 50), the corner (5, 0) lands at (110, 50). The node's z is used
            // unchanged.
            const auto corner = [m, z](float x, float y) {
                return Vec3(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], z);
            };
            quad.bl.position = corner(x1, y1);
            quad.br.position = corner(x2, y1);
            quad.tl.position = corner(x1, y2);
            quad.tr.position = corner(x2, y2);
            setTextureCoords(rect);
        }
        // Hidden and visible quads are both uploaded, since the atlas would otherwise go on
        // showing the old one. A sprite without a valid slot skips the upload.
        if (textureAtlas && atlasIndex >= 0 && size_t(atlasIndex) < textureAtlas->getCapacity())
            textureAtlas->updateQuad(quad, size_t(atlasIndex));
        recursiveDirty = false;
        setDirty(false);
    }
    // Runs even when this sprite was clean, so Node's own update step is not skipped along with
    // the quad.
    Node::updateTransform();
}

}
