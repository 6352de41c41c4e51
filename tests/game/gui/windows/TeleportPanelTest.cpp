/*
 * Drives the teleport panel through the whole gui. An event opens it, clicks on its buttons open
 * folders or record searches in sink, and answers are handed in through showZoneSearchResults,
 * which fills the panel with flying icons. The highlighted icon is worked out in the panel's
 * update from the last mouse position, so tests move the mouse first and update afterwards.
 * Actions and updates do not advance by themselves in most tests: runActions moves the first and a
 * direct call the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/Scene.h"
#include "base/actions/ActionManager.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventMouse.h"
#include "base/events/EventTouch.h"
#include "base/events/Touch.h"
#include "gui/DefaultInputManager.h"
#include "gui/GameGui.h"
#include "gui/SpriteButton.h"
#include "gui/windows/TeleportIcon.h"
#include "gui/MultiLabel.h"
#include "gui/windows/TeleportPanel.h"
#include "support/GuiZoneHarness.h"
#include "base/GameEvents.h"

namespace kelvor::test {

namespace {

ZoneSearchResult zoneEntry(const std::string& id, int32_t players = 0)
{
    ZoneSearchResult entry;
    entry.zoneId = id;
    entry.zoneName = "Zone " + id;
    entry.playerCount = players;
    entry.exploredPercentage = 12;
    entry.biomeName = "plain";
    return entry;
}

class TeleportPanelTest : public GuiZoneHarness {
protected:
    void SetUp() override
    {
        GuiZoneHarness::SetUp();
        gui = GameGui::create(zone);
        ASSERT_NE(gui, nullptr);
        gui->retain();
        gui->onEnter();
        panel = gui->getTeleportPanel();
        ASSERT_NE(panel, nullptr);
        // Cleared last, so messages sent while the gui was created and entered do not count in a
        // test.
        sink.clear();
    }

    void TearDown() override
    {
        // The gui leaves and is released before the harness takes down the zone it was created
        // with.
        gui->onExit();
        gui->release();
        GuiZoneHarness::TearDown();
    }

    void openPanel()
    {
        // Opens the panel by the game's own event and not by a direct call, so the gui's handling
        // of that event is covered too. The listeners have run by the time the visibility is
        // checked.
        post(GameEvents::playerDidActivateZoneTeleport);
        ASSERT_TRUE(panel->isVisible());
    }
    void post(std::string_view name) { director->getEventDispatcher()->dispatchCustomEvent(name, nullptr); }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> names;
        for (ax::Node* child : panel->getButtons()->getChildren())
            names.emplace_back(child->getName());
        return names;
    }
    SpriteButton* button(const std::string& caption) const
    {
        // Gives null when the caption is not on show. Opening a folder rebuilds the buttons, so a
        // button is looked up again for each use and its pointer is not kept across a click.
        return dynamic_cast<SpriteButton*>(panel->getButtons()->getChildByName(caption));
    }
    void runActions(double seconds)
    {
        // Steps the actions in hundredths of a second. The panel's update is not among them and
        // has to be called separately.
        for (double left = seconds; left > 1e-9; left -= 0.01)
            director->getActionManager()->update(0.01f);
    }

    GameGui* gui = nullptr;
    TeleportPanel* panel = nullptr;
};

TEST_F(TeleportPanelTest, OpeningAsksForThePopularZonesOnceAndShowsTheTopLevel)
{
    openPanel();
    const auto searches = sink.withId(23);
    // Opening sends one search by itself, for the first entry; a second one here would mean the
    // panel asked twice.
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].arguments, (ax::ValueVector{ax::Value("Popular")}));
    EXPECT_EQ(captions(), (std::vector<std::string>{"Popular", "New", "Biomes", "Search", "Exit"}));
    button("New")->onClick();
    ASSERT_EQ(sink.withId(23).size(), 2u);
    EXPECT_EQ(sink.withId(23)[1].arguments, (ax::ValueVector{ax::Value("New")}));
    EXPECT_TRUE(button("New")->isBusy());
    button("Search")->onClick();
    EXPECT_EQ(sink.withId(23).size(), 2u) << "Search does nothing";
}

TEST_F(TeleportPanelTest, FoldersOpenWithBackAndBackReturnsToTheTop)
{
    openPanel();
    button("Biomes")->onClick();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Arctic", "Deeper", "Back", "Exit"}));
    button("Deeper")->onClick();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Caves", "Back", "Exit"}));
    // Back was pressed two folders deep, yet it leads straight to the top level and not to the
    // folder in between.
    button("Back")->onClick();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Popular", "New", "Biomes", "Search", "Exit"}));
    button("Exit")->onClick();
    EXPECT_FALSE(gui->isTeleportPanelVisible());
    EXPECT_TRUE(gui->getStatusNode()->isVisible());
}

// A folder's click rebuilds the buttons, taking the clicked one's listener away while it handles the
// touch: the touch must still end there and not reach the panel, which would activate its highlighted icon.
TEST_F(TeleportPanelTest, ATouchOnAFolderOrBackOpensItAndTeleportsNowhere)
{
    // Buttons and panel rank by their places in a running scene, as in the game.
    gui->onExit();
    ax::Scene* scene = ax::Scene::create();
    scene->addChild(gui);
    director->runWithScene(scene);
    // runWithScene only sets the scene up as the next one; a pass of the main loop makes it
    // current and enters the gui. That is why the gui was taken out of its running state before
    // being added.
    director->mainLoop();
    ASSERT_TRUE(gui->isRunning());
    DefaultInputManager* input = DefaultInputManager::create(nullptr);
    input->retain();
    openPanel();
    gui->showZoneSearchResults("Popular", {zoneEntry("fake-meadow")});
    // Three seconds let the icon finish its flight, so the position read next is the one it keeps.
    runActions(3.0);
    TeleportIcon* icon = panel->getActiveIcons().at(0);
    const ax::Vec2 iconPoint = panel->getIcons()->convertToWorldSpace(icon->getPosition());
    ax::EventMouse move(ax::EventMouse::MouseEventType::MOUSE_MOVE);
    input->enterGame();
    // Cursor positions count from the top of the window and world positions from the bottom, so y
    // is turned over; the touch below needs the same.
    move.setCursorPosition(iconPoint.x, kWindowHeight - iconPoint.y);
    director->getEventDispatcher()->dispatchEvent(&move);
    input->exitGame();
    panel->update(0.05f);
    // An icon must be highlighted before the clicks, or the check that none was activated would
    // prove nothing.
    ASSERT_EQ(panel->getHighlighted(), icon);

    auto* finger = new ax::Touch();
    // Sends a full touch, begin and end, to the middle of the button through the real dispatcher,
    // so listener order and swallowing take part. The button is not used after its centre is
    // known, as the click may remove it.
    auto click = [&](const std::string& caption) {
        SpriteButton* target = button(caption);
        ASSERT_NE(target, nullptr) << caption;
        const ax::Vec2 centre = target->convertToWorldSpace(
            ax::Vec2(target->getContentSize().width / 2.0f, target->getContentSize().height / 2.0f));
        finger->setTouchPoint(0, centre.x, kWindowHeight - centre.y);
        ax::EventTouch event;
        event.addTouch(finger);
        for (const auto code : {ax::EventTouch::EventCode::BEGAN, ax::EventTouch::EventCode::ENDED}) {
            event.setEventCode(code);
            director->getEventDispatcher()->dispatchEvent(&event);
        }
    };
    sink.clear();
    click("Biomes");
    EXPECT_EQ(captions(), (std::vector<std::string>{"Arctic", "Deeper", "Back", "Exit"}));
    click("Back");
    EXPECT_EQ(captions(), (std::vector<std::string>{"Popular", "New", "Biomes", "Search", "Exit"}));
    EXPECT_TRUE(sink.withId(24).empty()) << "the highlighted icon was activated";
    finger->release();
    input->release();
    // The fixture's tear-down takes the display out of a running state itself.
    scene->removeChild(gui, false);
    // Leaving the running scene has already exited the gui, and the tear-down will call onExit
    // again, so it is entered once more to keep the calls paired. The reference taken in SetUp
    // keeps it alive without a parent.
    gui->onEnter();
}

TEST_F(TeleportPanelTest, FoldersNestedTooDeepOpenTheTopLevel)
{
    openPanel();
    ax::Value tree(ax::ValueVector{ax::Value("Leaf")});
    // Each pass wraps the tree so far into a list holding one folder, which gives 50 folders
    // inside one another round a single leaf.
    for (int32_t i = 0; i < 50; ++i)
        tree = ax::Value(ax::ValueVector{ax::Value(ax::ValueMap{{"Folder", tree}})});
    int32_t opened = 0;
    ax::Value level = tree.asValueVector()[0];
    // The bound of 60 is above the depth of the tree, so the loop ends even if the panel never
    // refuses a folder.
    while (level.getType() == ax::Value::Type::MAP && opened < 60) {
        panel->search(level);
        ++opened;
        // With no Folder button left the panel has refused this level. The count includes that
        // refused call, hence the one added to the greatest depth below.
        if (!button("Folder"))
            break;
        level = level.asValueMap().begin()->second.asValueVector()[0];
    }
    EXPECT_EQ(opened, TeleportPanel::kMaxGroupDepth + 1);
    EXPECT_NE(button("Popular"), nullptr);
}

TEST_F(TeleportPanelTest, FiveResultsSitAtTheCentreAndRoundTheRing)
{
    openPanel();
    std::vector<ZoneSearchResult> results;
    for (int32_t i = 0; i < 5; ++i)
        results.push_back(zoneEntry("z" + std::to_string(i)));
    gui->showZoneSearchResults("Popular", results);
    const std::vector<TeleportIcon*> icons = panel->getActiveIcons();
    ASSERT_EQ(icons.size(), 5u);
    const ax::Size size = panel->getContentSize();
    const ax::Vec2 centre(size.width * 0.4f, size.height * 0.5f);
    const float rx = size.width * 0.175f;
    const float ry = size.height * 0.2375f;
    // The first result takes the centre and the next four go round it, starting at the upper right
    // and running anticlockwise.
    const ax::Vec2 expected[] = {centre, centre + ax::Vec2(rx, ry), centre + ax::Vec2(-rx, ry),
        centre + ax::Vec2(-rx, -ry), centre + ax::Vec2(rx, -ry)};
    for (size_t i = 0; i < 5; ++i) {
        // Targets are compared and not positions, because the icons are still flying when this
        // runs.
        EXPECT_NEAR(icons[i]->getTarget().x, expected[i].x, 1e-2f) << i;
        EXPECT_NEAR(icons[i]->getTarget().y, expected[i].y, 1e-2f) << i;
    }
    EXPECT_EQ(panel->getCurrentQuery(), "Popular");
    EXPECT_GT(panel->getPointer()->getNumberOfRunningActions(), 0u) << "the pointer comes to the group";

    gui->showZoneSearchResults("New", {});
    // An empty answer takes the old icons out of the active list at once, but their nodes stay
    // until they have flown out, which is why the child count is checked after 1.3 seconds.
    EXPECT_TRUE(panel->getActiveIcons().empty()) << "the old icons fly out";
    ASSERT_NE(panel->getEmptyLabel(), nullptr);
    const ax::Node* notice = panel->getEmptyLabel();
    for (const ax::Node* child : panel->getChildren()) {
        if (child == notice)
            continue;
        EXPECT_GT(notice->getLocalZOrder(), child->getLocalZOrder()) << "the notice lies over the frame";
    }
    runActions(1.3);
    EXPECT_EQ(panel->getIcons()->getChildrenCount(), 0u);
}

TEST_F(TeleportPanelTest, AnAnswerShowsAtMostItsLimitOfIcons)
{
    openPanel();
    // The 500 entries share one id, so the expected count also shows that equal ids are not merged
    // into one icon.
    std::vector<ZoneSearchResult> results(500, zoneEntry("many"));
    gui->showZoneSearchResults("Popular", results);
    EXPECT_EQ(panel->getActiveIcons().size(), TeleportPanel::kMaxResults);
}

TEST_F(TeleportPanelTest, AnIconShowsAtMostNinePlayersAndSkipsAPlaceForFewerThanFive)
{
    struct Case {
        int32_t players;
        size_t figures;
    };
    for (const Case& c : {Case{12, 9}, Case{3, 3}, Case{0, 0}}) {
        TeleportIcon* icon = TeleportIcon::create(zoneEntry("z", c.players));
        ASSERT_NE(icon, nullptr);
        std::vector<ax::Node*> figures;
        for (ax::Node* child : icon->getChildren())
            if (child->getName() == "player")
                figures.push_back(child);
        ASSERT_EQ(figures.size(), c.figures) << c.players;
        if (c.players == 3) {
            // The third of three figures stands where the fourth would be, leaving the third place
            // empty.
            EXPECT_EQ(figures[2]->getPosition(), ax::Vec2(43.0f + 24.0f, 60.0f)) << "the fourth place";
        }
    }
}

TEST_F(TeleportPanelTest, ThePointerHighlightsTheNearestIconWithinSeventyFivePoints)
{
    DefaultInputManager* input = DefaultInputManager::create(nullptr);
    input->retain();
    openPanel();
    gui->showZoneSearchResults("Popular", {zoneEntry("a")});
    runActions(3.0);
    TeleportIcon* icon = panel->getActiveIcons().at(0);
    // Distance is measured from a point 20 right of and 20 above the icon's position, so the cases
    // start there.
    const ax::Vec2 point = panel->getIcons()->convertToWorldSpace(icon->getPosition() + ax::Vec2(20.0f, 20.0f));
    struct Case {
        float offset;
        bool highlighted;
    };
    // The cursor is moved along x alone, so the offset is the distance. 75 still counts as near
    // and 76 does not. The last case follows a highlighted one, which shows that moving away lets
    // the icon go again.
    for (const Case& c : {Case{76.0f, false}, Case{75.0f, true}, Case{0.0f, true}, Case{200.0f, false}}) {
        ax::EventMouse move(ax::EventMouse::MouseEventType::MOUSE_MOVE);
        input->enterGame();
        move.setCursorPosition(point.x + c.offset, kWindowHeight - point.y);
        director->getEventDispatcher()->dispatchEvent(&move);
        input->exitGame();
        panel->update(0.05f);
        EXPECT_EQ(panel->getHighlighted() == icon, c.highlighted) << c.offset;
    }
    input->release();
}

}

}
