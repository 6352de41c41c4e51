#include "gui/GameGui.h"

#include "shell/AudioManager.h"
#include "world/Player.h"

namespace kelvor {

namespace {
GameGui* current = nullptr;
}

GameGui* GameGui::create()
{
    auto* gui = new GameGui();
    if (!gui->init()) {
        delete gui;
        return nullptr;
    }
    gui->autorelease();
    current = gui;
    return gui;
}

GameGui* GameGui::getCurrent()
{
    return current;
}

GameGui::~GameGui()
{
    if (current == this)
        current = nullptr;
}

void GameGui::showZoneSearchResults(const std::string& query, std::vector<ZoneSearchResult> results)
{
    searchQuery = query;
    searchResults = std::move(results);
    searchNotice = searchResults.empty() ? kNoWorldsFound : "";
}

bool GameGui::isPointOverHud(const ax::Vec2&) const
{
    return false;
}

void GameGui::toggleRangeView()
{
    Player* player = Player::getCurrent();
    if (!player || !player->canUseRangeView())
        return;
    rangeViewEnabled = !rangeViewEnabled;
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
}

}
