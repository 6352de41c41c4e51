#include "shell/commands/GameCommandZoneStatus.h"

#include "base/Log.h"
#include "base/events/EventDispatcher.h"
#include "base/GameEvents.h"
#include "world/WorldZone.h"

namespace kelvor {

void GameCommandZoneStatus::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}[GameCommandZoneStatus] Zone is nullptr!\n");
        return;
    }
    zone->updateStatus(data[0].asValueMap());
    zone->getEventDispatcher()->dispatchCustomEvent(GameEvents::zoneStatusDidChange);
}

}
