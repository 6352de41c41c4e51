#include "render/WorldRenderer.h"

namespace kelvor {

WorldRenderer* WorldRenderer::create(WorldZone* zone)
{
    auto* renderer = new WorldRenderer(zone);
    if (!renderer->init()) {
        delete renderer;
        return nullptr;
    }
    renderer->autorelease();
    return renderer;
}

}
