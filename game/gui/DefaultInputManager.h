#pragma once

// Keyboard and mouse bindings of the game. The bindings, the cursor and the zoom come with the
// interface; what exists is whether the game's listeners are up.

#include "gui/InputManager.h"

namespace kelvor {

class GameManager;

class DefaultInputManager : public InputManager {
public:
    static DefaultInputManager* create(GameManager* manager);

    void enterGame() override { inGame = true; }
    void exitGame() override { inGame = false; }
    bool isInGame() const { return inGame; }

private:
    DefaultInputManager() = default;

    bool inGame = false;
};

}
