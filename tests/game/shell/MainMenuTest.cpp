/*
 * Drives the main menu owned by the game manager through its forms and checks what a player would
 * see. The fixture points the settings at a temporary home, then reads the live children of the
 * form area: menu items, buttons and text labels are looked up by type and text, and clicked by
 * calling their handlers directly. The menu belongs to a singleton, so it outlives a single test
 * and the fixture returns it to the play menu afterwards. Forms are rebuilt as the menu changes,
 * so pointers to fields and labels have to be fetched again after such a step. Later tests cover
 * layout by window width, lost connections and the birds that fly across the background.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "2d/Menu.h"
#include "2d/MenuItemLabel.h"
#include "2d/ProgressTimer.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "base/Director.h"
#include "gui/MultiLabel.h"
#include "gui/SpriteButton.h"
#include "gui/TextField.h"
#include "platform/UserDefault.h"
#include "platform/linux/DataProtection.h"
#include "shell/GameManager.h"
#include "shell/MainMenu.h"
#include "spine/SkeletonAnimation.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"
#include "support/TempDirectory.h"
#include "ui/Label.h"
#include "world/SpineManager.h"

namespace {

using kelvor::GameManager;
using kelvor::MainMenu;

// The menu pointer is borrowed from the game manager, and tests must not delete it. Settings are
// fresh for every test, but the menu object keeps what earlier tests did to it.
class MainMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both variables have to be in place before the settings object is dropped, because the
        // next getInstance() creates it anew and should find the temporary home.
        setenv("XDG_DATA_HOME", (home / "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "/config").c_str(), 1);
        ax::UserDefault::destroyInstance();
        ASSERT_NE(GameManager::getInstance(), nullptr);
        menu = GameManager::getInstance()->getMainMenu();
        ASSERT_NE(menu, nullptr);
    }

    // Puts the shared menu back to its resting form, so an open login form or a busy state does
    // not reach the next test.
    void TearDown() override { menu->showPlayMenu(); }

    // The token is stored in protected form, not as plain text. protect() returns a value that has
    // to be dereferenced, so a failed protection is not handled here. Call this before showing a
    // form, as forms read the stored user when they are built.
    static void storeUser(const std::string& name)
    {
        ax::UserDefault* settings = ax::UserDefault::getInstance();
        settings->setStringForKey("currentUser.username", name);
        settings->setStringForKey("currentUser.token", name.empty() ? "" : *ax::platform::DataProtection().protect("tok"));
    }

    // Returns the first item menu among the direct children of the form area, or null when the
    // current form has none, as after an error in the play menu. Tests use that null as proof that
    // the items are gone.
    ax::Menu* playItems() const
    {
        for (ax::Node* child : menu->getFormArea()->getChildren())
            if (auto* items = dynamic_cast<ax::Menu*>(child))
                return items;
        return nullptr;
    }

    // The items before the update notice, which comes last when a newer release was reported.
    std::vector<std::string> itemTexts() const
    {
        // Without an item menu the list stays empty, which then fails the comparison in the
        // calling test instead of crashing.
        std::vector<std::string> texts;
        if (ax::Menu* items = playItems())
            for (ax::Node* child : items->getChildren())
                if (auto* item = dynamic_cast<ax::MenuItemLabel*>(child))
                    texts.emplace_back(dynamic_cast<ax::Label*>(item->getLabel())->getString());
        const bool notice = GameManager::getInstance()->isUpdateAvailable();
        // Checks both directions: the notice must be last when the manager reports an update, and
        // must be absent when it does not.
        EXPECT_EQ(!texts.empty() && texts.back() == "New update available!", notice);
        // Drops the notice so the callers' expected lists hold either way: seven texts with a
        // notice become the same six as without one. The emptiness check is needed because the
        // expectation above does not stop the function.
        if (notice && !texts.empty())
            texts.pop_back();
        return texts;
    }

    // Returns nothing because the fatal assertions inside need a void function. Such a failure
    // leaves only this helper, and the calling test runs on.
    void activate(const std::string& text) const
    {
        ax::Menu* items = playItems();
        ASSERT_NE(items, nullptr);
        for (ax::Node* child : items->getChildren()) {
            auto* item = dynamic_cast<ax::MenuItemLabel*>(child);
            if (item && dynamic_cast<ax::Label*>(item->getLabel())->getString() == text) {
                item->activate();
                // Leaving at once matters: activating an item such as "Log out" changes the items,
                // so the loop must not go on over children that may have been replaced.
                return;
            }
        }
        FAIL() << "no item " << text;
    }

    // Finds a button by its caption's source text, skipping buttons without a caption. Null means
    // that no such button is in the current form.
    kelvor::SpriteButton* button(const std::string& caption) const
    {
        for (ax::Node* child : menu->getFormArea()->getChildren()) {
            auto* found = dynamic_cast<kelvor::SpriteButton*>(child);
            if (found && found->caption && found->caption->getSourceText() == caption)
                return found;
        }
        return nullptr;
    }

    // Calls the click handler itself, without touch events, so it also works on a button that is
    // hidden. The handler may rebuild the form, after which the found pointer should not be used.
    void press(const std::string& caption) const
    {
        kelvor::SpriteButton* found = button(caption);
        ASSERT_NE(found, nullptr) << caption;
        found->onClick();
    }

    // The status line is a MultiLabel as well, so it is told apart by its tag. What remains is the
    // message a form shows, or null if there is none.
    kelvor::MultiLabel* message() const
    {
        for (ax::Node* child : menu->getFormArea()->getChildren())
            if (auto* label = dynamic_cast<kelvor::MultiLabel*>(child); label && label->getTag() != MainMenu::kStatusTag)
                return label;
        return nullptr;
    }

    // Lives as long as the fixture object, so the settings directory exists for the whole test,
    // TearDown() included.
    ax::test::TempDirectory home;
    MainMenu* menu = nullptr;
};

TEST_F(MainMenuTest, ThePlayMenuOffersPlayOrSignInByTheStoredUser)
{
    storeUser("ann");
    menu->showPlayMenu();
    // The item with a single space is part of the menu's children, so it has to appear in the
    // expected list.
    EXPECT_EQ(itemTexts(), (std::vector<std::string>{"Play", "Log out", " ", "Help", "Change server", "Forgot password?"}));
    activate("Log out");
    // No showPlayMenu() call comes between, so logging out has to refresh the items by itself.
    EXPECT_EQ(itemTexts(),
              (std::vector<std::string>{"New Player", "Log in", " ", "Help", "Change server", "Forgot password?"}));
    activate("Log in");
    EXPECT_EQ(menu->getCurrentMenu(), MainMenu::LOGIN);
    ASSERT_EQ(menu->getTextFields().size(), 2u);
    EXPECT_NE(button("Login"), nullptr);
    EXPECT_NE(button("Cancel"), nullptr);
    press("Cancel");
    EXPECT_EQ(menu->getCurrentMenu(), MainMenu::PLAY);
}

TEST_F(MainMenuTest, LoginNeedsBothFieldsThenDimsTheFormAndAnErrorRebuildsIt)
{
    menu->showLoginMenu();
    std::vector<kelvor::TextField*> fields = menu->getTextFields();
    ASSERT_EQ(fields.size(), 2u);
    // Y grows upwards, so the larger value means that the name field stands above the password
    // field.
    EXPECT_GT(fields[0]->getPositionY(), fields[1]->getPositionY());
    fields[0]->setText("ann");
    press("Login");
    EXPECT_FALSE(menu->isLoading()) << "an empty password does nothing";
    fields[1]->setText("pw");
    press("Login");
    EXPECT_TRUE(menu->isLoading());
    EXPECT_EQ(menu->getGear()->getParent(), menu->getFormArea());
    EXPECT_FALSE(button("Login")->isVisible());
    // Half of the full opacity of 255, rounded down.
    EXPECT_EQ(fields[0]->getOpacity(), 127);

    menu->showError("Invalid name or password");
    EXPECT_FALSE(menu->isLoading());
    EXPECT_EQ(menu->getCurrentMenu(), MainMenu::LOGIN);
    // The error rebuilds the form, so the field pointers taken earlier are stale and have to be
    // fetched again before use.
    fields = menu->getTextFields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->getText(), "");
    EXPECT_EQ(fields[1]->getText(), "");
    kelvor::MultiLabel* shown = message();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getSourceText(), "Invalid name or password");
    // The message hangs 10 points below the lower of the two fields.
    EXPECT_FLOAT_EQ(shown->getPositionY(), fields[1]->getPositionY() - 10.0f);
    // Takes the focus off the field while it still exists, before TearDown() replaces the form.
    fields[0]->setFocused(false);
}

TEST_F(MainMenuTest, AnErrorInThePlayMenuLeavesOnlyTheMessageAndOkay)
{
    menu->showPlayMenu();
    menu->showError("Server restart");
    EXPECT_EQ(playItems(), nullptr);
    EXPECT_NE(button("Okay"), nullptr);
    ASSERT_NE(message(), nullptr);
    // Without fields to hang below, the message is placed from the top of the form area, 25 points
    // down.
    EXPECT_FLOAT_EQ(message()->getPositionY(), menu->getFormArea()->getContentSize().height - 25.0f);
    press("Okay");
    EXPECT_NE(playItems(), nullptr);
}

TEST_F(MainMenuTest, TheServerFormSavesOnlyANewAddress)
{
    // Stored before the form is shown, since the field takes its first text from the setting.
    ax::UserDefault::getInstance()->setStringForKey("gatewayServer", "http://127.0.0.1:7000");
    menu->showServerMenu();
    kelvor::TextField* server = menu->getTextFields().at(0);
    EXPECT_EQ(server->getText(), "http://127.0.0.1:7000");
    // Saving the unchanged address, and then an empty one, must give no message. Neither press
    // rebuilds the form, so the same field pointer serves until the real save.
    press("Save");
    EXPECT_EQ(message(), nullptr);
    server->setText("");
    press("Save");
    EXPECT_EQ(message(), nullptr);
    server->setText("http://gw.invalid:1");
    press("Save");
    ASSERT_NE(message(), nullptr);
    EXPECT_EQ(message()->getSourceText(), "Saved! Please restart the game for your change to take effect.");
    EXPECT_EQ(ax::UserDefault::getInstance()->getStringForKey("gatewayServer", ""), "http://gw.invalid:1");
    // The successful save rebuilds the form, so the field is looked up again instead of using the
    // old pointer.
    EXPECT_EQ(menu->getTextFields().at(0)->getText(), "http://gw.invalid:1") << "the form comes back with the address";
    menu->getTextFields().at(0)->setFocused(false);
    EXPECT_EQ(GameManager::getInstance()->getGateway().find("gw.invalid"), std::string::npos)
        << "the new address waits for a restart";
}

TEST_F(MainMenuTest, TheResetFormAsksForTheAddressOnlyWithoutARequestThisRun)
{
    menu->showResetPasswordMenu();
    std::vector<kelvor::TextField*> fields = menu->getTextFields();
    // Without an earlier request the form has an extra field in front, which puts the token at
    // index 1. Afterwards the token moves to index 0. The request is remembered for the run, so
    // this half has to come first.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1]->getCaptionLabel()->getSourceText(), "Password Reset Token");
    fields[0]->setFocused(false);
    menu->showForgotPasswordMenu();
    menu->getTextFields().at(0)->setText("ann@example.invalid");
    press("Go");
    EXPECT_TRUE(menu->isLoading());
    menu->showResetPasswordMenu();
    fields = menu->getTextFields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->getCaptionLabel()->getSourceText(), "Password Reset Token");
    EXPECT_EQ(fields[1]->getCaptionLabel()->getSourceText(), "New Password");
    fields[0]->setFocused(false);
}

TEST_F(MainMenuTest, TheMusicSwitchFlipsTheSettingAndTheMusic)
{
    const bool before = menu->isMusicEnabled();
    menu->toggleMusic();
    EXPECT_NE(menu->isMusicEnabled(), before);
    // The fallback is the opposite of the expected value, so a setting that was not written fails
    // the check instead of passing by default. The second read below does the same the other way
    // round.
    EXPECT_EQ(ax::UserDefault::getInstance()->getBoolForKey("musicEnabled", before), !before);
    EXPECT_EQ(menu->getMusicToggle()->getColor(), menu->isMusicEnabled() ? ax::Color3B(209, 157, 34) : ax::Color3B(96, 96, 96));
    // The second toggle restores the setting as well as testing it, so the shared menu leaves this
    // test as it came.
    menu->toggleMusic();
    EXPECT_EQ(ax::UserDefault::getInstance()->getBoolForKey("musicEnabled", !before), before);
}

TEST_F(MainMenuTest, ProgressChangesTextAloneOrShowsTheDialAndSpinsWhenFull)
{
    menu->showBusy();
    // A negative fraction means that only the text changes, and the dial stays hidden.
    menu->showProgress("Loading", -1.0f);
    EXPECT_FALSE(menu->getProgressDial()->isVisible());
    menu->showProgress("Loading texture 1 of 25...", 0.5f);
    EXPECT_TRUE(menu->getProgressDial()->isVisible());
    // The fraction runs from 0 to 1 and the dial from 0 to 100, so 0.5 becomes 50. The gear stands
    // still until the fraction reaches 1, when one action starts to turn it.
    EXPECT_FLOAT_EQ(menu->getProgressDial()->getPercentage(), 50.0f);
    EXPECT_EQ(menu->getGear()->getNumberOfRunningActions(), 0u);
    menu->showProgress("Configuring...", 1.0f);
    EXPECT_EQ(menu->getGear()->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(menu->getFormArea()->getChildByTag(MainMenu::kStatusTag)->getTag(), MainMenu::kStatusTag);
}

TEST_F(MainMenuTest, NewsShowsAtMostEightPostsPagedByTabs)
{
    // One post more than the panel takes: nine go in, eight containers come out.
    std::vector<kelvor::NewsPost> posts(9, kelvor::NewsPost{"Title", "Body", "2026-12-26"});
    menu->showNews(posts);
    // The header, the tab bar and one container per post.
    EXPECT_EQ(menu->getNewsPanel()->getChildrenCount(), 2u + 8u);
    // A new call replaces the content: the count drops from 10 to 2 + 1 = 3, and an empty list
    // leaves neither header nor tab bar.
    menu->showNews({posts[0]});
    EXPECT_EQ(menu->getNewsPanel()->getChildrenCount(), 3u);
    menu->showNews({});
    EXPECT_EQ(menu->getNewsPanel()->getChildrenCount(), 0u);
}

TEST_F(MainMenuTest, AWidthOver1024ShowsTheLogoAndTheNews)
{
    ax::Director* director = ax::Director::getInstance();
    ax::test::CallLog log;
    struct Case {
        float width;
        // The limit is exclusive: 1024 is still narrow and 1025 is wide.
        bool wide;
    } cases[] = {{1024.0f, false}, {1025.0f, true}, {1536.0f, true}};
    for (const Case& c : cases) {
        auto* view = new ax::test::RecordingRenderView(log, c.width, 864.0f);
        director->setRenderView(view);
        // The director keeps its own reference to the view, so the one from new is given up here.
        view->release();
        menu->updateLayout();
        EXPECT_EQ(menu->getLogo()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(menu->getNewsPanel()->isVisible(), c.wide) << c.width;
        EXPECT_FLOAT_EQ(menu->getTitle()->getScale(), c.wide ? 0.7f : 1.0f) << c.width;
        // A wide title is placed from the right edge, 1025 - 150 = 875, and a narrow one from the
        // middle, 1024 / 2 + 210 = 722.
        EXPECT_FLOAT_EQ(menu->getTitle()->getPositionX(), c.wide ? c.width - 150.0f : c.width / 2.0f + 210.0f);
        EXPECT_EQ(menu->getVersionLabel()->getPosition(), ax::Vec2(c.width - 10.0f, 10.0f));
    }
    EXPECT_EQ(menu->getVersionLabel()->getSourceText(), "kelvor v0.4.1 (2.11.1)");
    // The views were built on the local log, so the director has to let go of the last one before
    // the log goes out of scope.
    director->setRenderView(nullptr);
}

}

namespace {

TEST_F(MainMenuTest, ALinkThatBreaksWhileSigningInShowsWhy)
{
    // The reason is shown only if the menu was busy. An idle player sees no text, even for a
    // reason that is not empty.
    struct Case {
        bool busy;
        const char* reason;
        const char* shown;
    } cases[] = {
        {true, "Could not connect to the game server.", "Could not connect to the game server."},
        {true, "", ""},
        {false, "The connection to the game server was lost.", ""},
    };
    for (const Case& c : cases) {
        // Starts each row from the play menu, so the text shown for the first row must not linger
        // into the next two, which expect none.
        menu->showPlayMenu();
        if (c.busy)
            menu->showBusy();
        GameManager::getInstance()->onSocketDisconnected(c.reason);
        EXPECT_FALSE(menu->isLoading()) << c.reason;
        EXPECT_EQ(menu->getErrorText(), c.shown) << c.reason;
    }
}

}

namespace {

// Counts direct children only, not deeper descendants. Each comparison adds 0 or 1.
size_t skeletonsIn(ax::Node* node)
{
    size_t count = 0;
    for (ax::Node* child : node->getChildren())
        count += dynamic_cast<spine::SkeletonAnimation*>(child) != nullptr;
    return count;
}

TEST_F(MainMenuTest, CrowsFaceTheirWayAndAMissingSkeletonIsSkipped)
{
    ax::Node* background = menu->getBackground();
    // The background may hold other skeletons already, so the checks compare against this count
    // instead of fixed numbers.
    const size_t before = skeletonsIn(background);
    ax::test::LogCapture log;
    menu->flyCharacter("no-such-bird", "auto", "flap", {0.0f, 0.5f}, {1.0f, 0.5f}, 0.5f, 0.0f, 5.0f, 0);
    EXPECT_EQ(skeletonsIn(background), before);
    EXPECT_TRUE(log.contains("[SpineManager] Failed to load skeleton data"));

    spine::SkeletonData* crow = kelvor::SpineManager::getInstance()->getSkeletonData("crow");
    ASSERT_NE(crow, nullptr);
    EXPECT_EQ(kelvor::SpineManager::getInstance()->getSkeletonData("crow"), crow) << "loaded once";
    menu->flyCharacter("crow", "auto", "flap", {0.0f, 0.5f}, {1.0f, 0.55f}, 0.5f, 0.0f, 5.0f, 0);
    menu->flyCharacter("crow", "auto", "glide", {1.0f, 0.5f}, {0.0f, 0.2f}, 0.4f, 0.0f, 5.0f, 0);
    ASSERT_EQ(skeletonsIn(background), before + 2);
    // The two flights were added last, in call order, so the one to the right is second from the
    // end and the other is at the end.
    auto* right = static_cast<spine::SkeletonAnimation*>(background->getChildren()[background->getChildrenCount() - 2]);
    auto* left = static_cast<spine::SkeletonAnimation*>(background->getChildren().back());
    EXPECT_FLOAT_EQ(right->getScaleX(), 0.5f);
    // The direction comes from the start and end points: flying from 1.0 to 0.0 mirrors the
    // skeleton, so a scale of 0.4 becomes -0.4 on the x axis.
    EXPECT_FLOAT_EQ(left->getScaleX(), -0.4f);
    EXPECT_LT(right->getPositionX(), 0.0f) << "characters start 80 points outside their start point";
    EXPECT_GT(left->getPositionX(), 1536.0f);
    // Stopping the actions ends both flights early. The update then gets a time step of zero, so
    // the removal depends on the ended actions, not on time passing.
    right->stopAllActions();
    left->stopAllActions();
    menu->update(0.0f);
    // The old pointers are only compared, not followed, because the removed skeletons may be freed
    // by now.
    for (ax::Node* child : background->getChildren())
        EXPECT_TRUE(child != right && child != left) << "a finished flight is removed";
}

}
