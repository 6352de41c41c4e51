/*
 * Builds and runs the heads-up display of a zone: status texts, bubble buttons, hotbar, map, item
 * window, teleport panel, tooltip and timed alerts. initWithZone makes the nodes once; onEnter
 * then subscribes to game events and touches and lays the nodes out, and onExit drops those
 * subscriptions. Events push health, steam, appearance and player count into the widgets, while
 * update polls the current player and zone for name and position and releases queued
 * notifications. enterZone builds the map and leaveZone empties what belonged to the stay. Many
 * widgets may be null and are checked at each use, but the map, hotbar, alert layer and drag layer
 * are used unchecked and must exist after init.
 */
#include "gui/GameGui.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/actions/CallFunc.h"
#include "base/actions/CallFuncN.h"
#include "base/actions/DelayTime.h"
#include "base/actions/EaseBounceOut.h"
#include "base/actions/FadeIn.h"
#include "base/actions/FadeOut.h"
#include "base/actions/MoveBy.h"
#include "base/actions/ScaleBy.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/Touch.h"
#include "gui/windows/GameGuiWindow.h"
#include "gui/windows/GameMap.h"
#include "gui/items/IconBar.h"
#include "gui/items/InventoryItemSprite.h"
#include "gui/items/ItemContainer.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "gui/SpriteButton.h"
#include "gui/windows/TeleportPanel.h"
#include "base/AudioManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "ui/Label.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

// Last step of the fade sequences below. CallFuncN hands over the node that runs the action, so
// the same step serves labels, panels and sprites without capturing a pointer.
ax::CallFuncN* removeSelf()
{
    return ax::CallFuncN::create([](ax::Node* self) { self->removeFromParent(); });
}

// Set as the last step of a successful initWithZone and cleared by the destructor. It holds no
// reference, so it does not keep the display alive.
GameGui* current = nullptr;

constexpr const char* kShadowFont = "console-shadow+hd.fnt";
constexpr uint8_t kStatusOpacity = 212;
constexpr uint8_t kBubbleOpacity = 230;
// Selects the reference line of the depth text in updateStatusTexts: -1000 for this biome, 200 for
// the others.
constexpr uint8_t kDeepBiome = 6;
const ax::Color3B kBubbleTint(193, 176, 157);

void playSound(const std::string& name, float pan, float volume)
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSound(name, 1.0f, pan, volume);
}

// A node counts as shown when neither it nor an ancestor is hidden, so the whole parent chain is
// walked. Null passes as shown, which is why containsShown tests for null first.
bool isShown(const ax::Node* node)
{
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

MultiLabel* makeLabel(std::string_view font, std::string_view text)
{
    MultiLabel* label = MultiLabel::create(font, text);
    return label;
}

// Takes null on either side, so builders can pass on the result of a factory that failed without a
// check of their own.
void addTo(ax::Node* parent, ax::Node* child, int32_t z = 0)
{
    if (parent && child)
        parent->addChildWithZOrder(child, z);
}

}

void GameGui::playClick()
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
}

// Rounds outward to whole units: the low edges go down and the high ones up. An origin of 0.4 with
// a width of 99.3 gives left 0 and right 100, so the rectangle is never smaller than the visible
// area.
GameGui::Edges GameGui::visibleEdges()
{
    const ax::Director* director = ax::Director::getInstance();
    const ax::Vec2 origin = director->getVisibleOrigin();
    const ax::Size size = director->getVisibleSize();
    return {std::floor(origin.x), std::floor(origin.y), std::ceil(origin.x + size.width),
        std::ceil(origin.y + size.height)};
}

// The point is in world coordinates. Converting it to node space undoes position, scale and
// anchor, so it can be compared with the unscaled content size. The borders count as inside.
bool GameGui::containsShown(const ax::Node* node, const ax::Vec2& point)
{
    if (!node || !isShown(node))
        return false;
    const ax::Vec2 local = node->convertToNodeSpace(point);
    const ax::Size size = node->getContentSize();
    return local.x >= 0.0f && local.y >= 0.0f && local.x <= size.width && local.y <= size.height;
}

// The result is autoreleased, so the caller must add it to a parent or retain it. When init fails
// the destructor runs on a half-built object, so the destructor must cope with members that were
// never set.
GameGui* GameGui::create(WorldZone* zone)
{
    auto* gui = new GameGui();
    if (!gui->initWithZone(zone)) {
        delete gui;
        return nullptr;
    }
    gui->autorelease();
    return gui;
}

GameGui* GameGui::getCurrent()
{
    return current;
}

