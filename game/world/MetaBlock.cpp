/*
 * Builds the record through setData, which copies the map and reads the owner from it again, so
 * the ownership check only compares a cached string with the current player's id.
 */
#include "world/MetaBlock.h"

#include "base/ValueHelpers.h"
#include "world/Player.h"

namespace kelvor {

MetaBlock* MetaBlock::create(int16_t x, int16_t y, Item* item, const ax::ValueMap& data)
{
    auto* meta = new MetaBlock(x, y, item);
    meta->setData(data);
    meta->autorelease();
    return meta;
}

void MetaBlock::setData(const ax::ValueMap& newData)
{
    data = newData;
    owner = ax_util::getString(data, "p", "");
}

bool MetaBlock::isOwnedByPlayer() const
{
    const Player* player = Player::getCurrent();
    return player && owner == player->getPlayerId();
}

}
