#pragma once

#include <cstdint>

#include "base/Node.h"

namespace ax {

struct Viewport {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A view into the scene. Only the default viewport, shared by all cameras, is built yet.
class Camera : public Node {
public:
    static void setDefaultViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    static const Viewport& getDefaultViewport();
};

}
