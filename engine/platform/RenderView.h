/*
 * Gives the engine one abstract surface to draw on and take input from, whichever window system
 * lies beneath. A subclass must supply the GL context check, the buffer swap, the shutdown and the
 * native handle, while sizes, conversions and touches have base versions it may override. The
 * protected fields are the shared state: the frame size, the design size and the policy describe
 * the fit, and the scale and viewport rectangle carry its outcome to code that maps window
 * positions into the design area.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Object.h"
#include "base/math/Rect.h"
#include "base/math/Size.h"
#include "base/math/Vec2.h"

namespace ax {

// Only pointers and references to these appear below, so declarations are enough and the header
// needs none of their includes.
class EventTouch;
class Renderer;
class Scene;

// How the design area is fitted into the window's frame.
enum class ResolutionPolicy : int32_t {
    EXACT_FIT = 0,
    NO_BORDER = 1,
    SHOW_ALL = 2,
    FIXED_HEIGHT = 3,
    FIXED_WIDTH = 4,
    // The value a view starts with. RenderViewImpl ignores window resizes while it stands.
    UNKNOWN = 5,
};

// What the window's GL context is made with; set by the game before the window exists.
struct GraphicsContextAttributes {
    int32_t redBits = 8;
    int32_t greenBits = 8;
    int32_t blueBits = 8;
    int32_t alphaBits = 8;
    int32_t depthBits = 24;
    int32_t stencilBits = 8;
    int32_t multisamplingCount = 0;
    bool visible = true;
    bool decorated = true;
    // Becomes a swap interval of 1 or 0 once the context is current; it is not a window hint like
    // the fields above.
    bool vsync = true;
    void* parentWindow = nullptr;
};

// The view between the engine and the window: frame size, design resolution and its policy,
// viewport and scissor conversions, and raw platform touches turned into touch events.
class RenderView : public Object {
public:
    static constexpr uint32_t kMaxTouches = 15;

    ~RenderView() override;

    virtual void end() = 0;
    virtual bool isGraphicsContextReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollEvents() {}

    virtual Size getFrameSize() const { return frameSize; }
    // RenderViewImpl overrides this to resize the window too, and calls the base version by its
    // qualified name when the window already has its size.
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    virtual void setCursorVisible(bool) {}
    virtual int32_t getHiDpiFactor() const { return 1; }
    virtual bool setContentScaleFactor(float) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isHiDpiDisplay() const { return false; }

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    virtual Rect getSafeAreaRect() const;
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual Size getDesignResolutionSize() const { return designResolutionSize; }
    virtual void setViewPortInPoints(float x, float y, float width, float height);
    virtual void setScissorInPoints(float x, float y, float width, float height);
    virtual bool isScissorEnabled() const;
    virtual Rect getScissorRect() const;
    virtual void setViewName(std::string_view name) { viewName = name; }

    // The arrays run in parallel and hold count entries each. RenderViewImpl passes positions in
    // frame units, with the zoom already divided out.
    virtual void handleTouchesBegin(int32_t count, const intptr_t* ids, const float* xs, const float* ys);
    virtual void handleTouchesMove(int32_t count, const intptr_t* ids, const float* xs, const float* ys,
                                   const float* forces, const float* maxForces);
    virtual void handleTouchesMove(int32_t count, const intptr_t* ids, const float* xs, const float* ys);
    virtual void handleTouchesEnd(int32_t count, const intptr_t* ids, const float* xs, const float* ys);
    virtual void handleTouchesCancel(int32_t count, const intptr_t* ids, const float* xs, const float* ys);

    virtual void setIcon(const std::vector<std::string>&) {}
    virtual void setIcon(std::string_view) {}
    virtual void setDefaultIcon() {}
    virtual void* getWin32Window() = 0;

    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    const Rect& getViewportRect() const { return viewPortRect; }
    ResolutionPolicy getResolutionPolicy() const { return resolutionPolicy; }
    const std::string& getViewName() const { return viewName; }
    void updateDesignResolutionSize();
    void renderScene(Scene* scene, Renderer* renderer);

    // Shared by all views and read while a window is being created, so a later change does not
    // reach a window that is already open.
    static void setGraphicsContextAttributes(const GraphicsContextAttributes& attributes);
    static const GraphicsContextAttributes& getGraphicsContextAttributes();

protected:
    Size frameSize;
    Size designResolutionSize;
    Rect viewPortRect;
    std::string viewName;
    // Frame units per design unit. At a scale of 2, a cursor 100 units right of the viewport's
    // left edge is at design x 50.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    ResolutionPolicy resolutionPolicy = ResolutionPolicy::UNKNOWN;

    // A point of the frame as touches carry it: design resolution, from the top left.
    Vec2 toDesignPoint(float x, float y) const;

private:
    void applyResolutionPolicy();
    // Window pixels per frame unit: the HiDPI factor times the frame zoom.
    float pixelFactor() const { return float(getHiDpiFactor()) * getFrameZoomFactor(); }
    void handleTouchesEndOrCancel(int32_t code, int32_t count, const intptr_t* ids, const float* xs, const float* ys);
    static void dispatchTouches(EventTouch& event);
};

}
