#include "world/EntityAnimatedHuman.h"

#include "world/GameConfig.h"

namespace kelvor {

EntityAnimatedHuman* EntityAnimatedHuman::create(int32_t entityId, const std::string& name, const ax::ValueMap& details)
{
    const GameConfig* gameConfig = GameConfig::getCurrent();
    EntityConfig* definition = gameConfig ? gameConfig->getEntityConfig(0) : nullptr;
    if (!definition)
        definition = fallbackConfig();
    auto* human = new EntityAnimatedHuman();
    human->setEntityId(entityId);
    human->code = 0;
    if (!human->initWithConfig(definition, name, details)) {
        human->release();
        return nullptr;
    }
    human->autorelease();
    return human;
}

void EntityAnimatedHuman::flashDamage(int32_t damageType)
{
    ++flashCount;
    lastDamageType = damageType;
}

}
