#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "2d/sprites/SpritePolygon.h"
#include "2d/TextureProtocol.h"
#include "base/Node.h"
#include "base/TexturedVertex.h"
#include "renderer/BlendFunc.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/PixelFormat.h"
#include "renderer/backend/Types.h"

namespace ax {

class Data;
class SpriteBatchNode;
class SpriteFrame;
class TextureAtlas;

// A rectangle (or triangle mesh) cut out of a texture. It draws itself with its own triangles
// command, or, as a descendant of a sprite batch node, writes one quad into the batch's atlas.
// Texture rects, offsets and sizes are in points; positions are in the sprite's own space.
class Sprite : public Node, public TextureProtocol {
public:
    enum class RenderMode : uint32_t { QUAD = 0, POLYGON = 1, SLICE9 = 2, QUAD_BATCHNODE = 3 };

    static Sprite* create();
    static Sprite* createWithFile(std::string_view fileName);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTextureRect(Texture2D* texture, const Rect& rect, bool rotated);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(std::string_view name);

    ~Sprite() override;

    std::string getDescription() const override;

    // Blend and texture interfaces
    void setBlendFunc(const BlendFunc& newBlendFunc) override { blendFunc = newBlendFunc; }
    const BlendFunc& getBlendFunc() const override { return blendFunc; }
    Texture2D* getTexture() const override { return texture; }
    // Null shows the texture cache's white texture.
    void setTexture(Texture2D* newTexture) override;

    // Transform setters: in a batch they only mark the sprite (and once its children) dirty.
    void setScaleX(float scale) override;
    void setScaleY(float scale) override;
    void setScaleXY(float sx, float sy) override;
    void setScale(float scale) override;
    void setPositionXY(float x, float y) override;
    void setPosition(const Vec2& p) override;
    void setPositionZ(float z) override;
    void setSkewX(float angle) override;
    void setSkewY(float angle) override;
    void setAnchorPoint(const Vec2& anchor) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void setRotation(float angle) override;
    void setRotationSkewX(float angle) override;
    void setRotationSkewY(float angle) override;
    void setCornerPositioning(bool enabled) override;

    // Children: in a batch every child must be a sprite; others are refused.
    void addChildWithName(Node* child, int32_t z, std::string_view name) override;
    void addChildWithTag(Node* child, int32_t z, int32_t tag) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int32_t z) override;
    void sortAllChildren() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Batch mode: rewrites the quad in the atlas when dirty, then the children's.
    void updateTransform() override;

    void setColorPremultiplied(bool premultiplied) override;
    bool isColorPremultiplied() const override { return colorPremultiplied; }
    bool setProgramState(backend::ProgramState* state, bool handOver) override;
    bool setProgramType(int32_t type) override;
    bool init() override;

    // Batch membership
    virtual SpriteBatchNode* getBatchNode() const { return batchNode; }
    // Null: the sprite draws itself again.
    virtual void setBatchNode(SpriteBatchNode* newBatchNode);

