#include "platform/RenderViewImpl.h"

namespace ax {

RenderViewImpl* RenderViewImpl::createWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor,
                                               bool resizable)
{
    auto* view = new RenderViewImpl();
    if (!view->initWithRect(viewName, rect, frameZoomFactor, resizable)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool RenderViewImpl::initWithRect(std::string_view viewName, const Rect& rect, float zoom, bool)
{
    setViewName(viewName);
    frameZoomFactor = zoom;
    // The frame takes the size the window is asked for.
    setFrameSize(float(int(rect.size.width * zoom)) / zoom, float(int(rect.size.height * zoom)) / zoom);
    updateDesignResolutionSize();
    return true;
}

void RenderViewImpl::end()
{
    hasWindow = false;
    release();
}

}
