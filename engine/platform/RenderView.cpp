/*
 * Converts between the window's frame, the design resolution and pixels, and turns raw touch input
 * into touch events. The frame and design sizes feed applyResolutionPolicy, which derives the
 * scales and the viewport rectangle; the visible area, viewport, scissor and touch conversions all
 * read those, so they are meaningful only after it has run. A touch is followed by its platform id
 * from begin through move to end or cancel, and holds a slot in process-wide tables meanwhile.
 * Those tables have no lock, so the touch handlers must not run concurrently.
 */
#include "platform/RenderView.h"

#include <array>
#include <cmath>
#include <map>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventTouch.h"
#include "base/math/Mat4.h"
#include "base/Scene.h"
#include "base/events/Touch.h"
#include "renderer/Renderer.h"

namespace ax {

namespace {

constexpr float kZeroSize = 1.1920929e-7f;

GraphicsContextAttributes graphicsContextAttributes;

// One view per process, so the live touches are process-wide.
std::array<Touch*, RenderView::kMaxTouches> touchSlots{};
// Bit n is set while slot n is taken. The mask has 32 bits, so kMaxTouches must not exceed 32.
uint32_t touchSlotsInUse = 0;
std::map<intptr_t, uint32_t> touchIdToSlot;

// Takes the lowest free slot, so numbers are reused soon after a touch ends: with slots 0 and 2
// taken, the mask goes from 5 to 7 and 1 is returned. Gives -1 when every slot is taken.
int32_t takeFreeTouchSlot()
{
    for (uint32_t slot = 0; slot < RenderView::kMaxTouches; ++slot) {
        if (!(touchSlotsInUse & (1u << slot))) {
            touchSlotsInUse |= 1u << slot;
            return int32_t(slot);
        }
    }
    return -1;
}

Renderer* directorRenderer()
{
    return Director::getInstance()->getRenderer();
}

}

RenderView::~RenderView() = default;

// Until a design size is known the frame size stands in for it. The scales and the viewport are
// not recomputed here; that takes a call to updateDesignResolutionSize.
void RenderView::setFrameSize(float width, float height)
{
    frameSize = Size(width, height);
    if (std::fabs(designResolutionSize.width) < kZeroSize && std::fabs(designResolutionSize.height) < kZeroSize)
        designResolutionSize = frameSize;
}

// A zero width or height is ignored and leaves the earlier size and policy in force, since the
// scales are found by dividing by these values.
void RenderView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    if (width == 0.0f || height == 0.0f)
        return;
    designResolutionSize = Size(width, height);
    resolutionPolicy = policy;
    updateDesignResolutionSize();
}

void RenderView::updateDesignResolutionSize()
{
    if (frameSize.width <= 0.0f || frameSize.height <= 0.0f || designResolutionSize.width <= 0.0f ||
        designResolutionSize.height <= 0.0f)
        return;
    // The policy runs first because the fixed policies change the design size, and the director
    // has to receive the adjusted one.
    applyResolutionPolicy();
    Director::getInstance()->updateDesignResolution(designResolutionSize);
}