// The limit counts bytes, not characters, and the result may come out shorter than it. If the byte
// at the limit is the third of a three-byte character, the cut moves back two bytes and the whole
// character is dropped.
std::string GameGui::capServerText(std::string_view text)
{
    if (text.size() <= kServerTextLimit)
        return std::string(text);
    // Reading text[end] is in bounds because the text is known to be longer than the limit here.
    size_t end = kServerTextLimit;
    // Back off continuation bytes so the cut lands on a character's first byte.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

GameGui::~GameGui()
{
    forgetDrag();
    showTooltip(nullptr);
    releaseItemWindows();
    // A newer display may already have taken the place of this one; its pointer must then survive
    // this destructor.
    if (current == this)
        current = nullptr;
}

// Clock for the notification interval and the achievement schedule. Times stored from it must be
// compared with it again, not with another clock.
double GameGui::now() const
{
    return zone ? zone->now() : ax::utils::getTimeInSeconds();
}

// Order matters in places: the buttons' callbacks use the window when clicked, equal z-orders draw
// in the order of adding, and the current pointer is published last so that nobody finds a
// half-built display through it.
bool GameGui::initWithZone(WorldZone* owner)
{
    if (!ax::Node::init())
        return false;
    zone = owner;
    alertLayer = ax::Node::create();
    addChildWithZOrder(alertLayer, 10);
    map = GameMap::create(zone);
    addChildWithZOrder(map, 6);
    teleportPanel = TeleportPanel::create();
    if (teleportPanel) {
        teleportPanel->setVisible(false);
        addChildWithZOrder(teleportPanel, 15);
    }
    buildStatus();
    buttonsNode = ax::Node::create();
    addChildWithZOrder(buttonsNode, 8);
    // Room for the slot grid plus padding and a fixed extra. With 10 columns, slots of 40, spacing
    // 4 and padding 10, the width is 440 + 20 + 28 = 488. The height reckons with one row more
    // than the inventory has.
    const float width = float(inventoryColumns) * (slotSize + slotSpacing) + 2.0f * windowPadding + 28.0f;
    const float height = float(inventoryRows + 1) * (slotSize + slotSpacing) + 3.0f * windowPadding + 273.0f;
    window = GameGuiWindow::create(this, ax::Size(width, height));
    addTo(this, window, 7);
    buildButtons();
    hotbar = ItemContainer::create(this, 1, 10);
    // The top right corner is the anchor because layoutForVisibleArea pins the hotbar to the top
    // right of the visible area.
    hotbar->setAnchorPoint(ax::Vec2(1.0f, 1.0f));
    hotbar->updateLayout();
    addChildWithName(hotbar, 4, "hotbar");
    // Registration puts the hotbar among the containers that leaveZone goes through.
    registerContainer(int32_t(InventoryContainer::Hotbar), hotbar);
    dragLayer = ax::Node::create();
    // Shares z-order 10 with the alert layer but is added later, so a dragged item is drawn above
    // the alerts.
    addChildWithZOrder(dragLayer, 10);
    tooltip = Panel::create("small/white");
    if (tooltip) {
        tooltip->setOpacityInheritedByChildren(true);
        tooltip->setVisible(false);
        addChildWithZOrder(tooltip, 8);
    }
    ax::logInfo("{}[GameGui] Initialized\n");
    current = this;
    return true;
}

// The texts given here are placeholders. updateStatusTexts replaces name, zone and depth, and the
// steam and death message events replace the other two. Name, zone and depth labels get their
// places in layoutForVisibleArea.
void GameGui::buildStatus()
{
    statusNode = ax::Node::create();
    addChildWithZOrder(statusNode, 1);
    nameLabel = makeLabel(kShadowFont, "Player Name");
    zoneLabel = makeLabel(kShadowFont, "Mystery Zone");
    depthLabel = makeLabel(kShadowFont, "0 central :up: 0");
    healthBar = IconBar::create("hud/heart", 5.0f);
    if (healthBar) {
        healthBar->setIconColor(ax::Color3B(255, 74, 52));
        healthBar->setSpacing(1.0f);
        healthBar->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        healthBar->setScale(0.4f);
    }
    gaugeLabel = makeLabel(kShadowFont, ":gauge:");
    deathLabel = makeLabel(kConsoleFont, "You have died.");
    if (nameLabel) {
        nameLabel->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        nameLabel->setOpacity(kStatusOpacity);
    }
    if (zoneLabel) {
        zoneLabel->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        zoneLabel->setScale(0.75f);
        zoneLabel->setOpacity(kStatusOpacity);
    }
    if (depthLabel) {
        depthLabel->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        // Scale and opacity derive from the zone label so the depth line stays a step smaller and
        // fainter: 0.85 * 0.75 = 0.6375, and 0.8 * 212 = 169.6, cut to 169.
        depthLabel->setScale(0.85f * (zoneLabel ? zoneLabel->getScale() : 0.75f));
        depthLabel->setOpacity(uint8_t(0.8f * float(zoneLabel ? zoneLabel->getOpacity() : kStatusOpacity)));
    }
    if (gaugeLabel) {
        gaugeLabel->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        // Lets the red of the steam cooldown reach the parts the label is made of.
        gaugeLabel->setColorInheritedByChildren(true);
    }
    if (deathLabel) {
        const ax::Size window = ax::Director::getInstance()->getWindowSize();
        deathLabel->setPosition(ax::Vec2(window.width / 2.0f, window.height / 2.0f));
        deathLabel->setOpacity(kStatusOpacity);
        // Stays hidden until a health event reports a value of zero or less.
        deathLabel->setVisible(false);
    }
    for (ax::Node* label : std::initializer_list<ax::Node*>{nameLabel, zoneLabel, depthLabel, healthBar, gaugeLabel,
             deathLabel})
        addTo(statusNode, label);
}

// Anchored at its top right, so the button hangs down from the screen's top edge. Lift and tint
// act on the background sprite alone. Returns null when the button cannot be made, which the
// callers expect.
SpriteButton* GameGui::createBubbleButton(std::string_view icon, bool chopped, float lift, const ax::Color3B& tint)
{
    SpriteButton* button = SpriteButton::createWithBackground(chopped ? "hud/bubble-top-chop" : "hud/bubble-top",
        fmt::format("hud/bubble-icon-{}", icon), true);
    if (!button)
        return nullptr;
    button->setAnchorPoint(ax::Vec2(1.0f, 1.0f));
    button->setOpacity(kBubbleOpacity);
    button->setScale(0.5f);
    if (button->backgroundSprite) {
        button->backgroundSprite->setPosition(button->backgroundSprite->getPosition() + ax::Vec2(0.0f, lift));
        button->backgroundSprite->setColor(tint);
    }
    return button;
}

// Placed from the background sprite, so the lift must already have been applied: with a lift of 30
// the label ends 16 below the sprite's unlifted position. The button's scale of 0.5 also applies,
// so 1.25 shows as 0.625.
MultiLabel* GameGui::addCountLabel(SpriteButton* button, std::string_view text)
{
    // Without its button nothing would own the label.
    MultiLabel* label = button ? makeLabel(kShadowFont, text) : nullptr;
    if (!label)
        return nullptr;
    label->setAnchorPoint(ax::Vec2(0.5f, 1.0f));
    const ax::Vec2 icon = button->backgroundSprite ? button->backgroundSprite->getPosition() : ax::Vec2();
    label->setPosition(icon - ax::Vec2(0.0f, 46.0f));
    label->setScale(1.25f);
    button->addChild(label);
    return label;
}

// Buttons that cannot be made stay null and are skipped here and in the layout. The callbacks
// capture this, which holds because the buttons are children of the display or of its buttons
// node.
void GameGui::buildButtons()
{
    auto notReady = [this] { showNotification(kNotReady); };
    cornerButton = SpriteButton::create("hud/bubble-corner");
    if (cornerButton) {
        cornerButton->onClick = notReady;
        cornerButton->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        cornerButton->setFlippedY(true);
        cornerButton->setScale(0.5f);
        addChildWithZOrder(cornerButton, 0);
        // Called inside this branch because buildPortrait uses the corner button without a check.
        buildPortrait();
    }
    shopButton = createBubbleButton("shop", true, 30.0f, ax::Color3B::WHITE);
    shopCountLabel = addCountLabel(shopButton, "0");
    if (shopCountLabel)
        shopCountLabel->setColor(ax::Color3B(255, 255, 160));
    worldButton = createBubbleButton("world", true, 20.0f, kBubbleTint);
    socialButton = createBubbleButton("social", true, 30.0f, kBubbleTint);
    playerCountLabel = addCountLabel(socialButton, "1");
    craftingButton = createBubbleButton("crafting", true, 20.0f, kBubbleTint);
    inventoryButton = createBubbleButton("inventory", false, 20.0f, kBubbleTint);
    if (shopButton)
        shopButton->onClick = notReady;
    if (worldButton)
        worldButton->onClick = [this] {
            // Goes through the event rather than calling activateZoneTeleport, so a click and
            // another sender of the event take the same path through the listener. The user data
            // is null here.
            getEventDispatcher()->dispatchCustomEvent(GameEvents::playerDidActivateZoneTeleport, nullptr);
        };
    if (socialButton)
        socialButton->onClick = notReady;
    if (craftingButton)
        craftingButton->onClick = [this] { window->showPanel(GameGuiWindow::kCraftingPanel); };
    if (inventoryButton)
        inventoryButton->onClick = [this] { window->showPanel(GameGuiWindow::kInventoryPanel); };
    for (SpriteButton* button : {shopButton, worldButton, socialButton, craftingButton, inventoryButton})
        addTo(buttonsNode, button);
    mapButton = SpriteButton::create("hud/map");
    if (mapButton) {
        mapButton->onClick = [this] { toggleMap(); };
        mapButton->setAnchorPoint(ax::Vec2(1.0f, 0.0f));
        mapButton->setOpacity(kBubbleOpacity);
        addTo(buttonsNode, mapButton);
    }
    chatButton = SpriteButton::createWithBackground("hud/bubble-corner", "hud/bubble-icon-chat", false);
    if (chatButton) {
        const ax::Color3B tint(224, 204, 173);
        chatButton->onClick = notReady;
        chatButton->setColor(tint);
        chatButton->setAnchorPoint(ax::Vec2());
        chatButton->setOpacity(kBubbleOpacity);
        chatButton->setScale(0.5f);
        if (chatButton->backgroundSprite) {
            chatButton->backgroundSprite->setScale(0.8f);
            chatButton->backgroundSprite->setPosition(
                chatButton->backgroundSprite->getPosition() - ax::Vec2(20.0f, 0.0f));
            chatButton->backgroundSprite->setColor(tint);
        }
        addTo(buttonsNode, chatButton);
    }
}

// Needs the corner button. Without a current config or a definition for entity 0 the portrait
// stays null, and the listeners and update skip it. It starts with an empty appearance until
// playerDidChangeAppearance delivers one.
void GameGui::buildPortrait()
{
    const GameConfig* config = GameConfig::getCurrent();
    EntityConfig* definition = config ? config->getEntityConfig(0) : nullptr;
    if (!definition)
        return;
    portrait = EntityAnimatedAvatar::create(definition, ax::ValueMap());
    if (!portrait)
        return;
    portrait->showHeadOnly();
    portrait->setScale(1.8f);
    // The scale must be set before this line, since the height is measured scaled. With a button
    // 200 wide and a scaled height of 100 the portrait sits at (85, -40) in the button's own
    // space.
    portrait->setPosition(ax::Vec2(0.425f * cornerButton->getContentSize().width, -0.4f * ax_util::getScaledHeight(portrait)));
    cornerButton->addChild(portrait);
}

// Listeners are added on each entry and dropped on each exit, so the two must stay paired or
// events would be handled twice. The layout runs again because a resize while the display was off
// the scene went unheard.
void GameGui::onEnter()
{
    ax::Node::onEnter();
    registerListeners();
    auto* touches = ax::EventListenerTouchOneByOne::create();
    touches->setConsumingTouches(true);
    // The returned bool decides whether this touch is claimed: on false, the moved and ended
    // callbacks do not come for it, and it passes on to other listeners.
    touches->onTouchBegan = [this](ax::Touch* touch, ax::Event*) { return onTouchBegan(touch); };
    touches->onTouchMoved = [this](ax::Touch* touch, ax::Event*) { onTouchMoved(touch); };
    touches->onTouchEnded = [this](ax::Touch* touch, ax::Event*) { onTouchEnded(touch); };
    addEventListenerWithFixedPriority(touches, kDragListenerPriority);
    layoutForVisibleArea();
}

void GameGui::onExit()
{
    // The callbacks capture this, so they must not outlive the time the display is on the scene.
    removeAllEventListeners();
    ax::Node::onExit();
}

// User data arrives untyped and is cast without a check, so each sender must pass exactly the type
// its event expects. Null is tolerated in every handler that reads it, or handed on as in the
// teleport one.
void GameGui::registerListeners()
{
    addCustomEventListener(GameEvents::windowResized, [this](ax::EventCustom*) { layoutForVisibleArea(); });
    addCustomEventListener(GameEvents::accomplishmentAlert, [this](ax::EventCustom* event) {
        if (const auto* value = static_cast<const ax::Value*>(event->getUserData()))
            showBigAlert(*value, true);
        // Outside the check: the flourish plays even when the event carries no text.
        playSound("sfx-flourish-1", 1.0f, 0.3f);
    });
    addCustomEventListener(GameEvents::playerDidAchieve, [this](ax::EventCustom* event) {
        if (const auto* value = static_cast<const ax::Value*>(event->getUserData()))
            onPlayerDidAchieve(*value);
    });
    addCustomEventListener(GameEvents::alert, [this](ax::EventCustom* event) {
        const auto* value = static_cast<const ax::Value*>(event->getUserData());
        // Values that are not strings are dropped here, unlike in the big alerts, which also
        // accept maps.
        if (value && value->getType() == ax::Value::Type::STRING)
            showNotification(capServerText(value->asString()));
    });
    addCustomEventListener(GameEvents::bigAlert, [this](ax::EventCustom* event) {
        if (const auto* value = static_cast<const ax::Value*>(event->getUserData()))
            showBigAlert(*value, false);
    });
    addCustomEventListener(GameEvents::playerDidActivateZoneTeleport,
        [this](ax::EventCustom* event) { activateZoneTeleport(event->getUserData()); });
    addCustomEventListener(GameEvents::guiWindowChangedPanel, [this](ax::EventCustom*) { highlightBubbles(); });
    addCustomEventListener(GameEvents::healthDidChange, [this](ax::EventCustom* event) {
        // The sender passes an array of at least three floats. Index 1 is the present health and
        // index 2 the maximum.
        const auto* change = static_cast<const float*>(event->getUserData());
        if (!change)
            return;
        if (healthBar) {
            healthBar->setMaxValue(change[2]);
            healthBar->setValue(change[1]);
        }
        if (deathLabel)
            deathLabel->setVisible(change[1] <= 0.0f);
    });
    addCustomEventListener(GameEvents::steamDidChange, [this](ax::EventCustom* event) {
        const auto* steam = static_cast<const float*>(event->getUserData());
        // Rounded up, so a small remainder still shows: 0.2 reads as 1, and zero appears only when
        // nothing is left.
        if (steam && gaugeLabel)
            gaugeLabel->setString(fmt::format("{}:gauge:", std::ceil(*steam)));
    });
    addCustomEventListener(GameEvents::steamCooldownDidBegin, [this](ax::EventCustom*) {
        if (gaugeLabel)
            gaugeLabel->setColor(ax::Color3B(255, 0, 0));
    });
    addCustomEventListener(GameEvents::steamCooldownDidEnd, [this](ax::EventCustom*) {
        if (gaugeLabel)
            gaugeLabel->setColor(ax::Color3B::WHITE);
    });
    addCustomEventListener(GameEvents::deathMessageDidChange, [this](ax::EventCustom* event) {
        const auto* message = static_cast<const std::string*>(event->getUserData());
        if (message && deathLabel)
            deathLabel->setString(capServerText(*message));
    });
    addCustomEventListener(GameEvents::breathDidChange, [this](ax::EventCustom* event) {
        if (const auto* breath = static_cast<const float*>(event->getUserData()); breath && portrait)
            portrait->setBreath(*breath);
    });
    addCustomEventListener(GameEvents::freezeDidChange, [this](ax::EventCustom* event) {
        if (const auto* freeze = static_cast<const float*>(event->getUserData()); freeze && portrait)
            portrait->setFreeze(*freeze);
    });
    addCustomEventListener(GameEvents::playerDidChangeAppearance, [this](ax::EventCustom* event) {
        const auto* appearance = static_cast<const ax::ValueMap*>(event->getUserData());
        if (!appearance || !portrait)
            return;
        portrait->setAppearance(*appearance);
        portrait->showHeadOnly();
    });
    addCustomEventListener(GameEvents::playerAccessoriesDidChange, [this](ax::EventCustom* event) {
        if (const auto* player = static_cast<const Player*>(event->getUserData()); player && healthBar)
            healthBar->setMaxValue(player->getMaxHealth());
        // Runs even when the event carries no player, since it does not depend on the health bar
        // update above.
        updateAccessorySlots();
    });
    addCustomEventListener(GameEvents::playerSkillDidChange, [this](ax::EventCustom*) {
        // Reads the current player instead of the event's data, so a sender need not pass
        // anything.
        if (const Player* player = Player::getCurrent(); player && healthBar)
            healthBar->setMaxValue(player->getMaxHealth());
    });
    addCustomEventListener(GameEvents::playerDidEnter, [this](ax::EventCustom*) { updatePlayerCount(); });
    addCustomEventListener(GameEvents::playerDidExit, [this](ax::EventCustom*) { updatePlayerCount(); });
}

// Runs on entry and on each window resize. The status labels form a chain, each placed from the
// bounds of the one before, so their order here must be kept. Health bar and gauge are missing
// from it because they follow the width of the name and are placed in updateStatusTexts.
void GameGui::layoutForVisibleArea()
{
    const Edges edges = visibleEdges();
    if (cornerButton)
        cornerButton->setPosition(ax::Vec2(edges.left, edges.top));
    if (nameLabel) {
        const float right = cornerButton ? cornerButton->getBoundingBox().getMaxX() : edges.left;
        nameLabel->setPosition(ax::Vec2(right + margin, edges.top - margin));
    }
    if (nameLabel && zoneLabel)
        zoneLabel->setPosition(ax::Vec2(nameLabel->getPositionX(), nameLabel->getBoundingBox().getMinY() - 5.0f));
    if (zoneLabel && depthLabel)
        depthLabel->setPosition(ax::Vec2(zoneLabel->getPositionX(), zoneLabel->getBoundingBox().getMinY() - 5.0f));
    if (shopButton) {
        // A step of 85 percent of the width lets neighbours overlap a little. With a scaled width
        // of 100 the buttons' right edges lie 100, 185, 270, 355 and 440 left of the screen edge.
        const float step = 0.85f * ax_util::getScaledWidth(shopButton);
        float x = edges.right - 100.0f;
        for (SpriteButton* button : {shopButton, worldButton, socialButton, craftingButton, inventoryButton}) {
            if (button)
                button->setPosition(ax::Vec2(x, edges.top));
            // Advances for a missing button too, so the others keep their places.
            x -= step;
        }
    }
    if (mapButton)
        mapButton->setPosition(ax::Vec2(edges.right, edges.bottom));
    if (chatButton)
        chatButton->setPosition(ax::Vec2(edges.left, edges.bottom));
    hotbar->setPosition(ax::Vec2(edges.right - margin, edges.top - margin));
    if (window)
        window->updatePosition();
    map->updateLayout();
    placeTooltip(ax::Size());
}

void GameGui::enterZone()
{
    map->buildMap();
    updatePlayerCount();
}

// Returns the display to an empty state so that nothing from this zone shows in the next one.
// Containers that do not accept drops are left as they are.
void GameGui::leaveZone()
{
    forgetDrag();
    for (const auto& [id, container] : containers)
        if (container->acceptsDrops())
            container->removeAllItems(true);
    showTooltip(nullptr);
    // The map holds a reference on each sprite, which must be given back before the entries go, or
    // the sprites would leak.
    for (const auto& [code, sprite] : itemSprites)
        sprite->release();
    itemSprites.clear();
    notificationQueue.clear();
    dragLayer->removeAllChildren();
    // Takes achievement banners with it, including those still waiting for their turn.
    ax_util::removeChildrenByTag(this, kBannerTag);
    // Otherwise the first banner afterwards would wait for banners that were just removed.
    achievementEndTime = 0.0;
}

void GameGui::updatePlayerCount()
{
    // The zone counts the others, so one is added for the player. Without a zone the label shows
    // 1.
    if (playerCountLabel)
        playerCountLabel->setString(std::to_string((zone ? zone->getOtherPlayerCount() : 0) + 1));
}

void GameGui::update(float dt)
{
    ax::Node::update(dt);
    // Exactly the opposite of the test in showNotification. If the two drifted apart, a text taken
    // from the queue could be put back or dropped instead of shown. One text at most leaves the
    // queue per call.
    if (!notificationQueue.empty() && now() > lastNotificationTime + kNotificationInterval) {
        // Copied, because the erase below destroys the queued string.
        const std::string text = notificationQueue.front();
        notificationQueue.erase(notificationQueue.begin());
        showNotification(text);
    }
    if (portrait)
        portrait->updateTint(dt);
    map->update(dt);
    updateStatusTexts();
}

// Values are polled each frame, so no event is needed when the player moves. Each part is skipped
// while its player, zone or label is missing.
void GameGui::updateStatusTexts()
{
    const Player* player = Player::getCurrent();
    if (player && nameLabel)
        nameLabel->setString(player->getName());
    if (zone && zoneLabel)
        zoneLabel->setString(zone->getZoneName());
    if (player && zone && depthLabel) {
        const ax::Vec2 block = player->getBlockPosition();
        const float line = zone->getBiome() == kDeepBiome ? -1000.0f : 200.0f;
        // Blocks from the middle of the zone, cut toward zero, so less than one block either way
        // reads as the center. In a zone 2000 wide, x 1300 gives 300 east.
        const auto dx = int16_t(std::trunc(block.x - 0.5f * float(uint16_t(zone->getWidth()))));
        // Positive means below the line, as y grows downward. At y 350 in an ordinary biome this
        // is 150, shown as ":down:150m"; in the deep biome it is 1350. Exactly on the line counts
        // as up.
        const auto dy = int16_t(std::trunc(block.y - line));
        const char* side = dx == 0 ? "center" : (dx > 0 ? "east" : "west");
        // Formatted on the stack: the label is set every frame and keeps the text only when it changed.
        fmt::memory_buffer text;
        fmt::format_to(std::back_inserter(text), "{} {} {}{}m", std::abs(int32_t(dx)), side, dy > 0 ? ":down:" : ":up:",
            std::abs(int32_t(dy)));
        depthLabel->setString(std::string_view(text.data(), text.size()));
    }
    // Follows the name's current width, so it comes after the name is set. The gauge in turn
    // follows the health bar, so these two steps must stay in this order.
    if (nameLabel && healthBar)
        healthBar->setPosition(
            ax::Vec2(nameLabel->getPositionX() + ax_util::getScaledWidth(nameLabel) + 10.0f, nameLabel->getPositionY()));
    if (healthBar && gaugeLabel)
        gaugeLabel->setPosition(
            ax::Vec2(healthBar->getPositionX() + ax_util::getScaledWidth(healthBar) + 15.0f, healthBar->getPositionY()));
}

// Takes a world point. An open game menu, a visible teleport panel or a drag in progress claims
// the whole screen; otherwise the shown elements are tested one by one, and containsShown skips
// the null ones.
bool GameGui::isPointOverHud(const ax::Vec2& point) const
{
    if (gameMenu || (teleportPanel && teleportPanel->isVisible()) || dragging)
        return true;
    const ax::Node* elements[] = {cornerButton, inventoryButton, craftingButton, socialButton, worldButton,
        shopButton, hotbar, chatButton, mapButton, window};
    return std::any_of(std::begin(elements), std::end(elements),
        [&point](const ax::Node* node) { return containsShown(node, point); });
}

bool GameGui::isTeleportPanelVisible() const
{
    return teleportPanel && teleportPanel->isVisible();
}

// The right to the view is checked when toggling, for switching off as well as on. The click
// sounds only when the state really changed.
void GameGui::toggleRangeView()
{
    Player* player = Player::getCurrent();
    if (!player || !player->canUseRangeView())
        return;
    rangeViewEnabled = !rangeViewEnabled;
    playClick();
}

void GameGui::showZoneSearchResults(const std::string& query, std::vector<ZoneSearchResult> results)
{
    searchQuery = query;
    searchResults = std::move(results);
    // Reads the member, not the parameter, which was emptied by the move above. Query, results and
    // notice are kept even when there is no panel to show them.
    searchNotice = searchResults.empty() ? kNoWorldsFound : "";
    if (teleportPanel)
        teleportPanel->showResults(searchQuery, searchResults);
}

// Alerts.

void GameGui::showNotification(const std::string& text)
{
    const double time = now();
    if (time <= lastNotificationTime + kNotificationInterval) {
        const bool known = text == lastNotificationText ||
            std::find(notificationQueue.begin(), notificationQueue.end(), text) != notificationQueue.end();
        if (!known && notificationQueue.size() < kNotificationQueueLimit)
            notificationQueue.push_back(text);
        return;
    }
    lastNotificationText = text;
    lastNotificationTime = time;
    MultiLabel* label = MultiLabel::create(kShadowFont, text);
    if (!label)
        return;
    label->setMaxLineWidth(50.0f * label->getBMFontSize() * label->getFontScale());
    label->setPosition(ax_util::getVisiblePoint(0.5f, 0.4f));
    label->setOpacity(0);
    addChildWithZOrder(label, 9);
    const float duration = text.size() < 51 ? 4.0f : 7.0f;
    const float third = 0.333f * duration;
    label->runAction(ax::Spawn::create({ax::MoveBy::create(duration, ax::Vec2(0.0f, 40.0f)),
        ax::Sequence::create({ax::FadeIn::create(third), ax::DelayTime::create(third), ax::FadeOut::create(third),
            removeSelf()})}));
    playSound("notification", 0.0f, 0.21f);
}

void GameGui::showBigAlert(const ax::Value& value, bool small)
{
    if (value.getType() == ax::Value::Type::MAP) {
        const ax::ValueMap& fields = value.asValueMap();
        showAlertText(capServerText(ax_util::getString(fields, "t", "")),
            capServerText(ax_util::getString(fields, "t2", "")), ax_util::getString(fields, "i", ""), small);
        return;
    }
    showAlertText(capServerText(value.asString()), "", "", small);
}

void GameGui::showAlertText(const std::string& title, const std::string& subtitle, const std::string& icon, bool small)
{
    for (ax::Node* child : std::vector<ax::Node*>(alertLayer->getChildren().begin(), alertLayer->getChildren().end()))
        if (child->getTag() == kBigAlertTag) {
            child->stopAllActions();
            child->setTag(0);
            ax_util::fadeOutAndRemove(child, 0.2f);
        }
    ax::Label* titleLabel = ax::Label::createWithBMFont(kMenuFont, title, ax::TextHAlignment::LEFT, 0);
    if (!titleLabel)
        return;
    titleLabel->setPosition(ax_util::getVisiblePoint(0.5f, small ? 0.2f : 0.75f));
    titleLabel->setScale(small ? 0.3f : 0.4f);
    titleLabel->setOpacity(0);
    alertLayer->addChildWithTag(titleLabel, 2, kBigAlertTag);
    ax_util::runFadeSequence(titleLabel, 0.2f, 2.5f, 1.0f);
    titleLabel->runAction(ax::ScaleBy::create(3.7f, 1.2f));
    if (!subtitle.empty()) {
        if (MultiLabel* subtitleLabel = MultiLabel::create(kShadowFont, subtitle)) {
            subtitleLabel->setPosition(titleLabel->getPosition() -
                ax::Vec2(0.0f, ax_util::getScaledHeight(titleLabel) + 10.0f));
            subtitleLabel->setScale(0.75f);
            subtitleLabel->setColor(ax::Color3B(230, 230, 230));
            subtitleLabel->setOpacity(0);
            alertLayer->addChildWithTag(subtitleLabel, 2, kBigAlertTag);
            ax_util::runFadeSequence(subtitleLabel, 0.2f, 2.5f, 1.0f);
            subtitleLabel->runAction(ax::ScaleBy::create(3.7f, 1.2f));
        }
    }
    if (icon.empty() || !ax::SpriteFrameCache::getInstance()->findFrame(icon))
        return;
    ax::Sprite* iconSprite = ax::Sprite::createWithSpriteFrameName(icon);
    iconSprite->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    iconSprite->setPosition(titleLabel->getPosition() +
        ax::Vec2(0.0f, 0.5f * titleLabel->getContentSize().height + 20.0f));
    iconSprite->setOpacity(0);
    alertLayer->addChildWithTag(iconSprite, 2, kBigAlertTag);
    iconSprite->runAction(ax::Spawn::create({ax::Sequence::create({ax::FadeIn::create(0.2f), ax::DelayTime::create(2.5f),
        ax::FadeOut::create(1.0f), removeSelf()}), ax::ScaleBy::create(3.0f, 1.2f)}));
}

void GameGui::onPlayerDidAchieve(const ax::Value& value)
{
    if (value.getType() == ax::Value::Type::MAP) {
        const ax::ValueMap& fields = value.asValueMap();
        showAchievementAlert(ax_util::getString(fields, "title", ""), ax_util::getInt64(fields, "points", 0));
        return;
    }
    showAchievementAlert(value.asString(), 1);
}

void GameGui::showAchievementAlert(const std::string& title, int64_t points)
{
    auto* holder = ax::Node::create();
    holder->setPosition(ax_util::getVisiblePoint(0.5f, 0.25f));
    addChildWithTag(holder, 8, kBannerTag);
    const double time = now();
    const auto delay = float(std::max(0.0, achievementEndTime - time));
    achievementEndTime = time + double(delay) + 6.0;
    Panel* panel = Panel::create("v2-opaquer/brass");
    if (!panel)
        return;
    panel->setPanelSize(460.0f, 160.0f, false);
    panel->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    panel->setOpacityInheritedByChildren(true);
    panel->setOpacity(0);
    holder->addChild(panel);
    const ax::Size size = panel->getContentSize();
    if (MultiLabel* heading = MultiLabel::create(kConsoleFont, "New achievement:")) {
        heading->setPosition(ax::Vec2(size.width / 2.0f, size.height / 2.0f + 15.0f));
        heading->setColor(ax::Color3B(255, 222, 10));
        panel->addChildWithZOrder(heading, 9);
    }
    if (ax::Label* name =
            ax::Label::createWithBMFont(kMenuFont, capServerText(title), ax::TextHAlignment::LEFT, 0)) {
        name->setPosition(ax::Vec2(size.width / 2.0f, size.height / 2.0f - 15.0f));
        const float width = name->getContentSize().width;
        name->setScale(width > 0.0f ? std::min(0.5f, (size.width - 60.0f) / width) : 0.5f);
        panel->addChildWithZOrder(name, 9);
    }
    panel->runAction(ax::Sequence::create({ax::DelayTime::create(delay),
        ax::CallFunc::create([] { playSound("sfx-flourish-1", 0.0f, 1.0f); }), ax::FadeIn::create(1.0f),
        ax::DelayTime::create(4.0f), ax::FadeOut::create(1.0f), removeSelf()}));
    ax::Sprite* badge = ax::Sprite::createWithSpriteFrameName("banners/badge-trophy");
    if (!badge)
        return;
    badge->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    badge->setPosition(ax::Vec2(0.0f, 48.0f));
    badge->setOpacityInheritedByChildren(true);
    badge->setScale(0.0f);
    holder->addChildWithZOrder(badge, 1);
    if (ax::Label* xp = ax::Label::createWithBMFont(kMenuFont, fmt::format("+{} xp", points), ax::TextHAlignment::LEFT, 0)) {
        xp->setPosition(ax::Vec2(badge->getContentSize().width / 2.0f, badge->getContentSize().height / 2.0f));
        xp->setScale(0.6f);
        xp->setName("xp");
        badge->addChild(xp);
    }
    badge->runAction(ax::Sequence::create({ax::DelayTime::create(delay + 0.5f),
        ax::EaseBounceOut::create(ax::ScaleTo::create(1.0f, 1.0f)), ax::DelayTime::create(3.5f),
        ax::FadeOut::create(1.0f), removeSelf()}));
}

}
