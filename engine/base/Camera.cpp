#include "base/Camera.h"

namespace ax {

namespace {
Viewport defaultViewport;
}

void Camera::setDefaultViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    defaultViewport = {x, y, width, height};
}

const Viewport& Camera::getDefaultViewport()
{
    return defaultViewport;
}

}
