#pragma once

// The title screen. Until its artwork and forms exist it keeps the state the game manager drives (the
// current menu, the busy state, progress and errors), reports what it would show in the log, and plays
// with the stored user when Enter is pressed on the play menu.

#include <string>
#include <vector>

#include "base/Node.h"
#include "shell/GatewayListener.h"

namespace kelvor {

class MainMenu : public ax::Node, public GatewayListener {
public:
    enum Menu : uint8_t { PLAY = 0, LOGIN = 1, REGISTRATION = 2, SERVER = 3, FORGOT_PASSWORD = 4, RESET_PASSWORD = 5, HELP = 6 };

    static MainMenu* create();

    void showPlayMenu() override;
    void showResetPasswordMenu() override;
    void showError(const std::string& text) override;
    void showNews(const std::vector<NewsPost>& posts) override;
    // A fraction below 0 changes only the text.
    void showProgress(const std::string& text, float fraction);
    void showBusy();
    // True while the busy spinner or the progress dial is up.
    bool isLoading() const { return loading; }
    // The play menu's Play item: signs in with the stored user.
    void play();

    Menu getCurrentMenu() const { return currentMenu; }
    const std::string& getErrorText() const { return errorText; }
    const std::string& getProgressText() const { return progressText; }
    float getProgressFraction() const { return progressFraction; }
    const std::vector<NewsPost>& getNews() const { return news; }

private:
    MainMenu() = default;
    bool init() override;
    void showMenu(Menu menu);

    Menu currentMenu = PLAY;
    bool loading = false;
    std::string errorText;
    std::string progressText;
    float progressFraction = -1.0f;
    std::vector<NewsPost> news;
};

}
