#pragma once

// Base of the game's input handling: made once at start-up, its listeners are registered while the
// player is in a zone, and the zone update runs its handling once per frame.

#include "base/Node.h"

namespace kelvor {

class GameManager;

class InputManager : public ax::Node {
public:
    using ax::Node::init;
    virtual bool init(GameManager* manager) = 0;
    virtual void enterGame() = 0;
    virtual void exitGame() = 0;
    virtual void handleInput(float dt) = 0;
};

}
