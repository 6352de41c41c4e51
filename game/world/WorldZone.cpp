#include "world/WorldZone.h"

#include "base/Log.h"
#include "render/SceneRenderer.h"
#include "shell/GameManager.h"
#include "shell/ValueHelpers.h"
#include "world/Player.h"

namespace kelvor {

namespace {
WorldZone* current = nullptr;
constexpr int32_t kPlayerCode = 0;
}

WorldZone* WorldZone::create(GameManager* manager)
{
    auto* zone = new WorldZone(manager);
    if (!zone->init()) {
        delete zone;
        return nullptr;
    }
    zone->autorelease();
    current = zone;
    return zone;
}

WorldZone* WorldZone::getCurrent()
{
    return current;
}

WorldZone::~WorldZone()
{
    if (current == this)
        current = nullptr;
}

void WorldZone::setUp()
{
    if (sceneRenderer)
        return;
    sceneRenderer = SceneRenderer::create(this);
    if (!sceneRenderer)
        return;
    addChild(sceneRenderer);
    worldRenderer = sceneRenderer->getWorldRenderer();
}

void WorldZone::configure(const ax::ValueMap& configuration)
{
    zoneId = ax_util::getString(configuration, "id", "");
    zoneName = ax_util::getString(configuration, "name", "");
    entities.clear();
    ax::logInfo("{}[WorldZone] Configured zone {}\n", zoneName);
}

void WorldZone::enter()
{
    state = ACTIVE;
    if (sceneRenderer)
        sceneRenderer->setVisible(true);
}

void WorldZone::leave()
{
    if (state != ACTIVE)
        return;
    state = LEAVING;
    stopAllActions();
    if (sceneRenderer)
        sceneRenderer->setVisible(false);
    entities.clear();
}

void WorldZone::update(float dt)
{
    if (state != ACTIVE)
        return;
    Node::update(dt);
    // Chunks are not streamed yet, so the view is complete as soon as the zone runs.
    manager->hideOverlay();
}

void WorldZone::addEntity(int32_t id, int32_t code, const std::string&, const ax::ValueMap&)
{
    entities[id] = code;
}

void WorldZone::removeEntity(int32_t id, bool)
{
    entities.erase(id);
}

int32_t WorldZone::getOtherPlayerCount() const
{
    const Player* player = Player::getCurrent();
    int32_t count = 0;
    for (const auto& [id, code] : entities)
        if (code == kPlayerCode && (!player || id != player->getEntityId()))
            ++count;
    return count;
}

}
