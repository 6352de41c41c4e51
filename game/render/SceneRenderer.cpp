/*
 * Joins a zone's world renderer and heads-up display under one node and forwards enter, update and
 * leave to both, world first. create() hands out a renderer only when both children were made, so
 * the forwarding methods use them without null checks. The loading indicator stands apart: it is
 * made on demand and afterwards only shown, moved or hidden.
 */
#include "render/SceneRenderer.h"

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/RotateBy.h"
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
    // Without either child there is nothing to show the zone with: the zone sets up without a scene.
    worldRenderer = WorldRenderer::create(zone);
    if (!worldRenderer) {
        ax::logError("{}[SceneRenderer] The world renderer could not be made\n");
        return false;
    }
    addChild(worldRenderer);
    gameGui = GameGui::create(zone);
    if (!gameGui) {
        ax::logError("{}[SceneRenderer] The heads-up display could not be made\n");
        return false;
    }
    // Added after the world renderer at the same default z-order, so it draws on top of it.
    addChild(gameGui);
    return true;
}

void SceneRenderer::enterZone()
{
    worldRenderer->enterZone();
    gameGui->enterZone();
}

void SceneRenderer::leaveZone()
{
    worldRenderer->leaveZone();
    gameGui->leaveZone();
}

void SceneRenderer::update(float dt)
{
    worldRenderer->update(dt);
    gameGui->update(dt);
}

void SceneRenderer::showLoadingIndicator()
{
    if (!loadingIndicator) {
        // This plain node carries the position and visibility, so showing and hiding still work
        // when the gear frame is missing. The gear sits at its origin and turns once a second.
        loadingIndicator = ax::Node::create();
        addChildWithZOrder(loadingIndicator, kLoadingIndicatorZ);
        if (ax::Sprite* gear = ax::Sprite::createWithSpriteFrameName("icons/gear")) {
            gear->setPosition(ax::Vec2());
            gear->setScale(0.75f);
            loadingIndicator->addChild(gear);
            gear->runAction(ax::RepeatForever::create(ax::RotateBy::create(1.0f, 360.0f)));
        }
    }
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    loadingIndicator->setPosition(ax::Vec2(window.width / 2, window.height / 2));
    loadingIndicator->setVisible(true);
}

void SceneRenderer::hideLoadingIndicator()
{
    if (loadingIndicator)
        loadingIndicator->setVisible(false);
}

}
