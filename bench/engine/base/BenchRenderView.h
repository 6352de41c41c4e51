#pragma once

#include "platform/RenderView.h"

namespace ax::bench {

// A view without a window: every frame call returns at once.
class BenchRenderView : public RenderView {
public:
    BenchRenderView() { setFrameSize(1536.0f, 864.0f); }
    void end() override { release(); }
    bool isGraphicsContextReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getWin32Window() override { return nullptr; }
};

}
