#include "world/EntityAnimatedHuman.h"

namespace kelvor {

EntityAnimatedHuman* EntityAnimatedHuman::create(int32_t entityId, const std::string& name, const ax::ValueMap& details)
{
    auto* human = new EntityAnimatedHuman(entityId, name);
    if (!human->initWithDetails(details)) {
        delete human;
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
