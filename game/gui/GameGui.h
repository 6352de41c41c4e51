#pragma once

// The heads-up display of a zone, made by the scene renderer: the status block at the top left (name,
// zone, position readout, steam gauge, death notice), the bubble buttons at the top right, the map and
// chat buttons at the bottom corners, and the alerts, notifications, achievement banners, game menu,
// window, map and teleport panel that open over the world. It lays itself out for the visible area and
// again after every window resize, and follows the player through the game events while on the scene.
// Its creation makes it the current display; reaches the current player.
// Telling the game manager is a crossing of the design.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Node.h"
#include "base/Value.h"
#include "base/EventListenerContainer.h"

namespace ax {
class Touch;
}

namespace kelvor {

class EntityAnimatedAvatar;
class GameGuiWindow;
class GameMap;
class IconBar;
class InventoryItem;
class InventoryItemSprite;
class ItemContainer;
class ItemSprite;
class MultiLabel;
class Panel;
class SpriteButton;
class TeleportPanel;
class WorldZone;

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

class GameGui : public ax::Node, public EventListenerContainer {
public:
    static constexpr const char* kNoWorldsFound = "No worlds found.";
    static constexpr const char* kRespawnHint = "Press space bar to respawn.";
    static constexpr const char* kNotReady = "Sorry, this feature isn't quite ready yet.";
    static constexpr int32_t kBigAlertTag = 930;
    static constexpr int32_t kBannerTag = 391;
    // Before the input manager's listeners (11), so a touch on an item never reaches the world.
    static constexpr int32_t kDragListenerPriority = 2;
    static constexpr double kNotificationInterval = 1.5;
    // Waiting notifications beyond this are dropped.
    static constexpr size_t kNotificationQueueLimit = 20;
    // Server texts are cut to this many bytes (at a character boundary) before they are drawn.
    static constexpr size_t kServerTextLimit = 240;

    // It becomes the current heads-up display; null when the node cannot be made.
    static GameGui* create(WorldZone* zone);
    // Null while no zone has been set up.
    static GameGui* getCurrent();
    // At most kServerTextLimit bytes, never splitting a UTF-8 character.
    static std::string capServerText(std::string_view text);

    ~GameGui() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    void enterZone();
    void leaveZone();
    void layoutForVisibleArea();
    // Over a shown element of the display, or anywhere while a menu, the teleport panel or a moved drag
    // holds the pointer.
    bool isPointOverHud(const ax::Vec2& point) const;
    bool isTeleportPanelVisible() const;
    std::string getRespawnHint() const { return kRespawnHint; }
    void toggleRangeView();
    bool isRangeViewEnabled() const { return rangeViewEnabled; }

    // Game menu, window and map.
    void toggleGameMenu();
    ax::Node* getGameMenu() const { return gameMenu; }
    // Closes the game menu, else the window, else the map, else the teleport panel; false when none was open.
    bool closeTopWindow();
    void toggleMap();
    void deactivateZoneTeleport();
    // The window's anchor point: left of the hotbar for the right side, else beside the corner bubble.
    ax::Vec2 getWindowPosition(bool rightSide) const;

