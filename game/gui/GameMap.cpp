/*
 * Makes a zone's map window hidden at first, then flips its shown flag and visibility together.
 */
#include "gui/GameMap.h"

namespace kelvor {

GameMap* GameMap::create(WorldZone* zone)
{
    auto* map = new GameMap();
    if (!map->init()) {
        delete map;
        return nullptr;
    }
    map->zone = zone;
    map->setVisible(false);
    map->autorelease();
    return map;
}

void GameMap::toggle()
{
    shown = !shown;
    setVisible(shown);
}

}
