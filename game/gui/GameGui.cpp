#include "gui/GameGui.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "2d/LayerGradient.h"
#include "2d/Menu.h"
#include "2d/MenuItemLabel.h"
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
#include "base/RetainedVector.h"
#include "gui/windows/GameGuiWindow.h"
#include "gui/windows/GameMap.h"
#include "gui/items/IconBar.h"
#include "gui/items/InventoryItemSprite.h"
#include "gui/items/ItemContainer.h"
#include "gui/items/ItemSprite.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "gui/SpriteButton.h"
#include "gui/windows/TeleportPanel.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "ui/Label.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

ax::CallFuncN* removeSelf()
{
    return ax::CallFuncN::create([](ax::Node* self) { self->removeFromParent(); });
}

GameGui* current = nullptr;

constexpr const char* kShadowFont = "console-shadow+hd.fnt";
constexpr const char* kConsoleFont = "console+hd.fnt";
constexpr const char* kMenuFont = "menu.fnt";
constexpr uint8_t kStatusOpacity = 212;
constexpr uint8_t kBubbleOpacity = 230;
constexpr uint8_t kDeepBiome = 6;
const ax::Color3B kBubbleTint(193, 176, 157);

void playClick()
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
}

void playSound(const std::string& name, float pan, float volume)
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSound(name, 1.0f, pan, volume);
}

// The visible area's edges, whole points outwards.
struct Edges {
    float left;
    float bottom;
    float right;
    float top;
};

Edges visibleEdges()
{
    const ax::Director* director = ax::Director::getInstance();
    const ax::Vec2 origin = director->getVisibleOrigin();
    const ax::Size size = director->getVisibleSize();
    return {std::floor(origin.x), std::floor(origin.y), std::ceil(origin.x + size.width),
        std::ceil(origin.y + size.height)};
}

bool isShown(const ax::Node* node)
{
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

// Inside the node's own rectangle, edges included, while it and its ancestors are shown; a window still
// fading in counts.
bool containsShown(const ax::Node* node, const ax::Vec2& point)
{
    if (!node || !isShown(node))
        return false;
    const ax::Vec2 local = node->convertToNodeSpace(point);
    const ax::Size size = node->getContentSize();
    return local.x >= 0.0f && local.y >= 0.0f && local.x <= size.width && local.y <= size.height;
}

MultiLabel* makeLabel(std::string_view font, std::string_view text)
{
    MultiLabel* label = MultiLabel::create(font, text);
    return label;
}

void addTo(ax::Node* parent, ax::Node* child, int32_t z = 0)
{
    if (parent && child)
        parent->addChildWithZOrder(child, z);
}

}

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

std::string GameGui::capServerText(std::string_view text)
{
    if (text.size() <= kServerTextLimit)
        return std::string(text);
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
    if (current == this)
        current = nullptr;
}

double GameGui::now() const
{
    return zone ? zone->now() : ax::utils::getTimeInSeconds();
}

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
    const float width = float(inventoryColumns) * (slotSize + slotSpacing) + 2.0f * windowPadding + 28.0f;
    const float height = float(inventoryRows + 1) * (slotSize + slotSpacing) + 3.0f * windowPadding + 273.0f;
    window = GameGuiWindow::create(this, ax::Size(width, height));
    addTo(this, window, 7);
    buildButtons();
    hotbar = ItemContainer::create(this, 1, 10);
    hotbar->setAnchorPoint(ax::Vec2(1.0f, 1.0f));
    hotbar->updateLayout();
    addChildWithName(hotbar, 4, "hotbar");
    registerContainer(int32_t(InventoryContainer::Hotbar), hotbar);
    dragLayer = ax::Node::create();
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
        depthLabel->setScale(0.85f * (zoneLabel ? zoneLabel->getScale() : 0.75f));
        depthLabel->setOpacity(uint8_t(0.8f * float(zoneLabel ? zoneLabel->getOpacity() : kStatusOpacity)));
    }
    if (gaugeLabel) {
        gaugeLabel->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
        gaugeLabel->setColorInheritedByChildren(true);
    }
    if (deathLabel) {
        const ax::Size window = ax::Director::getInstance()->getWindowSize();
        deathLabel->setPosition(ax::Vec2(window.width / 2.0f, window.height / 2.0f));
        deathLabel->setOpacity(kStatusOpacity);
        deathLabel->setVisible(false);
    }
    for (ax::Node* label : std::initializer_list<ax::Node*>{nameLabel, zoneLabel, depthLabel, healthBar, gaugeLabel,
             deathLabel})
        addTo(statusNode, label);
}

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
    portrait->setPosition(ax::Vec2(0.425f * cornerButton->getContentSize().width, -0.4f * ax_util::getScaledHeight(portrait)));
    cornerButton->addChild(portrait);
}

