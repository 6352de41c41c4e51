/*
 * Turns cap insets into the centre rectangle that the sprite's slice-9 drawing stretches. The init
 * and update methods follow one sequence: Sprite takes the image or frame, readFrameGeometry notes
 * the untrimmed size and trim offset, and then the insets are set. That order matters, because
 * setCapInsets measures against the noted geometry. Methods that go through configureSlices let a
 * texture's nine-patch data take precedence over the insets passed in; the others call
 * setCapInsets directly.
 */
#include "ui/Scale9Sprite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "2d/sprites/SpriteFrame.h"
#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/ProgramType.h"

namespace ax::ui {

namespace {
// Serves as the test for "not given". The origin counts as well, so an empty rectangle at (5, 5)
// is not zero.
bool isZeroRect(const Rect& rect)
{
    return std::fabs(rect.origin.x) < FLT_EPSILON && std::fabs(rect.origin.y) < FLT_EPSILON &&
           std::fabs(rect.size.width) < FLT_EPSILON && std::fabs(rect.size.height) < FLT_EPSILON;
}

// The one-pixel border of a nine-patch image; 1.3 rather than 1 keeps filtering off the border.
constexpr float kNinePatchBorderInset = 1.3f;
// Counts both sides: one pixel at each end of an axis.
constexpr float kNinePatchBorderWidth = 2.0f;
}

Scale9Sprite* Scale9Sprite::create()
{
    auto* sprite = new Scale9Sprite();
    if (!sprite->init()) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(std::string_view frameName)
{
    auto* sprite = new Scale9Sprite();
    if (!sprite->initWithSpriteFrameNameAndCapInsets(frameName, Rect())) {
        delete sprite;
        logError("{}Could not allocate Scale9Sprite()\n");
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

void Scale9Sprite::readFrameGeometry()
{
    const SpriteFrame* frame = getSpriteFrame();
    // Without a frame nothing was trimmed, so the texture rectangle is the whole image and the
    // offset is zero.
    untrimmed = frame ? frame->getUntrimmedSize() : getTextureRect().size;
    trimOffset = frame ? frame->getOffset() : Vec2();
}

bool Scale9Sprite::init()
{
    const bool done = Sprite::init();
    readFrameGeometry();
    // The null texture skips the nine-patch lookup, and the zero rectangle asks for thirds.
    configureSlices(nullptr, Rect());
    return done;
}

template <typename Init>
bool Scale9Sprite::keepingInsets(Init&& initialise)
{
    // Must be read before the load, while the insets and the untrimmed size still belong to the
    // old image. What is kept is the rectangle, not four margins: (10, 10, 20, 20) from a 40 by 40
    // image, reapplied to an 80 by 80 one, keeps left at 10 and the centre at 20, while right
    // grows from 10 to 50.
    const Rect kept = getCapInsets();
    const bool done = initialise();
    // On failure the stored insets and geometry are not recomputed.
    if (!done)
        return false;
    readFrameGeometry();
    configureSlices(getTexture(), kept);
    return true;
}

bool Scale9Sprite::initWithFile(std::string_view name)
{
    return keepingInsets([&] { return Sprite::initWithFile(name); });
}

bool Scale9Sprite::initWithFileAndRect(std::string_view name, const Rect& rect)
{
    return keepingInsets([&] { return Sprite::initWithFileAndRect(name, rect); });
}

bool Scale9Sprite::initWithSpriteFrameName(std::string_view name)
{
    return keepingInsets([&] { return Sprite::initWithSpriteFrameName(name); });
}

bool Scale9Sprite::initWithCapInsetsAndFile(const Rect& capInsets, std::string_view file)
{
    const bool done = Sprite::initWithFile(file);
    readFrameGeometry();
    configureSlices(getTexture(), capInsets);
    return done;
}

bool Scale9Sprite::initWithFileRectAndCapInsets(std::string_view file, const Rect& rect, const Rect& capInsets)
{
    // A zero rectangle stands for the whole file.
    const bool done = isZeroRect(rect) ? Sprite::initWithFile(file) : Sprite::initWithFileAndRect(file, rect);
    readFrameGeometry();
    configureSlices(getTexture(), capInsets);
    return done;
}

bool Scale9Sprite::initWithSpriteFrameAndCapInsets(SpriteFrame* frame, const Rect& capInsets)
{
    const bool done = Sprite::initWithSpriteFrame(frame);
    readFrameGeometry();
    configureSlices(getTexture(), capInsets);
    return done;
}

bool Scale9Sprite::initWithSpriteFrameNameAndCapInsets(std::string_view frameName, const Rect& capInsets)
{
    const bool done = Sprite::initWithSpriteFrameName(frameName);
    readFrameGeometry();
    configureSlices(getTexture(), capInsets);
    return done;
}

void Scale9Sprite::setSpriteFrameWithCapInsets(SpriteFrame* frame, const Rect& capInsets)
{
    // The frame goes in first because readFrameGeometry reads it back from the sprite.
    setSpriteFrame(frame);
    readFrameGeometry();
    setCapInsets(capInsets);
}

bool Scale9Sprite::initWithSpriteRect(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                      const Size& untrimmedSize, const Rect& capInsets)
{
    // With no texture to share, the sprite is set up from the rectangle alone, and the insets are
    // still recorded for it unless a nine-patch centre is in force.
    if (!sprite || !sprite->getTexture()) {
        const bool done = Sprite::initWithTextureRectRotated(nullptr, rect, rotated);
        readFrameGeometry();
        if (!ninePatchApplied)
            setCapInsets(capInsets);
        return done;
    }
    Texture2D* texture = sprite->getTexture();
    Rect frameRect = rect;
    if (isZeroRect(frameRect))
        frameRect.size = texture->getContentSize();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, frameRect, rotated, offset, untrimmedSize);
    const bool done = Sprite::initWithSpriteFrame(frame);
    readFrameGeometry();
    configureSlices(texture, capInsets);
    return done;
}

bool Scale9Sprite::initWithSpriteRectAndCapInsets(Sprite* sprite, const Rect& rect, const Rect& capInsets)
{
    return initWithSpriteRectRotated(sprite, rect, false, capInsets);
}

bool Scale9Sprite::initWithSpriteRectRotated(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    // No offset and an untrimmed size equal to the rectangle describe an image without trimming.
    return initWithSpriteRect(sprite, rect, rotated, Vec2(), rect.size, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& untrimmedSize, const Rect& capInsets)
{
    if (!sprite) {
        logError("{}[Scale9Sprite] updateWithSprite: the sprite is null\n");
        return false;
    }
    // The frame is built from pixels while the arguments are in points: at a factor of 2, (10, 5,
    // 40, 30) becomes (20, 10, 80, 60). The cap insets stay in points, as setCapInsets expects.
    const float scale = Director::getInstance()->getContentScaleFactor();
    const Rect pixels(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale);
    SpriteFrame* frame = SpriteFrame::createWithTexture(sprite->getTexture(), pixels, rotated, offset * scale,
                                                        untrimmedSize * scale);
    setSpriteFrame(frame);
    readFrameGeometry();
    setCapInsets(capInsets);
    return true;
}

bool Scale9Sprite::updateWithSpriteRectRotated(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return updateWithSprite(sprite, rect, rotated, Vec2(), rect.size, capInsets);
}

void Scale9Sprite::configureSlices(Texture2D* texture, const Rect& capInsets)
{
    if (texture && texture->hasNinePatchInfo()) {
        const Rect center = texture->getNinePatchCenterRect(getSpriteFrame());
        if (!isZeroRect(center)) {
            Rect inner = getTextureRect();
            // Cuts the marker border out of the drawn area: a 52 by 52 rectangle at the origin
            // becomes (1.3, 1.3, 50, 50).
            inner.origin.x += kNinePatchBorderInset;
            inner.origin.y += kNinePatchBorderInset;
            inner.size.width -= kNinePatchBorderWidth;
            inner.size.height -= kNinePatchBorderWidth;
            setTextureRect(inner);
            // The cropped rectangle now counts as the full image, so setCapInsets measures the
            // centre against it with no trim margin.
            untrimmed = inner.size;
            trimOffset = Vec2();
            ninePatchApplied = true;
            setCapInsets(center);
        }
    }
    // Once the texture's own centre is in use, the caller's insets must not overwrite it.
    if (!ninePatchApplied)
        setCapInsets(capInsets);
}

Rect Scale9Sprite::getCapInsets() const
{
    // Inverse of the stored form: the centre size is what the two opposite insets leave of the
    // untrimmed size.
    return Rect(insetLeft, insetTop, untrimmed.width - insetLeft - insetRight,
                untrimmed.height - insetTop - insetBottom);
}

void Scale9Sprite::setCapInsets(const Rect& capInsets)
{
    const float w = untrimmed.width;
    const float h = untrimmed.height;
    // For a 90 by 60 image the zero rectangle gives (30, 20, 30, 20), that is 30 at left and right
    // and 20 at top and bottom.
    Rect insets = isZeroRect(capInsets) ? Rect(w / 3.0f, h / 3.0f, w / 3.0f, h / 3.0f) : capInsets;
    // Each value is compared with the image on its own. With a width of 50, an x of 60 falls back
    // to 0 and a centre width of 80 to 1.
    if (insets.origin.x > w)
        insets.origin.x = 0.0f;
    if (insets.origin.y > h)
        insets.origin.y = 0.0f;
    if (insets.size.width > w)
        insets.size.width = 1.0f;
    if (insets.size.height > h)
        insets.size.height = 1.0f;
    insetLeft = insets.origin.x;
    insetTop = insets.origin.y;
    insetRight = w - insets.origin.x - insets.size.width;
    insetBottom = h - insets.origin.y - insets.size.height;

    // Into the texture rectangle, which a trimmed frame makes smaller than the untrimmed image.
    const Rect& texture = getTextureRect();
    // Subtracts the margin trimmed from the left. An untrimmed width of 100, a trimmed width of 80
    // and an offset of 5 give a margin of 10 + 5 = 15, so an inset of 30 lands at 15 in the
    // texture. The vertical offset has the opposite sign because insets count down from the top.
    const float x = insets.origin.x - ((w - texture.size.width) * 0.5f + trimOffset.x);
    const float y = insets.origin.y - ((h - texture.size.height) * 0.5f - trimOffset.y);
    // Clips the centre to the pixels that exist: with x at -5 and a centre width of 20, left
    // becomes 0 and the width 15.
    const float left = std::max(0.0f, x);
    const float top = std::max(0.0f, y);
    const Rect center(left, top, std::min(texture.size.width, x + insets.size.width) - left,
                      std::min(texture.size.height, y + insets.size.height) - top);
    // In SIMPLE or polygon mode the insets are stored above but not applied to the drawing.
    if (renderingType == RenderingType::SLICE && getRenderMode() != RenderMode::POLYGON)
        setCenterRect(center);
}

void Scale9Sprite::reapplyCapInsets()
{
    if (renderingType == RenderingType::SLICE)
        setCapInsets(getCapInsets());
}

void Scale9Sprite::setRenderingType(RenderingType type)
{
    if (getRenderMode() == RenderMode::POLYGON) {
        logWarn("{}Scale9Sprite::setRenderingType() can't be called when using POLYGON render modes\n");
        return;
    }
    if (type == renderingType)
        return;
    // Must be set before reapplyCapInsets, which does nothing unless the type is already SLICE.
    renderingType = type;
    // SLICE restores the centre from the insets kept meanwhile. SIMPLE makes the centre the whole
    // image, so no border is left and everything stretches evenly.
    if (type == RenderingType::SLICE)
        reapplyCapInsets();
    else
        setCenterRectNormalized(Rect(0.0f, 0.0f, 1.0f, 1.0f));
}

void Scale9Sprite::setState(State value)
{
    // An unchanged state leaves the current program alone, including one set from elsewhere.
    if (value == state)
        return;
    state = value;
    if (value == State::NORMAL)
        setProgramType(int32_t(backend::ProgramType::POSITION_TEXTURE_COLOR));
    else if (value == State::GRAY)
        setProgramType(int32_t(backend::ProgramType::GRAY_SCALE));
}

}
