#pragma once

// The title scene, made once by the game manager and kept for the whole run: the cave backdrop with crows
// flying across it, the title artwork with the logo, the version label, the music switch, the news panel
// and, in a form area inside the artwork, one menu at a time (play, sign-in, registration, password reset,
// server and help). The game manager shows its progress, errors and news here.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Node.h"
#include "shell/GatewayListener.h"

namespace ax {
class EventListenerCustom;
class ProgressTimer;
class Sprite;
class SpriteBatchNode;
}

namespace kelvor {

class CavernRenderer;
class GameManager;
class MultiLabel;
class SpriteButton;
class TextField;

class MainMenu : public ax::Node, public GatewayListener {
public:
    enum Menu : uint8_t { PLAY = 0, LOGIN = 1, REGISTRATION = 2, SERVER = 3, FORGOT_PASSWORD = 4, RESET_PASSWORD = 5, HELP = 6 };

    static constexpr int32_t kStatusTag = 1912;
    static constexpr const char* kDefaultGateway = "http://127.0.0.1:5001";

    static MainMenu* create();

    ~MainMenu() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    void showPlayMenu() override;
    void showLoginMenu();
    void showRegistrationMenu();
    void showForgotPasswordMenu();
    void showResetPasswordMenu() override;
    void showServerMenu();
    void showHelpMenu();
    // A message under the current form, which is built again; the play menu gives way to an "Okay" button.
    void showError(const std::string& text) override;
    void showNews(const std::vector<NewsPost>& posts) override;
    // Keeps the busy state; a later error shows in the play menu instead of the form just sent.
    void onSignedIn() override;
    // A fraction below 0 changes only the text.
    void showProgress(const std::string& text, float fraction);
    void showBusy();
    // True while the busy spinner or the progress dial is up.
    bool isLoading() const;
    void updateLayout();
    void flyCharacter(const std::string& skeleton, const std::string& skin, const std::string& animation,
                      const ax::Vec2& start, const ax::Vec2& end, float scale, float delay, float duration, int32_t z);

    TextField* addTextField(const std::string& caption, const std::string& hint, TextField* previous);
    void addFormButtons(const std::string& caption, std::function<void()> action);
    void toggleMusic();

    Menu getCurrentMenu() const { return currentMenu; }
    const std::string& getErrorText() const { return errorText; }
    const std::string& getProgressText() const { return progressText; }
    float getProgressFraction() const { return progressFraction; }
    bool isMusicEnabled() const { return musicEnabled; }
    ax::Node* getFormArea() const { return formArea; }
    ax::Node* getTitle() const { return title; }
    ax::Node* getNewsPanel() const { return newsPanel; }
    ax::Node* getBackground() const { return background; }
    ax::SpriteBatchNode* getLogo() const { return logo; }
    MultiLabel* getVersionLabel() const { return versionLabel; }
    SpriteButton* getMusicToggle() const { return musicToggle; }
    ax::Sprite* getGear() const { return gear; }
    ax::ProgressTimer* getProgressDial() const { return progressDial; }
    // The text fields of the form on screen, top first.
    std::vector<TextField*> getTextFields() const;
    double getNextCrowTime() const { return nextCrowTime; }
    float getCrowSide() const { return crowSide; }

private:
    MainMenu() = default;
    bool init() override;

    void beginMenu(Menu menu);
    void showMenu(Menu menu);
    void openLink(const char* settingKey);
    void addPlayItems();
    // The fields' texts, or nothing (and nothing happens) while one of them is empty.
    static bool allFilled(const std::vector<TextField*>& fields);
    // Return in a field moves to the next one; in the last it submits.
    static void chainReturn(const std::vector<TextField*>& fields, const std::function<void()>& submit);

    GameManager* gameManager = nullptr;
    ax::Sprite* gear = nullptr;
    MultiLabel* versionLabel = nullptr;
    ax::Node* background = nullptr;
    ax::Node* title = nullptr;
    ax::SpriteBatchNode* logo = nullptr;
    CavernRenderer* backdrop = nullptr;
    ax::Node* newsPanel = nullptr;
    std::string rememberedEmail;
    SpriteButton* musicToggle = nullptr;
    bool musicEnabled = true;
    ax::EventListenerCustom* resizeListener = nullptr;
    ax::ProgressTimer* progressDial = nullptr;
    ax::Node* formArea = nullptr;
    Menu currentMenu = PLAY;
    double nextCrowTime = 0.0;
    float crowSide = -1.0f;
    std::string errorText;
    std::string progressText;
    float progressFraction = -1.0f;
};

}
