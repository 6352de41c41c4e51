#include "world/Entity.h"

#include "shell/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/definitions/EntityConfig.h"

namespace kelvor {

Entity* Entity::create(int32_t entityId, int32_t code, const std::string& name, const ax::ValueMap& details)
{
    auto* entity = new Entity(entityId, code, name);
    if (!entity->initWithDetails(details)) {
        delete entity;
        return nullptr;
    }
    entity->autorelease();
    return entity;
}

Entity::Entity(int32_t entityId, int32_t code, std::string name)
    : entityId(entityId), code(code), entityName(std::move(name))
{
}

bool Entity::initWithDetails(const ax::ValueMap& initialDetails)
{
    if (!init())
        return false;
    if (GameConfig* gameConfig = GameConfig::getCurrent())
        config = gameConfig->getEntityConfig(code);
    details = initialDetails;
    return true;
}

void Entity::applyDetails(const ax::ValueMap& newDetails)
{
    ax_util::mergeValueMap(newDetails, details);
}

bool Entity::isBlock() const
{
    return config && config->block;
}

bool Entity::playAnimation(int32_t index)
{
    animation = index;
    return true;
}

void Entity::spawnAt(const ax::Vec2& point)
{
    positionTarget = point;
    if (spawned)
        return;
    spawned = true;
    setPosition(point);
}

}
