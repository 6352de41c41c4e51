/*
 * Sets levels on the current player from [name, level] pairs. A level that does not fit int32_t is
 * logged and skipped while the other pairs still apply. Outside an active zone one event follows
 * the loop, so its listeners run after the whole batch is set.
 */
#include "shell/commands/GameCommandSkill.h"

#include "base/Director.h"
#include "base/Log.h"
#include "base/ServerInteger.h"
#include "base/events/EventDispatcher.h"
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
        const auto level = ServerInteger::readAs<int32_t>(skill[1]);
        if (!level) {
            ax::logWarn("{}[GameCommandSkill] Skill {} has a level out of range: {}\n", ax::clipForLog(skill[0].asString()),
                ax::clipForLog(skill[1].asString()));
            continue;
        }
        player->setSkill(skill[0].asString(), *level);
    }
    // While the zone runs the player posts one per skill.
    WorldZone* zone = WorldZone::getCurrent();
    // Sent even when every pair was skipped.
    if (!zone || zone->getState() != WorldZone::ACTIVE)
        ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(GameEvents::playerSkillDidChange);
}

}
