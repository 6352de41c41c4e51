/*
 * Builds a scroll bar from three sprites, a stretched body between two half-circle caps, and
 * places it from the scroll view's inner container. onScrolled does the layout: it turns the
 * container's size and position into a length and an offset, and restarts the fade timer. update
 * then lowers the shown opacity frame by frame until the timer runs out, unless a touch holds it.
 * The layout is worked out for an upright bar, and a horizontal one is the same node turned by 90
 * degrees.
 */
#include "ui/ScrollViewBar.h"

#include <algorithm>
#include <cmath>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFromBase64.h"
#include "base/Color.h"
#include "base/Log.h"
#include "ui/layouts/Layout.h"
#include "ui/ScrollView.h"

namespace ax::ui {

namespace {
// 12x6: the upper half of a white disc with soft edges, flat side down (palette with transparency).
constexpr const char* kHalfCircleImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAAGCAMAAADAMI+zAAAAMFBMVEX/////////////////////////////////////////////"
    "//////////////////9Or7hAAAAAEHRSTlMAESIzRFVmd4iZqrvM3e7/dpUBFQAAACxJREFUeNpjYGBgYOfh5+dhZwABRiATBHgY"
    "gRwoG8gDquGHA3aEBEiKHwkAAG4LA0/63DlYAAAAAElFTkSuQmCC";
// 12x1, opaque white.
constexpr const char* kBodyImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAABCAYAAADq6085AAAADElEQVR42mP4TyIAAJPVL9H9FOSBAAAAAElFTkSuQmCC";
constexpr const char* kHalfCircleKey = "/__halfCircleImage";
constexpr const char* kBodyKey = "/__bodyImage";
// Pulling the content past an edge shortens the bar as if the content were this much longer.
constexpr float kOutOfBoundaryStretch = 20.0f;
const Color3B kBarColor(52, 65, 87);
}

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, Direction direction)
{
    auto* bar = new ScrollViewBar(parent, direction);
    if (!bar->init()) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

ScrollViewBar::ScrollViewBar(ScrollView* parent, Direction direction) : parent(parent), direction(direction)
{
    // The colour and opacity are set on this node, so the three sprites must inherit them to
    // change at all.
    setColorInheritedByChildren(true);
    setOpacityInheritedByChildren(true);
}

bool ScrollViewBar::init()
{
    if (!ProtectedNode::init())
        return false;
    upperHalfCircle = utils::createSpriteWithBase64(kHalfCircleImage, kHalfCircleKey);
    body = utils::createSpriteWithBase64(kBodyImage, kBodyKey);
    if (!upperHalfCircle || !body) {
        logError("{}[ScrollViewBar] The built-in bar images do not decode\n");
        return false;
    }
    // Anchored on its flat side, so setLength can put the cap right on the end of the body.
    upperHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(upperHalfCircle);
    // The second cap shows the same part of the same texture. Its negative scale flips it about
    // the anchor, so it hangs below the body's start.
    lowerHalfCircle = Sprite::createWithTextureRect(upperHalfCircle->getTexture(), upperHalfCircle->getTextureRect(),
                                                    upperHalfCircle->isTextureRectRotated());
    lowerHalfCircle->setScaleY(-1.0f);
    lowerHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(lowerHalfCircle);
    body->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(body);
    setColor(kBarColor);
    // Gives the bar a first length and place. With auto-hide on this also starts the timer and
    // shows the bar, so the two lines after it must follow to leave it hidden.
    onScrolled(Vec2());
    show(0);
    autoHideRemainingTime = 0.0f;
    if (direction == Direction::HORIZONTAL)
        setRotation(90.0f);
    return true;
}

void ScrollViewBar::onEnter()
{
    ProtectedNode::onEnter();
    scheduleUpdate();
}

void ScrollViewBar::onScrolled(const Vec2& outOfBoundary)
{
    if (autoHideEnabled) {
        autoHideRemainingTime = autoHideTime;
        show(barOpacity);
    }
    const Layout* inner = parent->getInnerContainer();
    const bool vertical = direction == Direction::VERTICAL;
    float innerExtent = vertical ? inner->getContentSize().height : inner->getContentSize().width;
    const float viewExtent = vertical ? parent->getContentSize().height : parent->getContentSize().width;
    const float out = vertical ? outOfBoundary.y : outOfBoundary.x;
    const float position = -(vertical ? inner->getPositionY() : inner->getPositionX());

    float denominator = innerExtent - viewExtent;
    // With a view of 200, content of 400 and margins of 20 the length is 160 * 200 / 400 = 80;
    // pulled 10 past the edge it is 160 * 200 / 600, about 53.
    if (out != 0.0f) {
        innerExtent += std::fabs(out) * kOutOfBoundaryStretch;
        denominator += std::fabs(out);
    }
    // Content as long as the view leaves nothing to scroll, and the zero denominator then means
    // the start.
    const float ratio = denominator == 0.0f ? 0.0f : std::clamp(position / denominator, 0.0f, 1.0f);
    // An empty view or container has no bar, rather than one of infinite or undefined length.
    const float length =
        innerExtent > 0.0f ? std::fabs(viewExtent - 2.0f * marginForLength) * (viewExtent / innerExtent) : 0.0f;
    setLength(length);
    // The ratio spreads the free space between the margins: for view 200, length 80 and ratio 0.5
    // the offset is (200 - 80 - 40) * 0.5 + 20 = 60.
    const float offset = (viewExtent - length - 2.0f * marginForLength) * ratio + marginForLength;
    if (vertical)
        setPositionXY(parent->getContentSize().width - marginFromBoundary, offset);
    else
        setPositionXY(offset, marginFromBoundary);
}

// Stretches the body alone and moves the upper cap to its end, which keeps the caps round.
void ScrollViewBar::setLength(float length)
{
    const float bodyHeight = body->getTextureRect().size.height;
    body->setScaleY(bodyHeight > 0.0f ? length / bodyHeight : 0.0f);
    upperHalfCircle->setPositionY(body->getPositionY() + length);
}

float ScrollViewBar::getLength() const
{
    return body->getTextureRect().size.height * body->getScaleY();
}

void ScrollViewBar::update(float dt)
{
    if (!autoHideEnabled || autoHideRemainingTime <= 0.0f || touching)
        return;
    autoHideRemainingTime = std::max(0.0f, autoHideRemainingTime - dt);
    // Fades in proportion to the time left: with 0.1 of 0.2 seconds remaining, an opacity of 102
    // shows as 51.
    show(uint8_t(autoHideRemainingTime / autoHideTime * float(barOpacity)));
}

void ScrollViewBar::onTouchBegan()
{
    if (autoHideEnabled)
        touching = true;
}

void ScrollViewBar::onTouchEnded()
{
    if (!autoHideEnabled)
        return;
    touching = false;
    // A bar that is still visible gets its full time again, while one already faded out stays
    // hidden.
    if (autoHideRemainingTime > 0.0f)
        autoHideRemainingTime = autoHideTime;
}

void ScrollViewBar::setAutoHideEnabled(bool enabled)
{
    if (enabled == autoHideEnabled)
        return;
    autoHideEnabled = enabled;
    if (!enabled)
        show(255);
    else if (!touching && autoHideRemainingTime <= 0.0f)
        show(0);
}

Vec2 ScrollViewBar::getPositionFromCorner() const
{
    if (direction == Direction::VERTICAL)
        return Vec2(marginFromBoundary, marginForLength);
    return Vec2(marginForLength, marginFromBoundary);
}

// Stores the margins without moving the bar; they take effect at the next onScrolled.
void ScrollViewBar::setPositionFromCorner(const Vec2& position)
{
    if (direction == Direction::VERTICAL) {
        marginFromBoundary = position.x;
        marginForLength = position.y;
    } else {
        marginForLength = position.x;
        marginFromBoundary = position.y;
    }
}

float ScrollViewBar::getWidth() const
{
    return body->getBoundingBox().size.width;
}

void ScrollViewBar::setWidth(float width)
{
    const float bodyWidth = body->getContentSize().width;
    if (bodyWidth <= 0.0f)
        return;
    const float factor = width / bodyWidth;
    body->setScaleX(factor);
    upperHalfCircle->setScale(factor);
    // Negative on both axes, which keeps the cap upside down; the sideways mirroring does not show
    // on a symmetrical half disc.
    lowerHalfCircle->setScale(-factor);
}

}
