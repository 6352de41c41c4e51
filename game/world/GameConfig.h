#pragma once

// The game's rules from the server's configuration command: built once per run and kept by the game
// manager. Only the stored configuration exists yet; the item, recipe, entity and emitter definitions
// read from it come with the world.

#include "base/Object.h"
#include "base/Value.h"

namespace kelvor {

class GameConfig : public ax::Object {
public:
    static GameConfig* create(const ax::ValueMap& configuration);

    const ax::ValueMap& getConfiguration() const { return configuration; }

private:
    GameConfig() = default;

    ax::ValueMap configuration;
};

}