void GameGui::onEnter()
{
    ax::Node::onEnter();
    registerListeners();
    auto* touches = ax::EventListenerTouchOneByOne::create();
    touches->setConsumingTouches(true);
    touches->onTouchBegan = [this](ax::Touch* touch, ax::Event*) { return onTouchBegan(touch); };
    touches->onTouchMoved = [this](ax::Touch* touch, ax::Event*) { onTouchMoved(touch); };
    touches->onTouchEnded = [this](ax::Touch* touch, ax::Event*) { onTouchEnded(touch); };
    addEventListenerWithFixedPriority(touches, kDragListenerPriority);
    layoutForVisibleArea();
}

void GameGui::onExit()
{
    removeAllEventListeners();
    ax::Node::onExit();
}

void GameGui::registerListeners()
{
    addCustomEventListener(GameEvents::windowResized, [this](ax::EventCustom*) { layoutForVisibleArea(); });
    addCustomEventListener(GameEvents::accomplishmentAlert, [this](ax::EventCustom* event) {
        if (const auto* value = static_cast<const ax::Value*>(event->getUserData()))
            showBigAlert(*value, true);
        playSound("sfx-flourish-1", 1.0f, 0.3f);
    });
    addCustomEventListener(GameEvents::playerDidAchieve, [this](ax::EventCustom* event) {
        if (const auto* value = static_cast<const ax::Value*>(event->getUserData()))
            onPlayerDidAchieve(*value);
    });
    addCustomEventListener(GameEvents::alert, [this](ax::EventCustom* event) {
        const auto* value = static_cast<const ax::Value*>(event->getUserData());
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
        updateAccessorySlots();
    });
    addCustomEventListener(GameEvents::playerSkillDidChange, [this](ax::EventCustom*) {
        if (const Player* player = Player::getCurrent(); player && healthBar)
            healthBar->setMaxValue(player->getMaxHealth());
    });
    addCustomEventListener(GameEvents::playerDidEnter, [this](ax::EventCustom*) { updatePlayerCount(); });
    addCustomEventListener(GameEvents::playerDidExit, [this](ax::EventCustom*) { updatePlayerCount(); });
}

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
        const float step = 0.85f * ax_util::getScaledWidth(shopButton);
        float x = edges.right - 100.0f;
        for (SpriteButton* button : {shopButton, worldButton, socialButton, craftingButton, inventoryButton}) {
            if (button)
                button->setPosition(ax::Vec2(x, edges.top));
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

void GameGui::leaveZone()
{
    forgetDrag();
    for (const auto& [id, container] : containers)
        if (container->acceptsDrops())
            container->removeAllItems(true);
    showTooltip(nullptr);
    for (const auto& [code, sprite] : itemSprites)
        sprite->release();
    itemSprites.clear();
    notificationQueue.clear();
    dragLayer->removeAllChildren();
    ax_util::removeChildrenByTag(this, kBannerTag);
    achievementEndTime = 0.0;
}

void GameGui::updatePlayerCount()
{
    if (playerCountLabel)
        playerCountLabel->setString(std::to_string((zone ? zone->getOtherPlayerCount() : 0) + 1));
}

void GameGui::update(float dt)
{
    ax::Node::update(dt);
    if (!notificationQueue.empty() && now() > lastNotificationTime + kNotificationInterval) {
        const std::string text = notificationQueue.front();
        notificationQueue.erase(notificationQueue.begin());
        showNotification(text);
    }
    if (portrait)
        portrait->updateTint(dt);
    map->update(dt);
    updateStatusTexts();
}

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
        const auto dx = int16_t(std::trunc(block.x - 0.5f * float(uint16_t(zone->getWidth()))));
        const auto dy = int16_t(std::trunc(block.y - line));
        const char* side = dx == 0 ? "center" : (dx > 0 ? "east" : "west");
        // Formatted on the stack: the label is set every frame and keeps the text only when it changed.
        fmt::memory_buffer text;
        fmt::format_to(std::back_inserter(text), "{} {} {}{}m", std::abs(int32_t(dx)), side, dy > 0 ? ":down:" : ":up:",
            std::abs(int32_t(dy)));
        depthLabel->setString(std::string_view(text.data(), text.size()));
    }
    if (nameLabel && healthBar)
        healthBar->setPosition(
            ax::Vec2(nameLabel->getPositionX() + ax_util::getScaledWidth(nameLabel) + 10.0f, nameLabel->getPositionY()));
    if (healthBar && gaugeLabel)
        gaugeLabel->setPosition(
            ax::Vec2(healthBar->getPositionX() + ax_util::getScaledWidth(healthBar) + 15.0f, healthBar->getPositionY()));
}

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
    searchNotice = searchResults.empty() ? kNoWorldsFound : "";
    if (teleportPanel)
        teleportPanel->showResults(searchQuery, searchResults);
}

