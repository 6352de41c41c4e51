/*
 * Checks the display as a whole: its layout, status readouts, notifications, alerts, banners,
 * windows and the points it claims. Most tests post a game event through the director's dispatcher
 * or call the display directly, then read the resulting nodes. Timed behaviour is stepped by pass,
 * which moves the zone clock, the display's update and the running actions together. The fixture
 * retains the display and calls onEnter itself, since its event listeners exist only between
 * onEnter and onExit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/actions/ActionManager.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "platform/RenderView.h"
#include "gui/GameGui.h"
#include "gui/items/ItemContainer.h"
#include "gui/windows/GameGuiWindow.h"
#include "gui/windows/GameMap.h"
#include "gui/MultiLabel.h"
#include "gui/SpriteButton.h"
#include "gui/windows/TeleportPanel.h"
#include "base/NodeHelpers.h"
#include "support/GuiZoneHarness.h"
#include "world/EntityAnimatedAvatar.h"
#include "base/GameEvents.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {

namespace {

// A display of its own over the harness zone, built with the placeholder interface sheet and fonts.
class GameGuiTest : public GuiZoneHarness {
protected:
    void SetUp() override
    {
        GuiZoneHarness::SetUp();
        gui = GameGui::create(zone);
        ASSERT_NE(gui, nullptr);
        ASSERT_NE(gui->getWindow(), nullptr);
        ASSERT_NE(gui->getShopButton(), nullptr);
        // The fixture holds its own reference, because an object from create would otherwise go
        // when the autorelease pool is drained.
        gui->retain();
        gui->onEnter();
    }

    void TearDown() override
    {
        // Leaving comes before the release, so the listeners are removed while the display still
        // exists.
        gui->onExit();
        gui->release();
        GuiZoneHarness::TearDown();
    }

    // The dispatcher calls its listeners before it returns, so callers can pass the address of a
    // local. The type behind the pointer depends on the event: three floats for health, one float
    // for steam, a std::string for the death message, an ax::Value for alerts.
    void post(std::string_view name, void* data)
    {
        director->getEventDispatcher()->dispatchCustomEvent(name, data);
    }
    void alert(const std::string& text)
    {
        ax::Value value(text);
        post(GameEvents::alert, &value);
    }
    // Moves the harness clock and runs the display's frame and its actions for that time.
    void pass(double seconds)
    {
        constexpr double step = 0.01;
        // Small steps let timers and fades pass through their middle states as in real frames. The
        // bound of 1e-9 absorbs rounding: after repeated subtraction of 0.01 a tiny remainder can
        // be left, and it must not cost an extra frame.
        for (double left = seconds; left > 1e-9; left -= step) {
            const double dt = std::min(step, left);
            // The clock moves first, so the update that follows already sees the new time.
            advance(dt);
            gui->update(float(dt));
            director->getActionManager()->update(float(dt));
        }
    }
    // The notification labels on screen, in order of appearance.
    std::vector<std::string> shownNotifications() const
    {
        // Notifications are direct children of the display at local z order 9; the cast leaves out
        // nodes of other types that share that order.
        std::vector<std::string> texts;
        for (ax::Node* child : gui->getChildren())
            if (child->getLocalZOrder() == 9)
                if (auto* label = dynamic_cast<MultiLabel*>(child))
                    texts.push_back(label->getSourceText());
        return texts;
    }
    std::vector<ax::Node*> bigAlerts() const
    {
        // Only alerts that still carry the tag are returned. An alert being faded out by a newer
        // one no longer counts here, although it remains a child of the layer.
        std::vector<ax::Node*> nodes;
        for (ax::Node* child : gui->getAlertLayer()->getChildren())
            if (child->getTag() == GameGui::kBigAlertTag)
                nodes.push_back(child);
        return nodes;
    }

    GameGui* gui = nullptr;
};

TEST_F(GameGuiTest, ItBecomesTheCurrentDisplay)
{
    EXPECT_EQ(GameGui::getCurrent(), gui);
    EXPECT_EQ(gui->getWindow()->getContentSize(), ax::Size(500.0f, 693.0f));
    EXPECT_EQ(gui->getRespawnHint(), "Press space bar to respawn.");
}

TEST_F(GameGuiTest, TheSocialBubbleCountsThePlayersInTheZone)
{
    MultiLabel* count = gui->getPlayerCountLabel();
    ASSERT_NE(count, nullptr);
    zone->addEntity(41, 0, "Rowan", {});
    zone->addEntity(42, 0, "Maple", {});
    // This entity has 10 where the other two have 0, and it must not be counted. Removing it
    // together with 41 lowers the count by one only, from 3 to 2.
    zone->addEntity(43, 10, "", {});
    EXPECT_EQ(count->getSourceText(), "3");
    zone->removeEntity(41, false);
    zone->removeEntity(43, false);
    EXPECT_EQ(count->getSourceText(), "2");
}

TEST_F(GameGuiTest, TheLayoutAt1536By864PlacesTheBubblesAndCorners)
{
    SpriteButton* shop = gui->getShopButton();
    ASSERT_NE(shop, nullptr);
    // Neighbouring bubbles are 0.85 of the shop bubble's scaled width apart, so bubbles of that
    // width overlap a little.
    const float step = 0.85f * ax_util::getScaledWidth(shop);
    EXPECT_EQ(shop->getBoundingBox().getMaxX(), 1436.0f);
    EXPECT_EQ(shop->getBoundingBox().getMaxY(), 864.0f);
    SpriteButton* row[] = {gui->getWorldButton(), gui->getSocialButton(), gui->getCraftingButton(),
        gui->getInventoryButton()};
    float x = 1436.0f;
    for (SpriteButton* button : row) {
        // The row is measured from the shop's right edge, 1536 - 100 = 1436: the first button is
        // at 1436 - step and the fourth at 1436 - 4 * step.
        x -= step;
        ASSERT_NE(button, nullptr);
        EXPECT_FLOAT_EQ(button->getPositionX(), x);
        EXPECT_EQ(button->getPositionY(), 864.0f);
    }
    EXPECT_EQ(gui->getMapButton()->getPosition(), ax::Vec2(1536.0f, 0.0f));
    EXPECT_EQ(gui->getChatButton()->getPosition(), ax::Vec2(0.0f, 0.0f));
    EXPECT_EQ(gui->getCornerButton()->getPosition(), ax::Vec2(0.0f, 864.0f));
    const ax::Rect corner = gui->getCornerButton()->getBoundingBox();
    EXPECT_EQ(gui->getNameLabel()->getPosition(), ax::Vec2(corner.getMaxX() + 10.0f, 854.0f));
    // Each label hangs 5 below the lower edge of the one above it, so the expected values come
    // from the measured boxes and hold for whatever height the font gives.
    EXPECT_FLOAT_EQ(gui->getZoneLabel()->getPositionY(), gui->getNameLabel()->getBoundingBox().getMinY() - 5.0f);
    EXPECT_FLOAT_EQ(gui->getDepthLabel()->getPositionY(), gui->getZoneLabel()->getBoundingBox().getMinY() - 5.0f);
}

TEST_F(GameGuiTest, AWindowResizeLaysTheDisplayOutAgain)
{
    // The view takes its new size before the event is posted, because the layout runs during the
    // post and reads the size then. The shop keeps its distance of 100 from the right: 1024 - 100
    // = 924.
    director->getRenderView()->setFrameSize(1024.0f, 600.0f);
    director->getRenderView()->setDesignResolutionSize(1024.0f, 600.0f, ax::ResolutionPolicy::NO_BORDER);
    post(GameEvents::windowResized, nullptr);
    EXPECT_EQ(gui->getShopButton()->getBoundingBox().getMaxX(), 924.0f);
    EXPECT_EQ(gui->getMapButton()->getPosition(), ax::Vec2(1024.0f, 0.0f));
    EXPECT_EQ(gui->getCornerButton()->getPosition(), ax::Vec2(0.0f, 600.0f));
}

TEST_F(GameGuiTest, ThePositionReadoutCountsFromTheCentreAndTheSurfaceLine)
{
    struct Case {
        float blockX;
        float blockY;
        const char* text;
    };
    // The harness zone is 256 blocks wide: its centre is column 128.
    const Case cases[] = {
        {128.0f, 200.0f, "0 center :up:0m"},
        {116.0f, 230.5f, "12 west :down:30m"},
        {140.9f, 150.0f, "12 east :up:50m"},
    };
    for (const Case& c : cases) {
        // A block is 80 points wide and high, and world y falls with depth, hence the minus sign.
        // Fractions are dropped: column 140.9 is 12.9 from the centre and reads 12 east, and row
        // 230.5 is 30.5 below the surface line at 200 and reads 30m down.
        player->setPosition(ax::Vec2(c.blockX * 80.0f, -c.blockY * 80.0f));
        gui->update(0.0f);
        EXPECT_EQ(gui->getDepthLabel()->getSourceText(), c.text);
    }
}

TEST_F(GameGuiTest, StatusFollowsHealthSteamAndTheDeathMessage)
{
    // The middle number is the new health: 0 shows the death label, and the 2.5 posted later hides
    // it again.
    float died[3] = {5.0f, 0.0f, 5.0f};
    post(GameEvents::healthDidChange, died);
    EXPECT_TRUE(gui->getDeathLabel()->isVisible());
    std::string message = "Killed by a fall. Press space bar to respawn.";
    post(GameEvents::deathMessageDidChange, &message);
    EXPECT_EQ(gui->getDeathLabel()->getSourceText(), message);
    float healed[3] = {0.0f, 2.5f, 5.0f};
    post(GameEvents::healthDidChange, healed);
    EXPECT_FALSE(gui->getDeathLabel()->isVisible());
    // Steam is rounded up for the readout, so 3.2 shows as 4.
    float steam = 3.2f;
    post(GameEvents::steamDidChange, &steam);
    EXPECT_EQ(gui->getGaugeLabel()->getSourceText(), "4:gauge:");
    post(GameEvents::steamCooldownDidBegin, nullptr);
    EXPECT_EQ(gui->getGaugeLabel()->getColor(), ax::Color3B(255, 0, 0));
    post(GameEvents::steamCooldownDidEnd, nullptr);
    EXPECT_EQ(gui->getGaugeLabel()->getColor(), ax::Color3B::WHITE);
}

TEST_F(GameGuiTest, ThePortraitInTheCornerBubbleFollowsBreathAndFreeze)
{
    EntityAnimatedAvatar* portrait = gui->getPortrait();
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->getParent(), gui->getCornerButton());
    EXPECT_FLOAT_EQ(portrait->getScale(), 1.8f);
    float breath = 0.25f;
    post(GameEvents::breathDidChange, &breath);
    float freeze = 0.5f;
    post(GameEvents::freezeDidChange, &freeze);
    EXPECT_FLOAT_EQ(portrait->getBreath(), 0.25f);
    EXPECT_FLOAT_EQ(portrait->getFreeze(), 0.5f);
    // Runs a few frames with breath and freeze both set, so the portrait is also updated in that
    // state.
    pass(0.1);
}

TEST_F(GameGuiTest, ListenersLiveWhileTheDisplayIsOnTheScene)
{
    EXPECT_GT(gui->getEventListenerCount(), 0u);
    gui->onExit();
    EXPECT_EQ(gui->getEventListenerCount(), 0u);
    alert("nobody listens");
    EXPECT_TRUE(shownNotifications().empty());
    // Enters again so that the onExit in TearDown has a matching onEnter.
    gui->onEnter();
}

// The interval is 1.5 s. The first text starts at 0, while the others, posted at 0.4 and 0.8, have
// to queue. The second shows by 1.51, the third is still missing at 2.91 and there at 3.02. All
// three are on screen then, since a short text lasts 4 s.
TEST_F(GameGuiTest, NotificationsStartAtMostOnceEveryHalfSecondAndAHalfInOrder)
{
    alert("first");
    pass(0.4);
    alert("second");
    pass(0.4);
    alert("third");
    EXPECT_EQ(shownNotifications(), std::vector<std::string>{"first"});
    pass(0.71);
    EXPECT_EQ(shownNotifications(), (std::vector<std::string>{"first", "second"}));
    pass(1.4);
    EXPECT_EQ(shownNotifications().size(), 2u);
    pass(0.11);
    EXPECT_EQ(shownNotifications(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(GameGuiTest, ARepeatedNotificationShowsOnceWithinTheIntervalAndAgainAfterIt)
{
    // The first alert starts at once and never stays in the queue. The second is dropped because
    // the same text has just been shown, and the repeated "other" because it is already waiting.
    alert("same");
    alert("same");
    alert("other");
    alert("other");
    EXPECT_EQ(gui->getNotificationQueue(), std::vector<std::string>{"other"}) << "texts already queued are dropped";
    pass(1.6);
    pass(1.6);
    EXPECT_TRUE(gui->getNotificationQueue().empty());
    alert("same");
    // "other" appeared after the first "same", so finding "same" at the back proves that a new
    // label was added, even while the old one is still up.
    EXPECT_EQ(shownNotifications().back(), "same");
}

TEST_F(GameGuiTest, TheNotificationQueueHoldsAtMostTwentyTexts)
{
    // This text starts immediately and takes no place in the queue, so all twenty places are free
    // for the loop.
    alert("shown");
    for (int i = 0; i < 50; ++i)
        alert("queued " + std::to_string(i));
    ASSERT_EQ(gui->getNotificationQueue().size(), GameGui::kNotificationQueueLimit);
    // When the queue is full the new text is dropped and the waiting ones stay: of 0 to 49, only 0
    // to 19 remain.
    EXPECT_EQ(gui->getNotificationQueue().back(), "queued 19");
}

TEST_F(GameGuiTest, ANotificationLastsFourSecondsOrSevenWhenLong)
{
    struct Case {
        size_t length;
        double lifetime;
    };
    for (const Case& c : {Case{50, 4.0}, Case{60, 7.0}}) {
        pass(2.0);
        alert(std::string(c.length, 'x'));
        ASSERT_EQ(shownNotifications().size(), 1u);
        // The lifetime is checked 0.1 s to each side: at 3.9 and 4.1 s for 50 characters, at 6.9
        // and 7.1 s for 60.
        pass(c.lifetime - 0.1);
        EXPECT_EQ(shownNotifications().size(), 1u) << c.length;
        pass(0.2);
        EXPECT_TRUE(shownNotifications().empty()) << c.length;
    }
}

TEST_F(GameGuiTest, ServerTextsAreCutAtACharacterBoundary)
{
    std::string text(GameGui::kServerTextLimit - 1, 'a');
    // Two characters of two bytes each follow limit - 1 single bytes. A cut at exactly the limit
    // would keep half of the first one and leave invalid UTF-8, so the whole character goes and
    // the result is one byte short of the limit. Plain ASCII text, as in the alert below, fills
    // the limit exactly.
    text += "\xc3\xa9\xc3\xa9";
    const std::string cut = GameGui::capServerText(text);
    EXPECT_EQ(cut.size(), GameGui::kServerTextLimit - 1);
    alert(std::string(5000, 'y'));
    ASSERT_EQ(shownNotifications().size(), 1u);
    EXPECT_EQ(shownNotifications().front().size(), GameGui::kServerTextLimit);
}

TEST_F(GameGuiTest, ABigAlertFadesTheEarlierOneOut)
{
    // A map gives a title in "t" and a subtitle in "t2", each with its own node; a plain string
    // gives a title only.
    ax::ValueMap fields{{"t", ax::Value("Welcome")}, {"t2", ax::Value("You are alone at the moment.")}};
    ax::Value first(fields);
    post(GameEvents::bigAlert, &first);
    EXPECT_EQ(bigAlerts().size(), 2u) << "title and subtitle";
    pass(1.0);
    ax::Value second("Plain title");
    post(GameEvents::bigAlert, &second);
    ASSERT_EQ(bigAlerts().size(), 1u);
    auto* title = dynamic_cast<ax::Label*>(bigAlerts().front());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Plain title");
    EXPECT_EQ(title->getPosition(), ax::Vec2(768.0f, 0.75f * 864.0f)) << "the large form";
    // The new title and the two older nodes, which are still fading, are all in the layer at this
    // moment.
    EXPECT_EQ(gui->getAlertLayer()->getChildrenCount(), 3u);
    pass(0.21);
    EXPECT_EQ(gui->getAlertLayer()->getChildrenCount(), 1u) << "the earlier ones are gone after 0.2 s";
}

TEST_F(GameGuiTest, AchievementBannersPlayOneAfterAnother)
{
    // An achievement can be a bare title, which shows 1 xp, or a map that brings its own points.
    ax::Value plain("Explorer");
    post(GameEvents::playerDidAchieve, &plain);
    ax::Value detailed(ax::ValueMap{{"title", ax::Value("Miner")}, {"points", ax::Value(25)}});
    post(GameEvents::playerDidAchieve, &detailed);
    // These pointers do not keep the banners alive. The first banner is therefore read only at 1
    // s, well within its six seconds, and the second while it waits or plays.
    std::vector<ax::Node*> holders;
    for (ax::Node* child : gui->getChildren())
        if (child->getTag() == GameGui::kBannerTag)
            holders.push_back(child);
    ASSERT_EQ(holders.size(), 2u);
    // Two banners of 6 s each are lined up, so the end time lies 12 s ahead.
    EXPECT_NEAR(gui->getAchievementEndTime(), zone->now() + 12.0, 1e-6);
    // The xp label sits two levels down, as a named child of one of the holder's children, so each
    // child is searched in turn.
    auto xpText = [](ax::Node* holder) -> std::string {
        for (ax::Node* child : holder->getChildren())
            if (auto* xp = dynamic_cast<ax::Label*>(child->getChildByName("xp")))
                return std::string(xp->getString());
        return std::string();
    };
    EXPECT_EQ(xpText(holders[0]), "+1 xp");
    EXPECT_EQ(xpText(holders[1]), "+25 xp");
    auto panelOpacity = [](ax::Node* holder) { return holder->getChildren().front()->getOpacity(); };
    pass(1.0);
    EXPECT_GT(panelOpacity(holders[0]), 200);
    // This reaches 5.8 s, just before the first banner's time is over; the next step reaches 6.2
    // s, when the second has begun to appear.
    pass(4.8);
    EXPECT_EQ(panelOpacity(holders[1]), 0) << "the second waits for the first";
    pass(0.4);
    EXPECT_GT(panelOpacity(holders[1]), 0);
    gui->leaveZone();
    EXPECT_EQ(gui->getAchievementEndTime(), 0.0);
    EXPECT_EQ(gui->getChildByTag(GameGui::kBannerTag), nullptr);
}

TEST_F(GameGuiTest, EscapeClosesTheMenuThenTheWindowThenTheMapAndOpensTheMenuLast)
{
    // Map, window and menu are opened in the reverse of the order they must close in. Each
    // closeTopWindow call takes away one layer and returns true; with none left it returns false.
    gui->toggleMap();
    gui->getWindow()->showPanel(GameGuiWindow::kInventoryPanel);
    gui->toggleGameMenu();
    EXPECT_EQ(gui->getMapButton()->getColor(), ax::Color3B(255, 255, 0));
    ASSERT_TRUE(gui->closeTopWindow());
    EXPECT_EQ(gui->getGameMenu(), nullptr);
    EXPECT_EQ(gui->getWindow()->getShownPanelType(), GameGuiWindow::kInventoryPanel);
    ASSERT_TRUE(gui->closeTopWindow());
    EXPECT_EQ(gui->getWindow()->getShownPanelType(), 0);
    EXPECT_TRUE(gui->getMap()->isShown());
    ASSERT_TRUE(gui->closeTopWindow());
    EXPECT_FALSE(gui->getMap()->isShown());
    EXPECT_EQ(gui->getMapButton()->getColor(), ax::Color3B::WHITE);
    EXPECT_FALSE(gui->closeTopWindow());
}

TEST_F(GameGuiTest, TheBubblesToggleTheWindowAndSwitchPanelsWithoutReopening)
{
    GameGuiWindow* window = gui->getWindow();
    window->showPanel(GameGuiWindow::kInventoryPanel);
    EXPECT_TRUE(window->isVisible());
    // No frame has run since showPanel, so the window still has its starting scale.
    EXPECT_EQ(window->getScale(), GameGuiWindow::kClosedScale) << "it grows in from here";
    EXPECT_EQ(gui->getInventoryButton()->getSpriteFrame(),
        ax::SpriteFrameCache::getInstance()->findFrame("hud/bubble-top-highlight"));
    pass(0.1);
    window->showPanel(GameGuiWindow::kCraftingPanel);
    EXPECT_EQ(window->getScale(), 1.0f) << "switching panels does not replay the opening";
    EXPECT_TRUE(window->getCraftingPanel()->isVisible());
    EXPECT_FALSE(window->getInventoryPanel()->isVisible());
    EXPECT_EQ(gui->getInventoryButton()->getSpriteFrame(),
        ax::SpriteFrameCache::getInstance()->findFrame("hud/bubble-top"));
    // Asking for the panel already on show closes the window. The shown type becomes 0 at once,
    // but the window stays visible until its closing has played, which 0.1 s covers.
    window->showPanel(GameGuiWindow::kCraftingPanel);
    EXPECT_EQ(window->getShownPanelType(), 0);
    pass(0.1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(GameGuiTest, ATeleporterHidesTheDisplayUntilItsPanelCloses)
{
    gui->getWindow()->showPanel(GameGuiWindow::kInventoryPanel);
    std::vector<std::string> events;
    ax::EventListener* listener = director->getEventDispatcher()->addCustomEventListener(
        GameEvents::playerDidDeactivateZoneTeleport, [&events](ax::EventCustom*) { events.push_back("deactivated"); });
    // Only the address matters: the panel must report this same pointer as its teleporter.
    int teleporter = 0;
    post(GameEvents::playerDidActivateZoneTeleport, &teleporter);
    EXPECT_EQ(gui->getWindow()->getShownPanelType(), 0);
    EXPECT_FALSE(gui->getStatusNode()->isVisible());
    EXPECT_FALSE(gui->getButtonsNode()->isVisible());
    EXPECT_FALSE(gui->getCornerButton()->isVisible());
    EXPECT_FALSE(gui->getHotbar()->isVisible());
    const ax::Size slots = gui->getHotbar()->getContentSize();
    // The hotbar's middle is taken once in world space, and the same point is asked again after
    // the panel closes, so only visibility can change the answer.
    const ax::Vec2 slot = gui->getHotbar()->convertToWorldSpace(ax::Vec2(slots.width / 2, slots.height / 2));
    EXPECT_EQ(gui->containerAtPoint(slot), nullptr) << "no tooltip or click reaches the hidden hotbar";
    EXPECT_TRUE(gui->isTeleportPanelVisible());
    EXPECT_EQ(gui->getTeleportPanel()->getTeleporter(), &teleporter);
    EXPECT_TRUE(gui->isPointOverHud(ax::Vec2(700.0f, 400.0f))) << "the panel holds every point";
    ASSERT_TRUE(gui->closeTopWindow());
    EXPECT_FALSE(gui->isTeleportPanelVisible());
    EXPECT_TRUE(gui->getStatusNode()->isVisible());
    EXPECT_TRUE(gui->getButtonsNode()->isVisible());
    EXPECT_TRUE(gui->getHotbar()->isVisible());
    EXPECT_EQ(gui->containerAtPoint(slot), gui->getHotbar());
    EXPECT_EQ(events, std::vector<std::string>{"deactivated"});
    // The listener refers to the local events vector and would outlive it in the dispatcher, so it
    // is removed before the test returns.
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(GameGuiTest, PointsOverShownElementsBelongToTheDisplay)
{
    EXPECT_TRUE(gui->isPointOverHud(ax::Vec2(1530.0f, 5.0f))) << "the map button";
    EXPECT_FALSE(gui->isPointOverHud(ax::Vec2(700.0f, 400.0f)));
    // The point lies 100 to the left of and below the window's open position, which puts it inside
    // the window once that is shown.
    const ax::Vec2 inWindow = gui->getWindowPosition(true) - ax::Vec2(100.0f, 100.0f);
    EXPECT_FALSE(gui->isPointOverHud(inWindow)) << "a hidden window takes no point";
    gui->getWindow()->showPanel(GameGuiWindow::kInventoryPanel);
    EXPECT_TRUE(gui->isPointOverHud(inWindow)) << "it counts while it fades in";
    gui->toggleGameMenu();
    EXPECT_TRUE(gui->isPointOverHud(ax::Vec2(700.0f, 400.0f))) << "the menu holds every point";
}

TEST_F(GameGuiTest, TheRangeViewNeedsPerceptionAboveTwo)
{
    // Level 2 is still too low, so the toggle must leave the view off; at 3 the same call turns it
    // on.
    player->setSkill("perception", 2);
    gui->toggleRangeView();
    EXPECT_FALSE(gui->isRangeViewEnabled());
    player->setSkill("perception", 3);
    gui->toggleRangeView();
    EXPECT_TRUE(gui->isRangeViewEnabled());
}

}

}