    // Item windows. Containers by id: 1 crafting, 2 inventory, 3 hotbar, 4 accessories; retained, and an
    // earlier container of the id is let go.
    void registerContainer(int32_t id, ItemContainer* container);
    ItemContainer* getItemContainer(int32_t id) const;
    // The item's icon goes to its container and slot, or leaves its container when it has none.
    void placeInventoryItem(InventoryItem* item);
    InventoryItemSprite* getItemSprite(uint16_t code) const;
    // Lifts the sprite into the drag layer.
    void beginDrag(ItemSprite* sprite);
    // Slot frames follow the player's selected hotbar slot.
    void updateHotbarSelection();
    // Usable accessory slots are tinted by what they hold; the others are faded.
    void updateAccessorySlots();
    // The first shown registered container whose rectangle holds the point (world points, edges included).
    ItemContainer* containerAtPoint(const ax::Vec2& point) const;
    // The tooltip follows the item under the pointer.
    void updateTooltip(const ax::Vec2& point);
    void showTooltip(ItemSprite* sprite);
    // A zero size keeps the tooltip's size.
    void placeTooltip(const ax::Size& size);
    bool onTouchBegan(ax::Touch* touch);
    void onTouchMoved(ax::Touch* touch);
    void onTouchEnded(ax::Touch* touch);
    ItemContainer* getHotbar() const { return hotbar; }
    IconBar* getHealthBar() const { return healthBar; }
    ItemSprite* getDraggedSprite() const { return draggedSprite; }
    ItemSprite* getTooltipTarget() const { return tooltipTarget; }
    bool isDragging() const { return dragging; }

    // Alerts.
    void showNotification(const std::string& text);
    // A map value gives "t", "t2" and "i"; anything else is the title alone.
    void showBigAlert(const ax::Value& value, bool small);
    void showAlertText(const std::string& title, const std::string& subtitle, const std::string& icon, bool small);
    void onPlayerDidAchieve(const ax::Value& value);
    void showAchievementAlert(const std::string& title, int64_t points);
    const std::vector<std::string>& getNotificationQueue() const { return notificationQueue; }
    const std::string& getLastNotificationText() const { return lastNotificationText; }
    double getLastNotificationTime() const { return lastNotificationTime; }
    double getAchievementEndTime() const { return achievementEndTime; }

    void showZoneSearchResults(const std::string& query, std::vector<ZoneSearchResult> results);
    const std::string& getSearchQuery() const { return searchQuery; }
    const std::vector<ZoneSearchResult>& getSearchResults() const { return searchResults; }
    // What the teleport panel shows in place of zone icons; empty while it has some.
    const std::string& getSearchNotice() const { return searchNotice; }

    WorldZone* getZone() const { return zone; }
    float getMargin() const { return margin; }
    float getWindowPadding() const { return windowPadding; }
    float getSlotSpacing() const { return slotSpacing; }
    float getSlotSize() const { return slotSize; }
    int32_t getInventoryRows() const { return inventoryRows; }
    int32_t getInventoryColumns() const { return inventoryColumns; }
    int32_t getCraftingRows() const { return craftingRows; }
    int32_t getCraftingColumns() const { return craftingColumns; }
    ax::Node* getAlertLayer() const { return alertLayer; }
    ax::Node* getStatusNode() const { return statusNode; }
    ax::Node* getButtonsNode() const { return buttonsNode; }
    ax::Node* getDragLayer() const { return dragLayer; }
    GameMap* getMap() const { return map; }
    GameGuiWindow* getWindow() const { return window; }
    TeleportPanel* getTeleportPanel() const { return teleportPanel; }
    Panel* getTooltip() const { return tooltip; }
    MultiLabel* getNameLabel() const { return nameLabel; }
    MultiLabel* getZoneLabel() const { return zoneLabel; }
    MultiLabel* getDepthLabel() const { return depthLabel; }
    MultiLabel* getDeathLabel() const { return deathLabel; }
    MultiLabel* getGaugeLabel() const { return gaugeLabel; }
    MultiLabel* getPlayerCountLabel() const { return playerCountLabel; }
    SpriteButton* getCornerButton() const { return cornerButton; }
    // The head of the player's character in the corner bubble; null without the kind 0 or its rig.
    EntityAnimatedAvatar* getPortrait() const { return portrait; }
    SpriteButton* getInventoryButton() const { return inventoryButton; }
    SpriteButton* getCraftingButton() const { return craftingButton; }
    SpriteButton* getSocialButton() const { return socialButton; }
    SpriteButton* getWorldButton() const { return worldButton; }
    SpriteButton* getShopButton() const { return shopButton; }
    SpriteButton* getMapButton() const { return mapButton; }
    SpriteButton* getChatButton() const { return chatButton; }

private:
    static constexpr const char* kConsoleFont = "console+hd.fnt";
    static constexpr const char* kMenuFont = "menu.fnt";

