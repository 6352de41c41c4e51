#pragma once

#include <cstdint>
#include <string_view>

#include "2d/sprites/Sprite.h"
#include "base/math/Rect.h"

namespace ax {
class SpriteFrame;
}

namespace ax::ui {

// A sprite cut into a three-by-three grid by a centre rectangle: stretching it keeps the corners,
// stretches the edges along one axis and the centre along both. The sprite's slice-9 mode draws it;
// this class works out the centre rectangle from cap insets given in points of the untrimmed image
// (x, y: left and top insets; width, height: the centre's size; the zero rectangle: thirds).
class Scale9Sprite : public Sprite {
public:
    enum class State : int32_t { NORMAL = 0, GRAY = 1 };
    enum class RenderingType : int32_t { SIMPLE = 0, SLICE = 1 };

    static Scale9Sprite* create();
    static Scale9Sprite* createWithSpriteFrameName(std::string_view frameName);

    bool init() override;
    bool initWithSpriteFrameName(std::string_view name) override;
    bool initWithFileAndRect(std::string_view name, const Rect& rect) override;
    bool initWithFile(std::string_view name) override;

    virtual bool initWithCapInsetsAndFile(const Rect& capInsets, std::string_view file);
    virtual bool initWithFileRectAndCapInsets(std::string_view file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithSpriteFrameAndCapInsets(SpriteFrame* frame, const Rect& capInsets);
    virtual bool initWithSpriteFrameNameAndCapInsets(std::string_view frameName, const Rect& capInsets);
    virtual void setSpriteFrameWithCapInsets(SpriteFrame* frame, const Rect& capInsets);
    virtual bool initWithSpriteRect(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& untrimmedSize, const Rect& capInsets);
    virtual bool initWithSpriteRectAndCapInsets(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool initWithSpriteRectRotated(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& untrimmedSize, const Rect& capInsets);
    virtual bool updateWithSpriteRectRotated(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);

    void setCapInsets(const Rect& capInsets);
    // The insets as a cap-inset rectangle of the untrimmed image.
    Rect getCapInsets() const;
    void setRenderingType(RenderingType type);
    RenderingType getRenderingType() const { return renderingType; }
    void setState(State value);
    State getState() const { return state; }
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return getContentSize(); }

    float getInsetLeft() const { return insetLeft; }
    float getInsetTop() const { return insetTop; }
    float getInsetRight() const { return insetRight; }
    float getInsetBottom() const { return insetBottom; }

protected:
    Scale9Sprite() = default;

private:
    // The untrimmed size and the offset of the trimmed image, as the current frame gives them.
    void readFrameGeometry();
    void configureSlices(Texture2D* texture, const Rect& capInsets);
    void reapplyCapInsets();
    template <typename Init>
    bool keepingInsets(Init&& initialise);

    bool ninePatchApplied = false;
    float insetLeft = 0.0f;
    float insetTop = 0.0f;
    float insetRight = 0.0f;
    float insetBottom = 0.0f;
    State state = State::NORMAL;
    RenderingType renderingType = RenderingType::SLICE;
    Size untrimmed;
    Vec2 trimOffset;
};

}
