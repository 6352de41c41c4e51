/*
 * Checks messages whose results appear in the interface rather than on the player: level-up and
 * dialog alerts, and the list of worlds found by a zone search. Alerts are caught by listeners on
 * the manager's event dispatcher and flattened to text for comparison. Search results are read
 * back from the current GameGui, where each new search replaces the list and the notice of the
 * last one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "gui/GameGui.h"
#include "shell/GameManager.h"
#include "support/CommandFixture.h"

namespace {

using kelvor::test::array;
using kelvor::test::map;

// The listeners capture this fixture, so TearDown takes them off the manager's dispatcher before
// the base class tears down; one left behind would write into a destroyed list.
class SessionCommands : public kelvor::test::CommandFixture {
protected:
    // The alerts posted while it lives: the text, or "title|subtitle" of a map.
    void recordAlerts()
    {
        auto* dispatcher = manager->getEventDispatcher();
        for (const char* name : {"alert", "bigAlert"})
            alertListeners.push_back(dispatcher->addCustomEventListener(name, [this, name](ax::EventCustom* event) {
                // The event carries a pointer to the value, so its text is copied out during the
                // callback and the pointer is not kept.
                const auto* value = static_cast<const ax::Value*>(event->getUserData());
                std::string text = value->getType() == ax::Value::Type::MAP
                                       ? value->asValueMap().at("t").asString() + "|" + value->asValueMap().at("t2").asString()
                                       : value->asString();
                alerts.push_back(std::string(name) + " " + text);
            }));
    }

    void TearDown() override
    {
        for (auto* listener : alertListeners)
            manager->getEventDispatcher()->removeEventListener(listener);
        CommandFixture::TearDown();
    }

    std::vector<std::string> alerts;
    std::vector<ax::EventListenerCustom*> alertListeners;
};

// Builds a full entry of twelve fields, whose order is what the command reads by. Only the fields
// that the test varies are parameters; the fixed ones, such as 3 players and 42 percent explored,
// come back in the checks on the first result.
ax::Value searchEntry(const char* id, ax::Value name, ax::Value suffix, ax::Value scenario)
{
    return array({ax::Value(id), name, ax::Value(3), ax::Value(1), array({}), ax::Value(0), ax::Value(42),
        ax::Value("desert"), suffix, ax::Value("p"), ax::Value(1), scenario});
}

TEST_F(SessionCommands, LevelUpShowsABigAlert)
{
    recordAlerts();
    EXPECT_TRUE(run(61, {ax::Value(12)}));
    EXPECT_EQ(alerts, std::vector<std::string>{"bigAlert Level Up!|You are now level 12."});
}

TEST_F(SessionCommands, DialogBecomesAnAlertWithItsDescription)
{
    recordAlerts();
    ax::ValueMap dialog;
    dialog["title"] = ax::Value("Sign");
    EXPECT_TRUE(run(45, {ax::Value(7), map(dialog)}));
    ASSERT_EQ(alerts.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The rest is not compared exactly, only searched for the title.
    EXPECT_EQ(alerts[0].rfind("alert [GameCommandDialog] Dialog data: ", 0), 0u) << alerts[0];
    EXPECT_NE(alerts[0].find("Sign"), std::string::npos) << alerts[0];
}

TEST_F(SessionCommands, ZoneSearchShowsTheWellFormedEntries)
{
    kelvor::GameGui* gui = kelvor::GameGui::getCurrent();
    ASSERT_NE(gui, nullptr);
    // The second entry has a number for a name and the third is no array, so both are dropped
    // without spoiling the others. A null suffix or scenario is allowed, which keeps z1. The
    // results are z1 and z3, in the order sent.
    ax::ValueVector entries = {
        searchEntry("z1", ax::Value("Meadow"), ax::Value(), ax::Value()),
        searchEntry("z2", ax::Value(5), ax::Value(" (hard)"), ax::Value("arena")),
        ax::Value("not an entry"),
        searchEntry("z3", ax::Value("Dunes"), ax::Value(" (hard)"), ax::Value("arena")),
    };
    EXPECT_TRUE(run(23, {ax::Value("dun"), ax::Value(0), ax::Value(0), array(entries), ax::Value(0)}));
    EXPECT_EQ(gui->getSearchQuery(), "dun");
    ASSERT_EQ(gui->getSearchResults().size(), 2u);
    const kelvor::ZoneSearchResult& first = gui->getSearchResults()[0];
    EXPECT_EQ(first.zoneId, "z1");
    EXPECT_EQ(first.zoneName, "Meadow");
    EXPECT_EQ(first.playerCount, 3);
    EXPECT_EQ(first.highlightedPlayerCount, 1);
    EXPECT_EQ(first.exploredPercentage, 42);
    EXPECT_EQ(first.biomeName, "desert");
    EXPECT_EQ(first.nameSuffix, "");
    EXPECT_EQ(first.markerKind, "p");
    EXPECT_EQ(first.locked, 1);
    EXPECT_EQ(first.scenarioKey, "");
    EXPECT_EQ(gui->getSearchResults()[1].nameSuffix, " (hard)");
    EXPECT_EQ(gui->getSearchResults()[1].scenarioKey, "arena");
    EXPECT_EQ(gui->getSearchNotice(), "");

    // An empty search is still a valid message: it clears the two earlier results and sets the
    // notice, which stayed empty while there were results.
    EXPECT_TRUE(run(23, {ax::Value("none"), ax::Value(0), ax::Value(0), array({}), ax::Value(0)}));
    EXPECT_TRUE(gui->getSearchResults().empty());
    EXPECT_EQ(gui->getSearchNotice(), "No worlds found.");
}

}
