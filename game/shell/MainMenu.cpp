#include "shell/MainMenu.h"

#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerKeyboard.h"
#include "base/Log.h"
#include "shell/GameManager.h"

namespace kelvor {

MainMenu* MainMenu::create()
{
    auto* menu = new MainMenu();
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool MainMenu::init()
{
    if (!Node::init())
        return false;
    auto* keyboard = ax::EventListenerKeyboard::create();
    keyboard->onKeyPressed = [this](ax::EventKeyboard::KeyCode key, ax::Event*) {
        if ((key == ax::EventKeyboard::KeyCode::KEY_ENTER || key == ax::EventKeyboard::KeyCode::KEY_KP_ENTER) &&
            isVisible() && currentMenu == PLAY && !loading)
            play();
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard, this);
    showPlayMenu();
    return true;
}

void MainMenu::showMenu(Menu menu)
{
    currentMenu = menu;
    loading = false;
    errorText.clear();
}

void MainMenu::showPlayMenu()
{
    showMenu(PLAY);
    User user = GameManager::getInstance()->getCurrentUser();
    if (user.userName.empty())
        ax::logInfo("{}[MainMenu] Play menu: no stored user\n");
    else
        ax::logInfo("{}[MainMenu] Play menu: press Enter to play as {}\n", user.userName);
}

void MainMenu::showResetPasswordMenu()
{
    showMenu(RESET_PASSWORD);
}

void MainMenu::showError(const std::string& text)
{
    showMenu(currentMenu);
    errorText = text;
    ax::logInfo("{}[MainMenu] {}\n", text);
}

void MainMenu::showNews(const std::vector<NewsPost>& posts)
{
    news = posts;
}

void MainMenu::showProgress(const std::string& text, float fraction)
{
    loading = true;
    progressText = text;
    if (fraction >= 0.0f)
        progressFraction = fraction;
}

void MainMenu::showBusy()
{
    loading = true;
}

void MainMenu::play()
{
    if (GameManager::getInstance()->getCurrentUser().userName.empty())
        return;
    showBusy();
    GameManager::getInstance()->resumeSession();
}

}
