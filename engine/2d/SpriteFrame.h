#pragma once

#include <limits>

#include "base/Clonable.h"
#include "base/Object.h"
#include "base/Rect.h"
#include "base/Size.h"
#include "base/Vec2.h"

namespace ax {

class Texture2D;

// One image inside a texture: its rectangle, rotation and trimming. Polygon meshes, names and the
// texture file fallback are not built yet.
class SpriteFrame : public Object, public Clonable {
public:
    // A null texture is accepted. Rectangle, offset and size are in pixels.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);

    ~SpriteFrame() override;

    // Same texture and geometry; no anchor point and no centre rectangle.
    SpriteFrame* clone() const override;

    bool initWithTexture(Texture2D* newTexture, const Rect& newRectInPixels, bool isRotated,
                         const Vec2& newOffsetInPixels, const Size& newUntrimmedSizeInPixels);

    Texture2D* getTexture() const { return texture; }
    const Rect& getRect() const { return rect; }
    const Rect& getRectInPixels() const { return rectInPixels; }
    bool isRotated() const { return rotated; }
    const Vec2& getOffset() const { return offset; }
    const Size& getUntrimmedSize() const { return untrimmedSize; }
    const Vec2& getAnchorPoint() const { return anchorPoint; }
    void setAnchorPoint(const Vec2& point) { anchorPoint = point; }
    bool hasAnchorPoint() const { return anchorPoint.x == anchorPoint.x; }
    bool hasCenterRect() const { return centerRect.origin.x == centerRect.origin.x; }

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
};

}
