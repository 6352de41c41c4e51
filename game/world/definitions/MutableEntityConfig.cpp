/*
 * The definition starts from an empty map, and of several merged kinds the last with a non-empty
 * skin wins.
 */
#include "world/definitions/MutableEntityConfig.h"

namespace kelvor {

MutableEntityConfig* MutableEntityConfig::create()
{
    auto* config = new MutableEntityConfig();
    config->init({});
    config->autorelease();
    return config;
}

void MutableEntityConfig::merge(const EntityConfig* other)
{
    if (other && !other->spineSkin.empty())
        spineSkin = other->spineSkin;
}

}
