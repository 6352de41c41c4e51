#include "shell/commands/GameCommandSkill.h"

#include "base/events/EventDispatcher.h"
#include "base/Director.h"
#include "base/GameEvents.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

void GameCommandSkill::execute()
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    for (const ax::Value& entry : data) {
        const ax::ValueVector& skill = entry.asValueVector();
        player->setSkill(skill[0].asString(), skill[1].asInt(0));
    }
    // While the zone runs the player posts one per skill.
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || zone->getState() != WorldZone::ACTIVE)
        ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(GameEvents::playerSkillDidChange);
}

}
