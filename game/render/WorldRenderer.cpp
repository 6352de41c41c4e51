#include "render/WorldRenderer.h"

#include "world/BaseBlock.h"
#include "world/Player.h"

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

WorldRenderer::WorldRenderer(WorldZone* zone) : zone(zone) {}

WorldRenderer::~WorldRenderer() = default;

BlockLayer WorldRenderer::getLayerOfNode(const ax::Node*)
{
    return BlockLayer::None;
}

void WorldRenderer::recycleNode(ax::Node* node)
{
    node->removeFromParent();
}

void WorldRenderer::queueBlockRender(BaseBlock* block)
{
    if (!block->isRendering())
        redrawQueue.pushBack(block);
}

void WorldRenderer::clearRedrawQueue()
{
    redrawQueue.clear();
}

void WorldRenderer::renderLiquid(BaseBlock*) {}

bool WorldRenderer::isBlockVisible(const BaseBlock*) const
{
    return true;
}

ax::Vec2 WorldRenderer::screenToWorld(const ax::Vec2& point) const
{
    return convertToNodeSpace(point);
}

void WorldRenderer::update(float dt)
{
    Node::update(dt);
    ax::RetainedVector<BaseBlock> queued;
    queued.swap(redrawQueue);
    for (BaseBlock* block : queued) {
        block->setRendering(true);
        block->removeSpritesForLayer(BlockLayer::None);
        block->refresh();
        block->setRendering(false);
    }
}

void WorldRenderer::playEffect(const std::string& name, int64_t count, const ax::Vec2& point)
{
    lastEffect = {name, count, point};
    ++effectCount;
}

void WorldRenderer::showFloatingText(const std::string& text, const ax::Vec2& point, const ax::Color3B& color,
    bool shortDisplay)
{
    lastFloatingText = {text, point, color, shortDisplay};
    ++floatingTextCount;
}

void WorldRenderer::updateCamera(float)
{
    if (const Player* player = Player::getCurrent())
        cameraTarget = player->getPosition();
}

}