    // The visible area's edges, whole points outwards.
    struct Edges {
        float left;
        float bottom;
        float right;
        float top;
    };

    static void playClick();
    static Edges visibleEdges();
    // Inside the node's own rectangle, edges included, while it and its ancestors are shown; a window still
    // fading in counts.
    static bool containsShown(const ax::Node* node, const ax::Vec2& point);
    // What the teleport panel hides while it shows and shows again when it closes.
    std::array<ax::Node*, 4> teleportHiddenNodes() const;

    GameGui() = default;
    bool initWithZone(WorldZone* owner);
    void buildStatus();
    void buildButtons();
    void buildPortrait();
    SpriteButton* createBubbleButton(std::string_view icon, bool chopped, float lift, const ax::Color3B& tint);
    MultiLabel* addCountLabel(SpriteButton* button, std::string_view text);
    void registerListeners();
    void updatePlayerCount();
    void updateStatusTexts();
    void highlightBubbles();
    void activateZoneTeleport(void* teleporter);
    // One step of closeTopWindow's order without the window, which the teleporter closes itself.
    bool closeOneForTeleport();
    double now() const;
    void releaseItemWindows();
    void endDrag();
    void forgetDrag();
    void dropDraggedItem(const ax::Vec2& point);

    WorldZone* zone = nullptr;
    float margin = 10.0f;
    float windowPadding = 20.0f;
    float slotSpacing = 2.0f;
    float slotSize = 70.0f;
    int32_t inventoryRows = 4;
    int32_t inventoryColumns = 6;
    int32_t craftingRows = 6;
    int32_t craftingColumns = 6;
    ax::Node* alertLayer = nullptr;
    GameMap* map = nullptr;
    ax::Node* gameMenu = nullptr;
    ax::Node* statusNode = nullptr;
    ax::Node* buttonsNode = nullptr;
    IconBar* healthBar = nullptr;
    MultiLabel* gaugeLabel = nullptr;
    MultiLabel* nameLabel = nullptr;
    MultiLabel* zoneLabel = nullptr;
    MultiLabel* depthLabel = nullptr;
    MultiLabel* deathLabel = nullptr;
    GameGuiWindow* window = nullptr;
    SpriteButton* cornerButton = nullptr;
    EntityAnimatedAvatar* portrait = nullptr;
    SpriteButton* inventoryButton = nullptr;
    SpriteButton* craftingButton = nullptr;
    SpriteButton* socialButton = nullptr;
    MultiLabel* playerCountLabel = nullptr;
    SpriteButton* worldButton = nullptr;
    SpriteButton* shopButton = nullptr;
    MultiLabel* shopCountLabel = nullptr;
    SpriteButton* mapButton = nullptr;
    SpriteButton* chatButton = nullptr;
    ItemContainer* hotbar = nullptr;
    ax::Node* dragLayer = nullptr;
    // Retained while dragged.
    ItemSprite* draggedSprite = nullptr;
    Panel* tooltip = nullptr;
    ItemSprite* tooltipTarget = nullptr;
    TeleportPanel* teleportPanel = nullptr;
    double lastNotificationTime = 0.0;
    double achievementEndTime = 0.0;
    std::string lastNotificationText;
    std::vector<std::string> notificationQueue;
    bool rangeViewEnabled = false;
    bool dragging = false;
    ax::Vec2 tooltipAnchor;

    std::string searchQuery;
    std::vector<ZoneSearchResult> searchResults;
    std::string searchNotice;
    tsl::robin_map<int32_t, ItemContainer*> containers;
    tsl::robin_map<uint16_t, InventoryItemSprite*> itemSprites;
};

}
