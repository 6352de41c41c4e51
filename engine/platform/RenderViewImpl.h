#pragma once

#include <string_view>

#include "base/Rect.h"
#include "platform/RenderView.h"

namespace ax {

// The desktop window's view. The window, its GL context and its input are not built yet: a view made
// here has no window, so it reports that the window should close and draws nothing.
class RenderViewImpl : public RenderView {
public:
    static RenderViewImpl* createWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor,
                                          bool resizable);

    bool initWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor, bool resizable);

    void end() override;
    bool isGraphicsContextReady() override { return hasWindow; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    bool windowShouldClose() override { return !hasWindow; }
    void pollEvents() override {}
    float getFrameZoomFactor() const override { return frameZoomFactor; }
    void* getWin32Window() override { return nullptr; }

private:
    float frameZoomFactor = 1.0f;
    bool hasWindow = false;
};

}
