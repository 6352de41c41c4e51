#pragma once

// The teleporter's interface over the world: a brass-framed panel in which the player browses the zone
// groups of the configuration ("zone search v2", a tree of folders and queries), asks the server for a
// group's zones (message 23) and picks one of the answer's zones, each a zone icon flying into a ring
// around the centre; touching the highlighted icon teleports the player. The heads-up display opens it
// on a teleporter activation, forwards the zone-search answers and closes it. Group levels and answers
// are cut to bounded sizes, and folders nested deeper than kMaxGroupDepth show as plain groups. Reaches
// the current display, zone, player and input manager.

#include <cstdint>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Value.h"
#include "gui/Panel.h"

namespace ax {
class Sprite;
}

namespace kelvor {

class MultiLabel;
class SpriteButton;
class TeleportIcon;
struct ZoneSearchResult;

class TeleportPanel : public Panel {
public:
    static constexpr uint8_t kZoneSearchMessage = 23;
    static constexpr const char* kPopularQuery = "Popular";
    static constexpr float kHighlightDistance = 75.0f;
    // Buttons of one level and icons of one answer beyond these are left out.
    static constexpr size_t kMaxGroupButtons = 24;
    static constexpr size_t kMaxResults = 64;
    static constexpr int32_t kMaxGroupDepth = 8;

    // Hidden; null when the frame's style cannot be made.
    static TeleportPanel* create();

    ~TeleportPanel() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    // The teleporter block that was used, or null for the world bubble.
    void open(void* teleporter);
    void showResults(const std::string& query, const std::vector<ZoneSearchResult>& results);
    // An empty list is the top level.
    void showGroups(const ax::ValueVector& groups);
    void search(const ax::Value& group);
    void clearTeleporterInterface(bool animated);

    void* getTeleporter() const { return teleporter; }
    ax::Node* getIcons() const { return icons; }
    ax::Node* getButtons() const { return buttons; }
    ax::Sprite* getPointer() const { return pointer; }
    SpriteButton* getGroupButton(const std::string& caption) const;
    const std::string& getCurrentQuery() const { return currentQuery; }
    MultiLabel* getEmptyLabel() const { return emptyLabel; }
    TeleportIcon* getHighlighted() const { return highlighted; }
    // The icons of the shown answer, in order; flying-out ones are left out.
    std::vector<TeleportIcon*> getActiveIcons() const;

protected:
    bool onTouchInside(ax::Touch* touch) override;

private:
    TeleportPanel() = default;
    bool initPanel();
    SpriteButton* createGroupButton(const ax::Value& group);
    void releaseGroupButtons();
    void highlightNearest(const ax::Vec2& point);
    const ax::ValueVector& topLevel() const;

    ax::Node* icons = nullptr;
    ax::Node* buttons = nullptr;
    void* teleporter = nullptr;
    // Retained, by caption.
    tsl::robin_map<std::string, SpriteButton*> groupButtons;
    ax::Sprite* pointer = nullptr;
    std::string currentQuery;
    MultiLabel* emptyLabel = nullptr;
    TeleportIcon* highlighted = nullptr;
    // The level shown: 0 at the top, one more inside each folder.
    int32_t depth = 0;
};

}
