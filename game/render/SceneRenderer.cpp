#include "render/SceneRenderer.h"

#include "gui/GameGui.h"
#include "render/WorldRenderer.h"

namespace kelvor {

SceneRenderer* SceneRenderer::create(WorldZone* zone)
{
    auto* renderer = new SceneRenderer();
    if (!renderer->initWithZone(zone)) {
        delete renderer;
        return nullptr;
    }
    renderer->autorelease();
    return renderer;
}

bool SceneRenderer::initWithZone(WorldZone* zone)
{
    if (!init())
        return false;
    worldRenderer = WorldRenderer::create(zone);
    if (!worldRenderer)
        return false;
    addChild(worldRenderer);
    gameGui = GameGui::create(zone);
    if (!gameGui)
        return false;
    addChild(gameGui);
    return true;
}

void SceneRenderer::update(float dt)
{
    Node::update(dt);
    if (worldRenderer)
        worldRenderer->update(dt);
    if (gameGui)
        gameGui->update(dt);
}

void SceneRenderer::leaveZone()
{
    if (worldRenderer)
        worldRenderer->leaveZone();
    if (gameGui)
        gameGui->leaveZone();
}

}