    // Texture, rect and frame
    virtual void setTextureByFileName(std::string_view fileName);
    virtual void setTextureRectWithSize(const Rect& newRect, bool rotated, const Size& untrimmed);
    virtual void setTextureRect(const Rect& newRect);
    virtual void setVertexRect(const Rect& newRect) { rect = newRect; }
    // Nine-slice centre in fractions of the rect, origin top-left; (0, 0, 1, 1) turns slicing off.
    virtual void setCenterRectNormalized(const Rect& normalized);
    virtual Rect getCenterRectNormalized() const;
    // In points inside the rect, origin top-left.
    virtual void setCenterRect(const Rect& centerRect);
    virtual Rect getCenterRect() const;
    // A null frame leaves the sprite unchanged.
    virtual void setSpriteFrame(SpriteFrame* frame);
    // A name missing from the frame cache leaves the sprite unchanged.
    virtual void setSpriteFrameByName(std::string_view name);
    virtual bool isFrameDisplayed(const SpriteFrame* frame) const;
    // The frame set last, or a new autoreleased frame describing what the sprite shows.
    virtual SpriteFrame* getSpriteFrame() const;
    // A missing animation or an index beyond its frames leaves the sprite unchanged.
    virtual void setDisplayFrameFromAnimation(std::string_view animationName, uint32_t frameIndex);
    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool isDirty) { dirty = isDirty; }

    // Initialisations; every one ends in initWithTextureRectRotated.
    virtual bool initWithTextureRectRotated(Texture2D* newTexture, const Rect& newRect, bool rotated);
    virtual bool initWithTextureAndRect(Texture2D* newTexture, const Rect& newRect);
    virtual bool initWithTexture(Texture2D* newTexture);
    virtual bool initWithPolygon(const SpritePolygon& polygon);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(std::string_view name);
    virtual bool initWithFileAndRect(std::string_view name, const Rect& newRect);
    virtual bool initWithFileAndFormat(std::string_view name, backend::PixelFormat format);
    virtual bool initWithFile(std::string_view name);
    virtual bool initWithImage(const Data& imageData, std::string_view key);

    // Geometry
    virtual void setVertexLayout();
    virtual void setTextureCoordsForQuad(const Rect& texRect, TexturedQuad* target);
    virtual void setTextureCoords(const Rect& texRect) { setTextureCoordsForQuad(texRect, &quad); }
    virtual void setVertexCoords(const Rect& vertexRect, TexturedQuad* target);
    virtual void updateBlendFunc();
    virtual void markResortUpToBatchNode();
    virtual void setDirtyRecursively(bool isDirty);
    virtual void flipX();
    virtual void flipY();

    void setFlippedX(bool flipped);
    void setFlippedY(bool flipped);
    bool isFlippedX() const { return flippedX; }
    bool isFlippedY() const { return flippedY; }

    int32_t getAtlasIndex() const { return atlasIndex; }
    void setAtlasIndex(int32_t index) { atlasIndex = index; }
    TextureAtlas* getTextureAtlas() const { return textureAtlas; }
    void setTextureAtlas(TextureAtlas* atlas) { textureAtlas = atlas; }
    const TexturedQuad& getQuad() const { return quad; }
    const Rect& getTextureRect() const { return rect; }
    bool isTextureRectRotated() const { return rectRotated; }
    const Vec2& getOffsetPosition() const { return offsetPosition; }
    const Vec2& getStretchFactor() const { return stretchFactor; }
    RenderMode getRenderMode() const { return renderMode; }
    const SpritePolygon& getPolygonInfo() const { return polyInfo; }
    const std::string& getFileName() const { return fileName; }
    bool isInsideBounds() const { return insideBounds; }
    const Mat4& getTransformToBatch() const { return transformToBatch; }
    bool isStretchEnabled() const { return stretchEnabled; }
    void setStretchEnabled(bool enabled);
    void setAutoUpdateProgram(bool enabled) { autoUpdateProgram = enabled; }
    bool isResizeOnTextureRect() const { return resizeOnTextureRect; }
    void setResizeOnTextureRect(bool enabled) { resizeOnTextureRect = enabled; }
    TrianglesCommand& getTrianglesCommand() { return trianglesCommand; }

protected:
    Sprite() = default;

    void updateColor() override;
    void updateStretchFactor();
    void updatePoly();
    void setMVPMatrixUniform();
    // For sprites that keep their batched quad elsewhere: the next transform change marks them again.
    void clearDirtyFlags()
    {
        recursiveDirty = false;
        dirty = false;
    }

private:
    template <typename Init>
    static Sprite* make(Init&& initialise);

    void markDirtyAfterTransformChange();
    void updateQuadPoly();
    void updateSlice9Poly();
    void enterSlice9Mode();
    void leaveSlice9Mode();
    void resetQuadPositions();
    void flipPolygonVertices(bool horizontally);
    bool registerBatchChild(Node* child);

    TextureAtlas* textureAtlas = nullptr;
    int32_t atlasIndex = 0;
    SpriteBatchNode* batchNode = nullptr;
    bool dirty = false;
    bool recursiveDirty = false;
    bool shouldBeHidden = false;
    Mat4 transformToBatch;
    BlendFunc blendFunc = BlendFunc::DISABLE;
    Texture2D* texture = nullptr;
    SpriteFrame* spriteFrame = nullptr;
    TrianglesCommand trianglesCommand;
    backend::UniformLocation mvpMatrixLocation;
    // The projection generation the matrix uniform was last set for.
    uint64_t mvpGeneration = 0;
    Rect rect;
    bool rectRotated = false;
    // y counted from the bottom.
    Rect centerRectNormalized{0, 0, 1, 1};
    RenderMode renderMode = RenderMode::QUAD;
    Vec2 stretchFactor{1, 1};
    Size untrimmedSize;
    Vec2 offsetPosition;
    Vec2 unflippedOffset;
    TexturedQuad quad{};
    TexturedVertex* slice9Vertices = nullptr;
    uint16_t* slice9Indices = nullptr;
    SpritePolygon polyInfo;
    bool colorPremultiplied = false;
    bool flippedX = false;
    bool flippedY = false;
    bool insideBounds = true;
    std::string fileName;
    bool stretchEnabled = true;
    bool autoUpdateProgram = true;
    bool resizeOnTextureRect = true;
};

}
