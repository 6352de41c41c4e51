/*
 * Builds a stretchable window frame from a few sprites: one edge picture turned to four sides, one
 * corner picture turned to four corners, a background, and optionally a tiled fill and a tip that
 * splits its edge in two. The setters store values and mark the panel dirty, and visit lays the
 * pieces out before drawing, so several changes share one layout. Sides are numbered 1 to 4 from
 * the top clockwise, with 0 for none, while the matching edge pieces are 0 to 3. Touches are
 * claimed only when onTouchInside agrees.
 */
#include "gui/Panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/Event.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/Touch.h"
#include "base/Log.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"

namespace kelvor {

namespace {

constexpr size_t kBatchCapacity = 29;

// Edges 0 top, 1 right, 2 bottom, 3 left; corners 4 top-right, 5 bottom-right, 6 bottom-left, 7 top-left.
const ax::Vec2 kDirections[8] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
// The pieces an open side hides: its edge and its two corners.
const size_t kOpenSidePieces[4][3] = {{0, 4, 7}, {1, 4, 5}, {2, 5, 6}, {3, 6, 7}};

// An open side of 1 hides pieces 0, 4 and 7. Values outside 1 to 4 mean a closed frame.
bool hiddenByOpenSide(int32_t openSide, size_t piece)
{
    if (openSide < 1 || openSide > 4)
        return false;
    const size_t* hidden = kOpenSidePieces[openSide - 1];
    return std::find(hidden, hidden + 3, piece) != hidden + 3;
}

float widthOf(const ax::Sprite* sprite)
{
    return sprite ? sprite->getContentSize().width : 0.0f;
}

}

Panel* Panel::create(std::string_view style)
{
    auto* panel = new Panel();
    if (!panel->Node::init() || !panel->initWithStyle(style)) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    return panel;
}

bool Panel::initWithStyle(std::string_view name)
{
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage("guiv2.png");
    batch = texture ? ax::SpriteBatchNode::createWithTexture(texture, kBatchCapacity) : nullptr;
    if (!batch) {
        ax::logWarn("{}[Panel] Missing texture guiv2.png\n");
        return false;
    }
    batch->setOpacityInheritedByChildren(true);
    // The batch, background included, lies above the fill, which is added at order 0.
    addChildWithZOrder(batch, 1);
    setStyle(name);
    setTip(0, 0.5f);
    setOpenSide(0);
    setBorderScale(1.0f);
    // The minimum depends on style, tip, open side and border scale, so it is taken after those
    // are set.
    setContentSize(getMinimumSize());
    // Set on the panel as well as on the batch, so that fading the panel reaches the pieces two
    // levels down.
    setOpacityInheritedByChildren(true);
    return true;
}

// Returns null when the style lacks the frame, which the layout code checks for. The batch owns
// the sprite; the caller's pointer is valid only until the batch is emptied.
ax::Sprite* Panel::makePiece(const std::string& part)
{
    const std::string frame = fmt::format("panels/{}-{}", style, part);
    if (!ax::SpriteFrameCache::getInstance()->findFrame(frame)) {
        ax::logWarn("{}[Panel] Missing frame {}\n", frame);
        return nullptr;
    }
    ax::Sprite* sprite = ax::Sprite::createWithSpriteFrameName(frame);
    if (sprite)
        batch->addChild(sprite);
    return sprite;
}

void Panel::setStyle(std::string_view name)
{
    if (name == style && !style.empty())
        return;
    // Must be stored before any makePiece call, which builds frame names from it.
    style = std::string(name);
    // This frees the old sprites, so each pointer to a batch child has to be reassigned below.
    batch->removeAllChildrenWithCleanup(true);
    for (size_t i = 0; i < pieces.size(); ++i)
        pieces[i] = makePiece(i < 4 ? "top" : "corner");
    background = makePiece("background");
    if (background)
        background->setAnchorPoint({0.0f, 0.0f});
    tip = nullptr;
    tipEdge = nullptr;
    // The tip is optional, so its frame is looked up first and its absence logs nothing.
    if (ax::SpriteFrameCache::getInstance()->findFrame(fmt::format("panels/{}-tip", style))) {
        tip = makePiece("tip");
        // A second edge sprite: the tip's edge is drawn as two stretches with the tip between
        // them.
        tipEdge = makePiece("top");
    }
    if (!tip)
        tipSide = 0;
    styleScale = style.size() >= 5 && style.compare(style.size() - 5, 5, "brass") == 0 ? 0.65f : 1.0f;
    markDirty();
}

void Panel::setContentSize(const ax::Size& size)
{
    Node::setContentSize(size);
    markDirty();
}

// Measured on the corner piece: a corner 40 wide at style scale 0.65 and border scale 1 gives 26.
// Without a corner it is 0.
float Panel::getBorderThickness() const
{
    return borderScale * widthOf(pieces[4]) * styleScale;
}

// Room for two corners each way, plus the tip along its edge, halved across an open side. With 40
// by 40 corners, scales of 1, a tip 20 wide at the bottom and an open top, this gives 100 by 40.
ax::Size Panel::getMinimumSize() const
{
    const float c = styleScale * borderScale;
    const ax::Size corner = pieces[4] ? pieces[4]->getContentSize() : ax::Size();
    float width = 2.0f * c * corner.width;
    float height = 2.0f * c * corner.height;
    const float tipWidth = widthOf(tip);
    if (tipSide == 1 || tipSide == 3)
        width += tipWidth;
    else if (tipSide == 2 || tipSide == 4)
        height += tipWidth;
    if (openSide == 1 || openSide == 3)
        height /= 2.0f;
    else if (openSide == 2 || openSide == 4)
        width /= 2.0f;
    return ax::Size(std::max(width, 0.0f), std::max(height, 0.0f));
}

void Panel::setPanelSize(float width, float height, bool exact)
{
    if (exact) {
        setContentSize(ax::Size(width, height));
        return;
    }
    const ax::Size minimum = getMinimumSize();
    setContentSize(ax::Size(std::max(width, minimum.width), std::max(height, minimum.height)));
}

void Panel::setTip(int32_t side, float position)
{
    // The position is a fraction along the edge, from left to right or from bottom to top.
    position = std::clamp(position, 0.0f, 1.0f);
    if (!tip)
        side = 0;
    if (side != tipSide || position != tipPosition)
        markDirty();
    tipSide = side;
    tipPosition = position;
}

void Panel::setOpenSide(int32_t side)
{
    if (side != openSide)
        markDirty();
    openSide = side;
}

// Changes the border only; the content size stays, even if the minimum size now exceeds it.
void Panel::setBorderScale(float scale)
{
    if (scale != borderScale)
        markDirty();
    borderScale = scale;
}

void Panel::setFillTexture(const std::string& path, uint8_t opacity)
{
    // The old fill goes first, so an empty path or a failed load leaves the panel without one.
    if (fill) {
        fill->removeFromParentAndCleanup(true);
        fill = nullptr;
    }
    if (path.empty())
        return;
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage(path);
    if (!texture) {
        ax::logWarn("{}[Panel] Missing fill texture {}\n", path);
        return;
    }
    ax::backend::SamplerDescriptor sampler;
    // layout may ask for a texture rectangle larger than the image; repeating makes it tile, so a
    // 64 wide image covers 160 in two and a half copies. The setting applies to the cached texture
    // itself.
    sampler.sAddressMode = ax::backend::SamplerAddressMode::REPEAT;
    sampler.tAddressMode = ax::backend::SamplerAddressMode::REPEAT;
    texture->updateSamplerDescriptor(sampler);
    fill = ax::Sprite::createWithTexture(texture);
    fill->setAnchorPoint({0.0f, 0.0f});
    fill->setOpacity(opacity);
    addChildWithZOrder(fill, 0);
    markDirty();
}

// Moves the anchor to the tip, so that the panel's position is the spot the tip sits on. A tip at
// x 50 on the top of a 200 wide panel gives the anchor (0.25, 1). The anchor does not follow later
// changes of size or tip; call this again after them.
void Panel::anchorToTip()
{
    if (!tip)
        return;
    // The tip's position is only current after a layout.
    if (dirty)
        layout();
    const ax::Size& size = getContentSize();
    const ax::Vec2 point = tip->getPosition();
    const float fx = size.width > 0.0f ? point.x / size.width : 0.0f;
    const float fy = size.height > 0.0f ? point.y / size.height : 0.0f;
    switch (tipSide) {
    case 1:
        setAnchorPoint({fx, 1.0f});
        break;
    case 3:
        setAnchorPoint({fx, 0.0f});
        break;
    case 2:
        setAnchorPoint({1.0f, fy});
        break;
    case 4:
        setAnchorPoint({0.0f, fy});
        break;
    default:
        break;
    }
}

void Panel::layout()
{
    const float b = getBorderThickness();
    const ax::Size& size = getContentSize();
    float dx = 0.0f;
    float dy = 0.0f;
    // dx and dy shift the inside towards the open side by one border. With height 100 and border
    // 20, the background spans 20 to 80 when closed, 20 to 100 with an open top and 0 to 80 with
    // an open bottom.
    switch (openSide) {
    case 1:
        dy = b;
        break;
    case 2:
        dx = b;
        break;
    case 3:
        dy = -b;
        break;
    case 4:
        dx = -b;
        break;
    default:
        break;
    }
    if (background && background->getContentSize().width > 0.0f && background->getContentSize().height > 0.0f) {
        background->setScaleX((size.width - 2.0f * b + std::fabs(dx)) / background->getContentSize().width);
        background->setScaleY((size.height - 2.0f * b + std::fabs(dy)) / background->getContentSize().height);
        background->setPositionXY(std::min(dx, 0.0f) + b, std::min(dy, 0.0f) + b);
    }
    if (fill) {
        const float inset = 26.0f * borderScale;
        // Resizing the texture rectangle instead of scaling keeps the pattern at its own size.
        fill->setTextureRect(ax::Rect(0.0f, 0.0f, size.width - inset, size.height - inset));
        fill->setPositionXY(inset / 2.0f, inset / 2.0f);
    }
    for (size_t i = 0; i < pieces.size(); ++i)
        layoutPiece(i, b, dx, dy);
    // layoutPiece touches the tip only through the tip's edge, so with no side chosen it must be
    // hidden here.
    if (tip && tipSide == 0) {
        tip->setVisible(false);
        tipEdge->setVisible(false);
    }
    dirty = false;
}

void Panel::layoutPiece(size_t i, float b, float dx, float dy)
{
    ax::Sprite* piece = pieces[i];
    if (!piece)
        return;
    const bool isTipEdge = tip && tipSide > 0 && size_t(tipSide - 1) == i;
    if (hiddenByOpenSide(openSide, i)) {
        piece->setVisible(false);
        // A tip on the open side disappears together with its edge.
        if (isTipEdge) {
            tip->setVisible(false);
            tipEdge->setVisible(false);
        }
        return;
    }
    piece->setVisible(true);
    const ax::Size& size = getContentSize();
    const ax::Size frame = piece->getContentSize();
    if (frame.width <= 0.0f || frame.height <= 0.0f)
        return;
    const bool horizontal = i == 0 || i == 2;
    const float len = horizontal ? size.width : size.height;
    const float d = horizontal ? std::fabs(dx) : std::fabs(dy);
    if (i >= 4) {
        piece->setScale(b / frame.width);
    } else if (isTipEdge) {
        // What remains of the edge after both corners and the tip is shared out by tipPosition.
        // With length 200, border 20 and a tip drawn 40 wide, 120 remain; at position 0.25 the two
        // stretches are 30 and 90 long.
        const float length = (len - 2.0f * b - borderScale * widthOf(tip) * styleScale) / frame.width;
        piece->setScaleX(length * tipPosition);
        piece->setScaleY(b / frame.height);
        tipEdge->setScaleX(length * (1.0f - tipPosition));
        tipEdge->setScaleY(b / frame.height);
    } else {
        // Beside an open side the edge grows over the hidden corner. With width 200, border 20 and
        // the right side open, the top edge is 180 long and, moved by dx / 2, spans 20 to 200.
        piece->setScaleX((d - 2.0f * b + len) / frame.width);
        piece->setScaleY(b / frame.height);
    }
    const ax::Vec2 half(size.width / 2.0f, size.height / 2.0f);
    const ax::Vec2& direction = kDirections[i];
    // The centre lies half a border inside the outline in the piece's direction; an edge has 0 on
    // its other axis and stays in the middle there.
    ax::Vec2 position(half.x + (half.x - b / 2.0f) * direction.x, half.y + (half.y - b / 2.0f) * direction.y);
    if (horizontal)
        position.x += dx / 2.0f;
    else if (i < 4)
        position.y += dy / 2.0f;
    piece->setPosition(position);
    // The pictures are drawn for the top edge and the top-right corner, and each step turns them
    // clockwise. Scale acts before rotation, so scaleX is the length on vertical edges too.
    const float rotation = float(i % 4) * 90.0f;
    piece->setRotation(rotation);
    if (!isTipEdge)
        return;
    // Keeps the tip's centre two borders away from either end. In the example above t is 70: the
    // first stretch spans 20 to 50, the tip 50 to 90 and the second stretch 90 to 180.
    const float t = ax_util::lerpClamped(2.0f * b, len - 2.0f * b, tipPosition);
    if (horizontal) {
        piece->setPositionX(t / 2.0f);
        tip->setPositionXY(t, tipSide == 1 ? size.height : 0.0f);
        tipEdge->setPositionXY((t + size.width) / 2.0f, piece->getPositionY());
    } else {
        piece->setPositionY(t / 2.0f);
        tip->setPositionXY(tipSide == 2 ? size.width : 0.0f, t);
        tipEdge->setPositionXY(piece->getPositionX(), (t + size.height) / 2.0f);
    }
    tip->setRotation(rotation + 180.0f);
    tip->setScale(piece->getScaleY());
    tip->setVisible(true);
    tipEdge->setRotation(rotation);
    tipEdge->setVisible(true);
}

void Panel::onEnter()
{
    Node::onEnter();
    touchListener = ax::EventListenerTouchOneByOne::create();
    // Only a touch claimed by returning true is consumed; others go on to the next listener.
    touchListener->setConsumingTouches(true);
    touchListener->onTouchBegan = [this](ax::Touch* touch, ax::Event* event) { return onTouchBegan(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
}

void Panel::onExit()
{
    // The callback holds a bare this, so the listener is removed whenever the panel leaves the
    // scene; onEnter makes a new one.
    if (touchListener) {
        getEventDispatcher()->removeEventListener(touchListener);
        touchListener = nullptr;
    }
    Node::onExit();
}

// By default a panel claims nothing and lets touches through to what lies behind it.
bool Panel::onTouchInside(ax::Touch*)
{
    return false;
}

bool Panel::onTouchBegan(ax::Touch* touch, ax::Event* event)
{
    // A child of a hidden node still reports itself visible, so the whole parent chain is checked.
    for (const ax::Node* node = this; node; node = node->getParent())
        if (!node->isVisible() || !node->isRunning())
            return false;
    const ax::Size& size = getContentSize();
    if (!hitTestScreenPoint(touch->getLocation(), ax::Camera::getVisitingCamera(), getTransformFromWorld(),
                            ax::Rect(0.0f, 0.0f, size.width, size.height), nullptr))
        return false;
    if (!onTouchInside(touch))
        return false;
    event->stopPropagation();
    return true;
}

void Panel::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    // Runs before the children are visited, so they draw in their new places. A hidden panel stays
    // dirty and is laid out once it is visible.
    if (isVisible() && dirty)
        layout();
    Node::visit(renderer, parentTransform, parentFlags);
}

}