// Game menu, window and map.

void GameGui::toggleGameMenu()
{
    if (gameMenu) {
        gameMenu->removeFromParent();
        gameMenu = nullptr;
        return;
    }
    auto* layer = ax::LayerGradient::createWithColors(ax::Color4B(66, 66, 66, 130), ax::Color4B(0, 0, 0, 130));
    gameMenu = layer;
    addChildWithZOrder(gameMenu, 21);
    auto item = [this](const char* text, std::function<void()> action) -> ax::MenuItemLabel* {
        ax::Label* label = ax::Label::createWithBMFont(kMenuFont, text, ax::TextHAlignment::LEFT, 0);
        if (!label)
            return nullptr;
        auto* entry = ax::MenuItemLabel::create(label);
        entry->setCallback([this, action](ax::Object*) {
            playClick();
            toggleGameMenu();
            if (action)
                action();
        });
        entry->setScale(0.6f);
        return entry;
    };
    ax::MenuItemLabel* leave = item("Leave game", [] {
        if (GameManager* manager = GameManager::getInstance())
            manager->backToMenu();
    });
    ax::MenuItemLabel* cancel = item("Cancel", nullptr);
    Panel* panel = Panel::create("v2-opaquer/brass");
    if (!panel || !leave || !cancel)
        return;
    panel->setContentSize(ax::Size(600.0f, 200.0f));
    panel->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    const ax::Size windowSize = ax::Director::getInstance()->getWindowSize();
    panel->setPosition(ax::Vec2(windowSize.width / 2.0f, windowSize.height / 2.0f));
    gameMenu->addChildWithZOrder(panel, 1);
    ax::Menu* menu = ax::Menu::createWithItems({leave, cancel});
    menu->alignItemsVerticallyWithPadding(10.0f);
    menu->setPosition(ax::Vec2(300.0f, 110.0f));
    panel->addChildWithZOrder(menu, 2);
}

bool GameGui::closeTopWindow()
{
    if (gameMenu) {
        toggleGameMenu();
        return true;
    }
    if (window && window->getShownPanelType() != 0) {
        window->hide();
        return true;
    }
    return closeOneForTeleport();
}

bool GameGui::closeOneForTeleport()
{
    if (gameMenu) {
        toggleGameMenu();
        return true;
    }
    if (map->isShown()) {
        map->toggle();
        if (mapButton)
            mapButton->setColor(ax::Color3B::WHITE);
        return true;
    }
    if (isTeleportPanelVisible()) {
        deactivateZoneTeleport();
        return true;
    }
    return false;
}

void GameGui::toggleMap()
{
    map->toggle();
    if (mapButton)
        mapButton->setColor(map->isShown() ? ax::Color3B(255, 255, 0) : ax::Color3B::WHITE);
}

void GameGui::deactivateZoneTeleport()
{
    for (ax::Node* node : {static_cast<ax::Node*>(statusNode), buttonsNode, static_cast<ax::Node*>(cornerButton)})
        if (node)
            node->setVisible(true);
    if (teleportPanel)
        teleportPanel->setVisible(false);
    getEventDispatcher()->dispatchCustomEvent(GameEvents::playerDidDeactivateZoneTeleport, nullptr);
}

