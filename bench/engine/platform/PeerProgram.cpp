/*
 * Opens a plain engine window and drives the director's loop in it until a measurement ends.
 * openPeerWindow has to come first, because runUntilMeasured takes its view from the director.
 */
#include "PeerProgram.h"

#include <cstdlib>

#include "FrameMeasurement.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/RenderViewImpl.h"

namespace ax::bench {

RenderView* openPeerWindow(const char* name, int width, int height)
{
    // The game's depth and stencil buffers cost llvmpipe a clear of their own every frame, about as much
    // again as the colour's.
    GraphicsContextAttributes attributes;
    // Without this the display's refresh rate would cap the frame rate.
    attributes.vsync = false;
    attributes.depthBits = 0;
    attributes.stencilBits = 0;
    RenderView::setGraphicsContextAttributes(attributes);
    Director* director = Director::getInstance();
    director->setClearColor(Color4F(32 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1));
    RenderView* view = RenderViewImpl::createWithRect(name, Rect(0, 0, float(width), float(height)), 1.0f, false);
    director->setRenderView(view);
    view->setDesignResolutionSize(float(width), float(height), ResolutionPolicy::NO_BORDER);
    FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
    return view;
}

void runUntilMeasured(double warmupSeconds, double measureSeconds, const std::string& variant, int n)
{
    Director* director = Director::getInstance();
    RenderView* view = director->getRenderView();
    FrameMeasurement measurement(warmupSeconds, measureSeconds);
    // A reference of its own keeps the view valid for the calls in this loop even if the director
    // drops its reference.
    view->retain();
    int result = 1;
    while (!view->windowShouldClose()) {
        director->mainLoop();
        view->pollEvents();
        if (measurement.frame("kelvor", variant, n)) {
            result = 0;
            break;
        }
        if (measurement.pastHardStop())
            break;
    }
    view->release();
    // Skips static destructors and exit handlers, and does not flush stdio, so it relies on
    // FrameMeasurement::frame having flushed the RESULT line.
    std::_Exit(result);
}

}