// For a 1920x1080 frame and a 960x640 design the raw scales are 2 and 1.6875. NO_BORDER takes 2:
// the viewport is 1920x1280 at y -100, cropping top and bottom. SHOW_ALL takes 1.6875: 1620x1080
// at x 150, leaving bars at the sides. Policies without a case keep both scales, so the design is
// stretched to fill the frame.
void RenderView::applyResolutionPolicy()
{
    scaleX = frameSize.width / designResolutionSize.width;
    scaleY = frameSize.height / designResolutionSize.height;
    switch (resolutionPolicy) {
    case ResolutionPolicy::NO_BORDER:
        scaleX = scaleY = std::max(scaleX, scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        scaleX = scaleY = std::min(scaleX, scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        scaleX = scaleY;
        // The design width gives way so that the height can stay fixed: 1920 / 1.6875 is 1137.8,
        // rounded up to 1138. Rounding up makes the viewport cover the frame's full width, at most
        // a fraction of a design unit too wide.
        designResolutionSize.width = std::ceil(frameSize.width / scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        scaleY = scaleX;
        designResolutionSize.height = std::ceil(frameSize.height / scaleY);
        break;
    default:
        break;
    }
    const float viewportWidth = designResolutionSize.width * scaleX;
    const float viewportHeight = designResolutionSize.height * scaleY;
    viewPortRect = Rect((frameSize.width - viewportWidth) * 0.5f, (frameSize.height - viewportHeight) * 0.5f,
                        viewportWidth, viewportHeight);
}

Size RenderView::getVisibleSize() const
{
    if (resolutionPolicy != ResolutionPolicy::NO_BORDER)
        return designResolutionSize;
    // Only NO_BORDER crops the design, so only there is the visible part smaller: in the 1920x1080
    // example it is 960x540 of 960x640.
    return Size(frameSize.width / scaleX, frameSize.height / scaleY);
}

Vec2 RenderView::getVisibleOrigin() const
{
    if (resolutionPolicy != ResolutionPolicy::NO_BORDER)
        return Vec2();
    // Half of the cropped amount lies on each side; in the same example the origin is (0, 50).
    return Vec2((designResolutionSize.width - frameSize.width / scaleX) * 0.5f,
                (designResolutionSize.height - frameSize.height / scaleY) * 0.5f);
}

Rect RenderView::getVisibleRect() const
{
    return Rect(getVisibleOrigin(), getVisibleSize());
}

Rect RenderView::getSafeAreaRect() const
{
    return getVisibleRect();
}

void RenderView::setViewPortInPoints(float x, float y, float width, float height)
{
    // Design points are scaled to frame units, shifted by the viewport's origin, and multiplied by
    // the pixel factor. With scale 2, viewport y -100 and factor 2, a y of 50 gives 200 - 200 = 0,
    // the frame's edge.
    const float factor = pixelFactor();
    Camera::setDefaultViewport(int32_t(x * scaleX * factor + viewPortRect.origin.x * factor),
                               int32_t(y * scaleY * factor + viewPortRect.origin.y * factor),
                               int32_t(width * scaleX * factor), int32_t(height * scaleY * factor));
}

void RenderView::setScissorInPoints(float x, float y, float width, float height)
{
    Renderer* renderer = directorRenderer();
    if (!renderer)
        return;
    const float factor = pixelFactor();
    renderer->setScissorRect(float(int32_t(x * scaleX * factor + viewPortRect.origin.x * factor)),
                             float(int32_t(y * scaleY * factor + viewPortRect.origin.y * factor)),
                             float(int32_t(width * scaleX * factor)), float(int32_t(height * scaleY * factor)));
}

bool RenderView::isScissorEnabled() const
{
    const Renderer* renderer = directorRenderer();
    return renderer && renderer->getScissorTest();
}

Rect RenderView::getScissorRect() const
{
    const Renderer* renderer = directorRenderer();
    if (!renderer)
        return Rect();
    // Inverts setScissorInPoints. That call cut its values to whole pixels, so the rectangle read
    // back can differ slightly from the one set.
    const ScissorRect& rect = renderer->getScissorRect();
    const float factor = pixelFactor();
    return Rect((float(rect.x) - viewPortRect.origin.x * factor) / (scaleX * factor),
                (float(rect.y) - viewPortRect.origin.y * factor) / (scaleY * factor),
                float(rect.width) / (scaleX * factor), float(rect.height) / (scaleY * factor));
}

void RenderView::renderScene(Scene* scene, Renderer* renderer)
{
    scene->render(renderer, Mat4::IDENTITY, nullptr);
}

// Takes frame coordinates, without the pixel factor. Points in the bars of SHOW_ALL fall outside
// the design area and are not clamped.
Vec2 RenderView::toDesignPoint(float x, float y) const
{
    return Vec2((x - viewPortRect.origin.x) / scaleX, (y - viewPortRect.origin.y) / scaleY);
}

void RenderView::dispatchTouches(EventTouch& event)
{
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void RenderView::handleTouchesBegin(int32_t count, const intptr_t* ids, const float* xs, const float* ys)
{
    EventTouch event;
    for (int32_t i = 0; i < count; ++i) {
        // An id that is already live keeps its touch; a second begin for it is ignored.
        if (touchIdToSlot.contains(ids[i]))
            continue;
        const int32_t slot = takeFreeTouchSlot();
        // With every slot taken the new touch is dropped. Its id is never stored, so later moves
        // and ends for it find nothing and are skipped as well.
        if (slot < 0)
            continue;
        // The touch stays in its slot across events until handleTouchesEndOrCancel releases it.
        auto* touch = new Touch();
        const Vec2 point = toDesignPoint(xs[i], ys[i]);
        touch->setTouchInfo(slot, point.x, point.y);
        touchSlots[size_t(slot)] = touch;
        touchIdToSlot[ids[i]] = uint32_t(slot);
        event.addTouch(touch);
    }
    if (!event.getTouches().empty())
        dispatchTouches(event);
}

void RenderView::handleTouchesMove(int32_t count, const intptr_t* ids, const float* xs, const float* ys,
                                   const float* forces, const float* maxForces)
{
    EventTouch event;
    for (int32_t i = 0; i < count; ++i) {
        auto found = touchIdToSlot.find(ids[i]);
        if (found == touchIdToSlot.end())
            continue;
        Touch* touch = touchSlots[found->second];
        if (!touch)
            return;
        const Vec2 point = toDesignPoint(xs[i], ys[i]);
        // Without force arrays, as in the shorter overload, both force values are passed as 0.
        touch->setTouchInfo(int32_t(found->second), point.x, point.y, forces ? forces[i] : 0.0f,
                            maxForces ? maxForces[i] : 0.0f);
        event.addTouch(touch);
    }
    if (event.getTouches().empty())
        return;
    event.setEventCode(EventTouch::EventCode::MOVED);
    dispatchTouches(event);
}

void RenderView::handleTouchesMove(int32_t count, const intptr_t* ids, const float* xs, const float* ys)
{
    handleTouchesMove(count, ids, xs, ys, nullptr, nullptr);
}

void RenderView::handleTouchesEnd(int32_t count, const intptr_t* ids, const float* xs, const float* ys)
{
    handleTouchesEndOrCancel(int32_t(EventTouch::EventCode::ENDED), count, ids, xs, ys);
}

void RenderView::handleTouchesCancel(int32_t count, const intptr_t* ids, const float* xs, const float* ys)
{
    handleTouchesEndOrCancel(int32_t(EventTouch::EventCode::CANCELLED), count, ids, xs, ys);
}

void RenderView::handleTouchesEndOrCancel(int32_t code, int32_t count, const intptr_t* ids, const float* xs,
                                          const float* ys)
{
    EventTouch event;
    for (int32_t i = 0; i < count; ++i) {
        auto found = touchIdToSlot.find(ids[i]);
        if (found == touchIdToSlot.end())
            continue;
        const uint32_t slot = found->second;
        Touch* touch = touchSlots[slot];
        if (!touch)
            continue;
        const Vec2 point = toDesignPoint(xs[i], ys[i]);
        touch->setTouchInfo(int32_t(slot), point.x, point.y);
        // The event takes the touch before the slot and id are cleared, as it is then the only
        // place from which the loop below can reach it. Clearing them before the dispatch lets a
        // listener's code see the slot as free already.
        event.addTouch(touch);
        touchSlots[slot] = nullptr;
        touchSlotsInUse &= ~(1u << slot);
        touchIdToSlot.erase(found);
    }
    if (event.getTouches().empty())
        return;
    event.setEventCode(EventTouch::EventCode(code));
    dispatchTouches(event);
    // Released only after the dispatch, because listeners still use the touches while the event is
    // being delivered.
    for (Touch* touch : event.getTouches())
        touch->release();
}

void RenderView::setGraphicsContextAttributes(const GraphicsContextAttributes& attributes)
{
    graphicsContextAttributes = attributes;
}

const GraphicsContextAttributes& RenderView::getGraphicsContextAttributes()
{
    return graphicsContextAttributes;
}

}
