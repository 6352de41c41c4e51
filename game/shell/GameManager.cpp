#include "shell/GameManager.h"

#include "base/Log.h"
#include "shell/GameCommand.h"

namespace kelvor {

namespace {
GameManager* instance = nullptr;
}

GameManager* GameManager::getInstance()
{
    if (instance)
        return instance;
    // Registered before init runs, so what init builds can reach the manager.
    instance = new GameManager();
    if (!instance->init()) {
        delete instance;
        instance = nullptr;
        return nullptr;
    }
    instance->autorelease();
    instance->retain();
    return instance;
}

GameManager::~GameManager()
{
    instance = nullptr;
    releaseCommands();
}

void GameManager::queueCommand(GameCommand* command)
{
    if (command->isPriority()) {
        auto position = commandQueue.begin();
        while (position != commandQueue.end() && (*position)->isPriority())
            ++position;
        commandQueue.insert(position, command);
    } else {
        commandQueue.push_back(command);
    }
    command->retain();
}

void GameManager::onSocketDisconnected()
{
    ax::logInfo("{}[GameManager] ===== Socket disconnected (zone state: {}) =====\n", "none");
}

void GameManager::releaseCommands()
{
    for (GameCommand* command : commandQueue)
        command->release();
    commandQueue.clear();
}

}
