#pragma once

// Base of the game's input handling: its listeners are registered while the player is in a zone.

#include "base/Object.h"

namespace kelvor {

class InputManager : public ax::Object {
public:
    virtual void enterGame() = 0;
    virtual void exitGame() = 0;
};

}
