#include "world/GameConfig.h"

namespace kelvor {

GameConfig* GameConfig::create(const ax::ValueMap& configuration)
{
    auto* config = new GameConfig();
    config->configuration = configuration;
    config->autorelease();
    return config;
}

}
