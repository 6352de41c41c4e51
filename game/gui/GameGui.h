#pragma once

// The heads-up display of a zone, made by the scene renderer. Only what the server commands hand it exists
// yet: the teleport panel's zone-search answer, kept for the panel that lays it out.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Node.h"

namespace kelvor {

class GameGuiWindow;

// One zone of a search answer, as the teleport panel shows it.
struct ZoneSearchResult {
    std::string zoneId;
    std::string zoneName;
    int32_t playerCount = 0;
    // How many of the player icons are drawn highlighted.
    int32_t highlightedPlayerCount = 0;
    int32_t exploredPercentage = 0;
    std::string biomeName;
    // Shown after the name.
    std::string nameSuffix;
    // "p" and "i" are the kinds the panel knows.
    std::string markerKind;
    // Above 0 shows the zone as locked.
    int32_t locked = 0;
    std::string scenarioKey;
};

class GameGui : public ax::Node {
public:
    static constexpr const char* kNoWorldsFound = "No worlds found.";

    // It becomes the current heads-up display.
    static GameGui* create();
    // Null while no zone has been set up.
    static GameGui* getCurrent();

    ~GameGui() override;

    // What the input manager asks and drives; the display's elements answer once they exist.
    bool isPointOverHud(const ax::Vec2& point) const;
    bool isTeleportPanelVisible() const { return false; }
    // False when nothing was open.
    bool closeTopWindow() { return false; }
    void toggleGameMenu() {}
    void toggleMap() {}
    void toggleRangeView();
    bool isRangeViewEnabled() const { return rangeViewEnabled; }
    GameGuiWindow* getWindow() const { return nullptr; }
    void updateTooltip(const ax::Vec2&) {}
    void updateHotbarSelection() {}

    void showZoneSearchResults(const std::string& query, std::vector<ZoneSearchResult> results);
    const std::string& getSearchQuery() const { return searchQuery; }
    const std::vector<ZoneSearchResult>& getSearchResults() const { return searchResults; }
    // What the teleport panel shows in place of zone icons; empty while it has some.
    const std::string& getSearchNotice() const { return searchNotice; }

private:
    GameGui() = default;

    std::string searchQuery;
    std::vector<ZoneSearchResult> searchResults;
    std::string searchNotice;
    bool rangeViewEnabled = false;
};

}
