#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "2d/sprites/SpritePolygon.h"
#include "base/Clonable.h"
#include "base/Object.h"
#include "base/math/Rect.h"
#include "base/math/Size.h"
#include "base/math/Vec2.h"

namespace ax {

class Texture2D;

// One image inside a texture: its rectangle, rotation and trimming, and optionally a polygon mesh, an
// anchor point for the sprites that show it and a nine-slice centre rectangle.
class SpriteFrame : public Object, public Clonable {
public:
    // A null texture is accepted. Rectangle, offset and size are in pixels.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);

    ~SpriteFrame() override;

    // Same texture, geometry and polygon; no name, texture file, anchor point or centre rectangle.
    SpriteFrame* clone() const override;

    bool initWithTexture(Texture2D* newTexture, const Rect& newRectInPixels, bool isRotated,
                         const Vec2& newOffsetInPixels, const Size& newUntrimmedSizeInPixels);

    // Without a texture, the texture cache's image for the texture file name (looked up on every call).
    Texture2D* getTexture() const;
    const Rect& getRect() const { return rect; }
    const Rect& getRectInPixels() const { return rectInPixels; }
    bool isRotated() const { return rotated; }
    const Vec2& getOffset() const { return offset; }
    const Vec2& getOffsetInPixels() const { return offsetInPixels; }
    const Size& getUntrimmedSize() const { return untrimmedSize; }
    const Size& getUntrimmedSizeInPixels() const { return untrimmedSizeInPixels; }
    const Vec2& getAnchorPoint() const { return anchorPoint; }
    void setAnchorPoint(const Vec2& point) { anchorPoint = point; }
    bool hasAnchorPoint() const { return anchorPoint.x == anchorPoint.x; }
    bool hasCenterRect() const { return centerRect.origin.x == centerRect.origin.x; }
    // In points.
    const Rect& getCenterRect() const { return centerRect; }
    void setCenterRect(const Rect& rectInPoints) { centerRect = rectInPoints; }

    const SpritePolygon& getPolygonInfo() const { return polyInfo; }
    // Deep copy.
    void setPolygonInfo(const SpritePolygon& polygon) { polyInfo = polygon; }
    bool hasPolygonInfo() const { return polyInfo.getVertCount() != 0; }

    const std::string& getName() const { return name; }
    void setName(std::string_view newName) { name = newName; }
    const std::string& getTextureFileName() const { return textureFileName; }
    void setTextureFileName(std::string_view fileName) { textureFileName = fileName; }

private:
    SpriteFrame() = default;

    static constexpr float kAbsent = std::numeric_limits<float>::quiet_NaN();

    Vec2 offset;
    // NaN in x: none.
    Vec2 anchorPoint{kAbsent, kAbsent};
    Size untrimmedSize;
    Rect rectInPixels;
    bool rotated = false;
    Rect rect;
    // NaN in x: none.
    Rect centerRect{kAbsent, kAbsent, kAbsent, kAbsent};
    Vec2 offsetInPixels;
    Size untrimmedSizeInPixels;
    Texture2D* texture = nullptr;
    std::string name;
    std::string textureFileName;
    SpritePolygon polyInfo;
};

}
