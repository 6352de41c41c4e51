#pragma once

#include <string>
#include <vector>

#include "base/events/EventDispatcher.h"
#include "base/Scene.h"
#include "platform/RenderView.h"

namespace ax::test {

// What the director, view and scene did, in order, as short names.
using CallLog = std::vector<std::string>;

// A window-less view that records the calls it gets and asks to close after a number of swaps.
class RecordingRenderView : public RenderView {
public:
    RecordingRenderView(CallLog& log, float width, float height, int closeAfterSwaps = -1);

    void end() override;
    bool isGraphicsContextReady() override { return !ended; }
    void swapBuffers() override;
    void setIMEKeyboardState(bool) override {}
    bool windowShouldClose() override;
    void pollEvents() override { log.push_back("view pollEvents"); }
    void* getWin32Window() override { return nullptr; }

    int swaps = 0;

private:
    CallLog& log;
    int closeAfterSwaps;
    bool ended = false;
};

// A scene that records its life-cycle calls and renders.
class RecordingScene : public Scene {
public:
    explicit RecordingScene(CallLog& log) : log(log) {}

    void onEnter() override;
    void afterEnter() override { log.push_back("scene afterEnter"); }
    void beforeExit() override { log.push_back("scene beforeExit"); }
    void onExit() override;
    void cleanup() override { log.push_back("scene cleanup"); }
    void render(Renderer*, const Mat4&, const Mat4*) override { log.push_back("scene render"); }

private:
    CallLog& log;
};

// Records the names of the custom events the dispatcher delivers.
class EventRecorder : public EventDispatcher::Observer {
public:
    explicit EventRecorder(CallLog& log) : log(log) {}
    void eventDispatched(const Event& event) override;

    int touchEvents = 0;
    std::vector<size_t> touchCounts;
    std::vector<int> touchCodes;
    // Slot ids and view locations of the touches of the latest touch event.
    std::vector<int32_t> lastTouchIds;
    std::vector<Vec2> lastTouchPoints;

private:
    CallLog& log;
};

}