void GameGui::activateZoneTeleport(void* teleporter)
{
    if (window)
        window->hide();
    closeOneForTeleport();
    for (ax::Node* node : {static_cast<ax::Node*>(statusNode), buttonsNode, static_cast<ax::Node*>(cornerButton)})
        if (node)
            node->setVisible(false);
    if (teleportPanel)
        teleportPanel->open(teleporter);
}

void GameGui::highlightBubbles()
{
    const int32_t shown = window ? window->getShownPanelType() : 0;
    if (inventoryButton)
        inventoryButton->setSpriteFrameByName(
            shown == GameGuiWindow::kInventoryPanel ? "hud/bubble-top-highlight" : "hud/bubble-top");
    if (craftingButton)
        craftingButton->setSpriteFrameByName(
            shown == GameGuiWindow::kCraftingPanel ? "hud/bubble-top-chop-highlight" : "hud/bubble-top-chop");
}

ax::Vec2 GameGui::getWindowPosition(bool rightSide) const
{
    const Edges edges = visibleEdges();
    const ax::Rect corner = cornerButton ? cornerButton->getBoundingBox() : ax::Rect(edges.left, edges.top, 0, 0);
    const float x = rightSide ? hotbar->getBoundingBox().getMinX() : corner.getMinX() + margin;
    return {x, corner.getMinY() + 10.0f};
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

// Item windows.

void GameGui::registerContainer(int32_t id, ItemContainer* container)
{
    container->retain();
    if (ItemContainer* previous = getItemContainer(id))
        previous->release();
    containers[id] = container;
}

ItemContainer* GameGui::getItemContainer(int32_t id) const
{
    auto found = containers.find(id);
    return found == containers.end() ? nullptr : found->second;
}

InventoryItemSprite* GameGui::getItemSprite(uint16_t code) const
{
    auto found = itemSprites.find(code);
    return found == itemSprites.end() ? nullptr : found->second;
}

void GameGui::placeInventoryItem(InventoryItem* item)
{
    uint16_t code = item->getItem()->code;
    InventoryItemSprite* sprite = getItemSprite(code);
    // A sprite left from an inventory the player has since let go of shows a freed item.
    if (sprite && sprite->getInventoryItem() != item) {
        sprite->detachFromContainer();
        sprite->removeFromParentAndCleanup(true);
        sprite->release();
        itemSprites.erase(code);
        sprite = nullptr;
    }
    if (!sprite) {
        sprite = InventoryItemSprite::create(item);
        if (!sprite)
            return;
        sprite->retain();
        itemSprites[code] = sprite;
    }
    if (ItemContainer* container = getItemContainer(int32_t(item->getContainer())))
        container->placeItem(sprite, item->getSlot(), item->getTab());
    else
        sprite->detachFromContainer();
    sprite->updateCount();
}


void GameGui::releaseItemWindows()
{
    for (const auto& [code, sprite] : itemSprites) {
        sprite->detachFromContainer();
        sprite->release();
    }
    itemSprites.clear();
    for (const auto& [id, container] : containers)
        container->release();
    containers.clear();
}

// Hotbar, accessories, dragging and the tooltip.

void GameGui::updateHotbarSelection()
{
    const Player* player = Player::getCurrent();
    const int64_t selected = player ? player->getHotbarSlot() : -1;
    ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    ax::SpriteFrame* normal = frames->findFrame("inventory-slot");
    ax::SpriteFrame* highlighted = frames->findFrame("inventory-slot-highlighted");
    const std::vector<ax::Sprite*>& slots = hotbar->getSlotSprites();
    for (size_t i = 0; i < slots.size(); ++i)
        if (ax::SpriteFrame* frame = int64_t(i) == selected ? highlighted : normal)
            slots[i]->setSpriteFrame(frame);
}

void GameGui::updateAccessorySlots()
{
    ItemContainer* accessories = getItemContainer(int32_t(InventoryContainer::Accessories));
    const Player* player = Player::getCurrent();
    if (!accessories || !player)
        return;
    const int64_t usable = player->getAccessorySlotCount();
    for (int64_t slot = 0; slot < accessories->getCapacity(); ++slot) {
        if (slot >= usable) {
            accessories->setSlotFrame(slot, "inventory-slot-faded", ax::Color3B::WHITE);
            continue;
        }
        ItemSprite* held = accessories->itemAtSlot(slot, 0);
        ax::Color3B tint = ax::Color3B::WHITE;
        if (held && held->getItem())
            tint = held->getItem()->isEquippableAccessory() ? ax::Color3B(120, 255, 120) : ax::Color3B(255, 0, 0);
        accessories->setSlotFrame(slot, "inventory-slot", tint);
    }
    accessories->updateSlotFrames();
}

ItemContainer* GameGui::containerAtPoint(const ax::Vec2& point) const
{
    for (const auto& [id, container] : containers)
        if (containsShown(container, point))
            return container;
    return nullptr;
}

bool GameGui::onTouchBegan(ax::Touch* touch)
{
    const ax::Vec2 point = touch->getLocation();
    ItemContainer* container = containerAtPoint(point);
    if (!container)
        return false;
    ItemSprite* sprite = container->itemAtPoint(point);
    if (!sprite)
        return true;
    sprite->retain();
    sprite->activate();
    if (container == hotbar) {
        sprite->setScale(sprite->getBaseScale() * 1.05f);
        playClick();
    }
    sprite->release();
    return true;
}

void GameGui::beginDrag(ItemSprite* sprite)
{
    if (!sprite || sprite == draggedSprite)
        return;
    endDrag();
    sprite->retain();
    if (ax::Node* parent = sprite->getParent()) {
        const ax::Vec2 world = parent->convertToWorldSpace(sprite->getPosition());
        sprite->removeFromParentAndCleanup(false);
        sprite->setPosition(dragLayer->convertToNodeSpace(world));
    }
    dragLayer->addChild(sprite);
    draggedSprite = sprite;
}

// The dragged sprite is let go without going back to a container: the zone is left or the display goes.
void GameGui::forgetDrag()
{
    dragging = false;
    if (!draggedSprite)
        return;
    ItemSprite* sprite = draggedSprite;
    draggedSprite = nullptr;
    if (sprite->getParent() == dragLayer)
        sprite->removeFromParentAndCleanup(false);
    sprite->release();
}

// The dragged sprite goes back to its item's place.
void GameGui::endDrag()
{
    if (!draggedSprite)
        return;
    ItemSprite* sprite = draggedSprite;
    draggedSprite = nullptr;
    if (sprite->getParent() == dragLayer)
        sprite->removeFromParentAndCleanup(false);
    if (auto* held = dynamic_cast<InventoryItemSprite*>(sprite); held && held->getInventoryItem())
        held->getInventoryItem()->updatePlacement();
    sprite->release();
}

void GameGui::onTouchMoved(ax::Touch* touch)
{
    if (!draggedSprite)
        return;
    draggedSprite->setPosition(dragLayer->convertToNodeSpace(touch->getLocation()));
    dragging = true;
}

void GameGui::onTouchEnded(ax::Touch* touch)
{
    if (!draggedSprite)
        return;
    auto* held = dynamic_cast<InventoryItemSprite*>(draggedSprite);
    InventoryItem* item = held ? held->getInventoryItem() : nullptr;
    if (dragging) {
        dragging = false;
        if (item && item->getContainer() != InventoryContainer::None && item->getContainer() != InventoryContainer::Equipment)
            dropDraggedItem(touch->getLocation());
    } else if (item && item->getContainer() == InventoryContainer::Hotbar) {
        if (Player* player = Player::getCurrent())
            player->selectHotbarSlot(item->getSlot());
    }
    endDrag();
}

void GameGui::dropDraggedItem(const ax::Vec2& point)
{
    auto* held = static_cast<InventoryItemSprite*>(draggedSprite);
    InventoryItem* item = held->getInventoryItem();
    ItemContainer* target = containerAtPoint(point);
    if (!target || !target->acceptsDrops())
        return;
    int32_t id = -1;
    for (const auto& [key, container] : containers)
        if (container == target)
            id = key;
    if (id < 0 || (id == int32_t(InventoryContainer::Inventory) && item->getContainer() == InventoryContainer::Inventory))
        return;
    const int64_t slot = target->slotAtPoint(point);
    if (slot == -1)
        return;
    const InventoryContainer from = item->getContainer();
    const int64_t fromSlot = item->getSlot();
    if (auto* occupant = dynamic_cast<InventoryItemSprite*>(target->itemAtSlot(slot, -1));
        occupant && occupant != held && occupant->getInventoryItem())
        occupant->getInventoryItem()->setContainer(from, fromSlot, 0);
    item->setContainer(InventoryContainer(id), slot, 0);
    if (Player* player = Player::getCurrent())
        player->applyPendingInventoryChanges();
}

void GameGui::updateTooltip(const ax::Vec2& point)
{
    if (!dragging)
        if (ItemContainer* container = containerAtPoint(point))
            if (ItemSprite* sprite = container->itemAtPoint(point)) {
                showTooltip(sprite);
                return;
            }
    if (tooltipTarget)
        showTooltip(nullptr);
}

void GameGui::showTooltip(ItemSprite* sprite)
{
    if (!sprite) {
        if (tooltipTarget)
            tooltipTarget->release();
        tooltipTarget = nullptr;
        if (tooltip)
            tooltip->setVisible(false);
        return;
    }
    if (!tooltip)
        return;
    if (sprite == tooltipTarget) {
        if (sprite->getParent() && sprite->getParent()->convertToWorldSpace(sprite->getPosition()) != tooltipAnchor)
            placeTooltip(ax::Size());
        return;
    }
    sprite->retain();
    if (tooltipTarget)
        tooltipTarget->release();
    tooltipTarget = sprite;
    ax::RetainedVector<ax::Node> lines;
    sprite->appendTooltipLines(lines);
    std::vector<ax::Node*> stack(lines.begin(), lines.end());
    std::reverse(stack.begin(), stack.end());
    const std::string title = sprite->getItem() ? GameGui::capServerText(sprite->getItem()->title) : std::string();
    MultiLabel* titleLabel = MultiLabel::create(kConsoleFont, title);
    if (titleLabel) {
        titleLabel->setScale(0.75f);
        titleLabel->setColor(ax::Color3B::BLACK);
        stack.push_back(titleLabel);
    }
    auto* content = ax::Node::create();
    content->setOpacityInheritedByChildren(true);
    float y = 0.0f;
    float width = 0.0f;
    for (size_t i = 0; i < stack.size(); ++i) {
        ax::Node* line = stack[i];
        line->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
        line->setPosition(ax::Vec2(0.0f, y));
        content->addChild(line);
        width = std::max(width, ax_util::getScaledWidth(line));
        y += ax_util::getScaledHeight(line) + (i + 1 < stack.size() ? 10.0f : 0.0f);
    }
    if (ax::Node* previous = tooltip->getChildByName("content"))
        previous->removeFromParent();
    tooltip->addChildWithName(content, 1, "content");
    tooltip->layout();
    placeTooltip(ax::Size(width + 20.0f, y + 20.0f));
    content->setPosition(ax::Vec2(tooltip->getContentSize().width / 2.0f, 10.0f));
    tooltip->setVisible(true);
}

void GameGui::placeTooltip(const ax::Size& requested)
{
    if (!tooltipTarget || !tooltip || !tooltipTarget->getParent())
        return;
    const ax::Size size = requested.width > 0.0f || requested.height > 0.0f ? requested : tooltip->getContentSize();
    const ax::Vec2 p = tooltipTarget->getParent()->convertToWorldSpace(tooltipTarget->getPosition());
    tooltipAnchor = p;
    const float c = 0.5f * slotSize + 5.0f;
    const Edges edges = visibleEdges();
    const float w = size.width;
    const float h = size.height;
    float tip = w > 80.0f ? std::max(0.5f, (w / 2.0f + p.x - (edges.right - 5.0f)) / (w - 80.0f) + 0.5f) : 0.5f;
    int32_t side = 0;
    ax::Vec2 position;
    if (p.y - c - h >= edges.bottom + 5.0f) {
        side = 1;
        position = ax::Vec2(p.x, p.y - c);
    } else if (p.y + c + h < edges.top - 5.0f) {
        side = 3;
        position = ax::Vec2(p.x, p.y + c);
    } else {
        side = 2;
        position = ax::Vec2(p.x - c, p.y);
        tip = 0.5f;
    }
    tooltip->setTip(side, tip);
    tooltip->setPosition(position);
    tooltip->setPanelSize(w, h, false);
    tooltip->anchorToTip();
}

}
