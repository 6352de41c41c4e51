#pragma once

// Shell of the game's central manager: only what the server link calls. The full manager (a node that
// drives every frame, the zone, the player, the menus) replaces this shell.

#include <string>
#include <vector>

#include "base/Node.h"

namespace kelvor {

class GameCommand;
class GameConfig;

// The stored identity; both empty when nothing is stored.
struct User {
    std::string userName;
    std::string token;
};

class GameManager : public ax::Node {
public:
    static GameManager* getInstance();

    User getCurrentUser() const { return currentUser; }
    // Null until the first configure command of the run.
    GameConfig* getConfig() const { return config; }

    // A priority command goes behind the priority commands at the front, every other one to the back.
    void queueCommand(GameCommand* command);
    const std::vector<GameCommand*>& getCommandQueue() const { return commandQueue; }

    void onSocketDisconnected();

    // Shell only: the identity the settings store would give, and a way to empty the queue.
    void setCurrentUser(User user) { currentUser = std::move(user); }
    void releaseCommands();

private:
    GameManager() = default;
    ~GameManager() override;

    std::vector<GameCommand*> commandQueue;
    GameConfig* config = nullptr;
    User currentUser;
};

}
