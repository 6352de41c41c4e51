/*
 * Translates keyboard, mouse and touch events into player actions, and drives the cursor, the aim
 * marker and the placement preview. The handlers record held keys, held buttons and the cursor
 * position, and run one-off actions at once; handleInput then turns the held state into movement,
 * zoom and item use for the time step it is given. enterGame attaches the sprites and registers
 * the listeners, and exitGame undoes both. Positions from events are in screen space and are
 * converted through the WorldRenderer before they are used in the world.
 */
#include "gui/DefaultInputManager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/Random.h"
#include "base/Utils.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerKeyboard.h"
#include "base/events/EventListenerMouse.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/EventMouse.h"
#include "base/events/Touch.h"
#include "base/math/MathUtil.h"
#include "gui/GameGui.h"
#include "gui/windows/GameGuiWindow.h"
#include "platform/RenderViewImpl.h"
#include "platform/TextInputSink.h"
#include "render/Lightmapper.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "world/BaseBlock.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

using Key = ax::EventKeyboard::KeyCode;

// Set by create and cleared when that instance is destroyed. It holds no reference, so it does not
// keep the manager alive.
DefaultInputManager* current = nullptr;

constexpr float kBlockSize = 80.0f;
constexpr int32_t kLeftButton = 0;
// A front layer with this code counts as empty for assistAim when the item digs.
constexpr uint16_t kDugEarthCode = 519;

void playClick()
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
}

// The actions for which assistAim may reach past an empty block to the one behind it.
bool isMiningAction(ItemAction action)
{
    return action == ItemAction::Mine || action == ItemAction::Dig || action == ItemAction::Smash;
}

// The frame a placeable item shows where it will go: its background, else its sprite, else its first
// animation frame.
ax::SpriteFrame* placementFrame(const Item* item)
{
    if (item->backgroundFrame)
        return item->backgroundFrame;
    if (item->spriteFrame)
        return item->spriteFrame;
    return item->animationFrames.empty() ? nullptr : item->animationFrames.front();
}

}

DefaultInputManager* DefaultInputManager::create(GameManager* manager)
{
    auto* input = new DefaultInputManager();
    if (!input->init(manager)) {
        delete input;
        return nullptr;
    }
    // The result is autoreleased: the caller must retain it or add it to a parent to keep it. It
    // becomes current only after init has succeeded.
    input->autorelease();
    current = input;
    return input;
}

DefaultInputManager* DefaultInputManager::getCurrent()
{
    return current;
}

DefaultInputManager::~DefaultInputManager()
{
    // A newer manager may have taken the place already; its pointer must survive the destruction
    // of this one.
    if (current == this)
        current = nullptr;
    for (ax::Sprite* sprite : {cursorSprite, previewSprite, aimSpike})
        if (sprite)
            sprite->release();
}

bool DefaultInputManager::init(GameManager* manager)
{
    if (!ax::Node::init())
        return false;
    gameManager = manager;
    player = manager ? manager->getPlayer() : Player::getCurrent();
    cursorSprite = ax::Sprite::createWithFile("guiv2.png");
    // An empty sprite stands in for a missing image, so the rest of the class can use the pointer
    // without a null check. The aim marker below does the same.
    if (!cursorSprite)
        cursorSprite = ax::Sprite::create();
    cursorSprite->setScale(0.7f);
    previewSprite = ax::Sprite::create();
    previewSprite->setOpacity(128);
    previewSprite->setVisible(false);
    previewSprite->setAnchorPoint(ax::Vec2());
    aimSpike = ax::Sprite::createWithSpriteFrameName("hud/spike");
    if (!aimSpike)
        aimSpike = ax::Sprite::create();
    // These references, released in the destructor, keep the sprites alive while they have no
    // parent, as between exitGame and enterGame.
    for (ax::Sprite* sprite : {cursorSprite, previewSprite, aimSpike})
        sprite->retain();
    setCursor("");
    return true;
}

void DefaultInputManager::enterGame()
{
    // Entering again (a second zone arrival) replaces the listeners instead of doubling every input.
    removeAllEventListeners();
    gameGui = GameGui::getCurrent();
    if (ax::RenderView* view = ax::Director::getInstance()->getRenderView())
        view->setCursorVisible(false);
    cursorSprite->setVisible(false);
    aimSpike->setOpacity(0);
    // A node may have only one parent, so the sprites must leave the old one before they are added
    // again.
    detachSprites();
    if (gameGui) {
        // The cursor is drawn above the interface's other children, the aim marker behind them.
        gameGui->addChildWithZOrder(cursorSprite, 999);
        gameGui->addChildWithZOrder(aimSpike, -1);
    }
    addCustomEventListener("cursorEnteredWindow", [this](ax::EventCustom* event) {
        if (const auto* inside = static_cast<const bool*>(event->getUserData()))
            cursorSprite->setVisible(*inside);
    });
    addCustomEventListener("activeItemDidChange",
        [this](ax::EventCustom* event) { setPreviewItem(static_cast<Item*>(event->getUserData())); });
    // The event above reports only later changes, so the item already active is applied by hand.
    // This has to follow detachSprites, which would take the preview off again.
    if (player && player->getActiveItem())
        setPreviewItem(player->getActiveItem()->getItem());
    registerListeners();
}

// The callbacks capture this, so they must be unregistered before the manager goes away. The touch
// listener has no end handler: the release of the left button arrives through onMouseUp.
void DefaultInputManager::registerListeners()
{
    auto* keyboard = ax::EventListenerKeyboard::create();
    keyboard->onKeyPressed = [this](Key key, ax::Event*) { onKeyPressed(key); };
    keyboard->onKeyReleased = [this](Key key, ax::Event*) { onKeyReleased(key); };
    addEventListenerWithFixedPriority(keyboard, kListenerPriority);
    auto* mouse = ax::EventListenerMouse::create();
    mouse->onMouseDown = [this](ax::EventMouse* event) { return onMouseDown(event); };
    mouse->onMouseUp = [this](ax::EventMouse* event) { return onMouseUp(event); };
    mouse->onMouseMove = [this](ax::EventMouse* event) { return onMouseMove(event); };
    mouse->onMouseScroll = [this](ax::EventMouse* event) { return onMouseScroll(event); };
    addEventListenerWithFixedPriority(mouse, kListenerPriority);
    auto* touch = ax::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](ax::Touch* began, ax::Event*) { return onTouchBegan(began); };
    addEventListenerWithFixedPriority(touch, kListenerPriority);
}

void DefaultInputManager::exitGame()
{
    removeAllEventListeners();
    // With the listeners gone, no release event will arrive; a key or button left in these sets
    // would count as held on the next entry.
    heldKeys.clear();
    heldButtons.clear();
    pressedSinceFrame = false;
    detachSprites();
    gameGui = nullptr;
    if (ax::RenderView* view = ax::Director::getInstance()->getRenderView())
        view->setCursorVisible(true);
}

void DefaultInputManager::detachSprites()
{
    // Removing them from their parents does not destroy them, because of the references taken in
    // init.
    for (ax::Sprite* sprite : {cursorSprite, previewSprite, aimSpike})
        sprite->removeFromParent();
}

void DefaultInputManager::setCursor(std::string_view name)
{
    const std::string shown = name.empty() ? std::string("pointer") : std::string(name);
    // handleInput picks a cursor on each call with a player, so an unchanged name returns before
    // the frame lookup.
    if (shown == cursorName)
        return;
    cursorName = shown;
    if (ax::SpriteFrame* frame =
            ax::SpriteFrameCache::getInstance()->findFrame(fmt::format("cursors/{}", shown)))
        cursorSprite->setSpriteFrame(frame);
    // The anchor is the hot spot placed at the mouse position. The pointer's lies near its upper
    // left, on a 32-pixel frame 5 pixels from the left and 1 below the top; other cursors use
    // their centre.
    cursorSprite->setAnchorPoint(shown == "pointer" ? ax::Vec2(0.15625f, 0.96875f) : ax::Vec2(0.5f, 0.5f));
}

void DefaultInputManager::onKeyPressed(Key key)
{
    const auto code = int32_t(key);
    // A field being typed into owns the keyboard.
    if (ax::TextInputSink::getFocused())
        return;
    // A key already held is a repeat, so its action runs once per press and not again until it is
    // released.
    if (heldKeys.count(code))
        return;
    // While the player is dead only the space bar acts, and no key is recorded as held, so the one
    // that respawns does not also start using an item.
    if (player && player->getHealth() <= 0.0f) {
        if (key == Key::KEY_SPACE)
            player->respawn();
        return;
    }
    // An open teleport panel blocks all keys but Escape.
    if (key != Key::KEY_ESCAPE && gameGui && gameGui->isTeleportPanelVisible())
        return;
    // Depends on the order of the key enumeration: codes outside this span have no one-off action
    // and are merely recorded as held.
    if (code >= int32_t(Key::KEY_ESCAPE) && code <= int32_t(Key::KEY_ENTER))
        runKeyAction(key);
    heldKeys.insert(code);
}

void DefaultInputManager::runKeyAction(Key key)
{
    const auto code = int32_t(key);
    WorldRenderer* world = WorldRenderer::getCurrent();
    if (code >= int32_t(Key::KEY_0) && code <= int32_t(Key::KEY_9)) {
        // The digit keys have consecutive codes, so one subtraction maps them to consecutive
        // slots.
        if (player)
            player->selectHotbarSlot(code - 77);
        return;
    }
    switch (key) {
    case Key::KEY_ESCAPE:
        playClick();
        // Closes one window per press; the menu is toggled only when there was none to close.
        if (gameGui && !gameGui->closeTopWindow())
            gameGui->toggleGameMenu();
        break;
    case Key::KEY_F1: {
        ax::Director* director = ax::Director::getInstance();
        director->setDisplayStats(!director->isDisplayStats());
        break;
    }
    case Key::KEY_F2:
        if (Lightmapper* light = world ? world->getLightmapper() : nullptr)
            light->setFullDarkness(!light->isFullDarkness());
        break;
    case Key::KEY_F3:
        if (world && player)
            world->playEffect("earthquake", ax::random(30, 40), player->getPosition());
        break;
    case Key::KEY_F4:
        if (player)
            player->respawn();
        break;
    case Key::KEY_SPACE:
        // Interacts once at the cursor, unless it is over the interface. The key is then also
        // recorded as held, which handleInput treats as using the active item.
        if (player && world && !(gameGui && gameGui->isPointOverHud(cursorPosition)))
            player->interactAt(world->screenToWorld(cursorPosition));
        break;
    case Key::KEY_COMMA:
        if (gameGui)
            gameGui->toggleRangeView();
        break;
    case Key::KEY_PERIOD:
        if (world && world->getPhysicsDebugNode())
            world->getPhysicsDebugNode()->setVisible(!world->getPhysicsDebugNode()->isVisible());
        break;
    case Key::KEY_LEFT_BRACKET:
        if (player)
            player->setPhysicsEnabled(!player->isPhysicsEnabled());
        break;
    case Key::KEY_RIGHT_BRACKET:
        if (WorldZone* zone = WorldZone::getCurrent())
            zone->showBlockInfo(zone->getBlockAtScreenPoint(cursorPosition));
        break;
    case Key::KEY_I:
    case Key::KEY_K:
        if (gameGui && gameGui->getWindow())
            gameGui->getWindow()->showPanel(key == Key::KEY_I ? GameGuiWindow::kInventoryPanel
                                                               : GameGuiWindow::kCraftingPanel);
        playClick();
        break;
    case Key::KEY_M:
        if (gameGui)
            gameGui->toggleMap();
        playClick();
        break;
    case Key::KEY_ENTER:
        // Enter acts only together with left Alt, which must go down first because it is looked up
        // among the held keys.
        if (isKeyHeld(Key::KEY_LEFT_ALT))
            toggleFullscreen();
        break;
    default:
        break;
    }
}

void DefaultInputManager::toggleFullscreen()
{
    // The mode can be switched only on this view class; with another one, or no view, nothing
    // happens.
    auto* view = dynamic_cast<ax::RenderViewImpl*>(ax::Director::getInstance()->getRenderView());
    if (!view)
        return;
    if (!view->isFullscreen()) {
        view->setFullscreen();
        return;
    }
    // Leaving fullscreen sizes the window to the design resolution, not to its size before.
    const ax::Size design = view->getDesignResolutionSize();
    view->setWindowed(int32_t(design.width), int32_t(design.height), false);
}

void DefaultInputManager::onKeyReleased(Key key)
{
    // Runs even while a text field has the focus, so a key pressed earlier does not stay held.
    heldKeys.erase(int32_t(key));
}

bool DefaultInputManager::onTouchBegan(ax::Touch* touch)
{
    const ax::Vec2 location = touch->getLocation();
    // A touch on the interface is claimed but not recorded, so it neither interacts with the world
    // nor starts item use.
    if (gameGui && gameGui->isPointOverHud(location))
        return true;
    heldButtons.insert(kLeftButton);
    // Remembers a click that is pressed and released between two handleInput calls. The release
    // empties heldButtons, and without this flag the click would use no item.
    pressedSinceFrame = true;
    if (WorldRenderer* world = WorldRenderer::getCurrent(); world && player)
        player->interactAt(world->screenToWorld(location));
    return true;
}

bool DefaultInputManager::onMouseDown(ax::EventMouse* event)
{
    if (gameGui && gameGui->isPointOverHud(event->getLocation()))
        return true;
    // The left button arrives through the touch.
    if (event->getMouseButton() != kLeftButton)
        heldButtons.insert(event->getMouseButton());
    return true;
}

bool DefaultInputManager::onMouseUp(ax::EventMouse* event)
{
    // No check for the interface here: a button pressed over the world and released over the HUD
    // must still be let go.
    heldButtons.erase(event->getMouseButton());
    return true;
}

bool DefaultInputManager::onMouseMove(ax::EventMouse* event)
{
    cursorPosition = event->getLocation();
    cursorSprite->setPosition(cursorPosition);
    // Shows the cursor again after the window event has hidden it, since a move proves that the
    // mouse is inside.
    cursorSprite->setVisible(true);
    return false;
}

bool DefaultInputManager::onMouseScroll(ax::EventMouse* event)
{
    // The horizontal amount counts when there is no vertical one. Only the sign matters: one event
    // moves one slot however large the scroll. The slot is not wrapped here, so scrolling down
    // from slot 0 asks for -1.
    const float scroll = event->getScrollY() != 0.0f ? event->getScrollY() : event->getScrollX();
    if (scroll == 0.0f || !player)
        return false;
    player->selectHotbarSlot(player->getHotbarSlot() + (scroll > 0.0f ? 1 : -1));
    return false;
}

// Adds up the held keys, so opposite directions cancel. A and the left arrow together give -2,
// which movePlayer clamps to -1. It also has side effects: it turns a living player and switches
// on aim assistance.
DefaultInputManager::HeldInput DefaultInputManager::sumHeldKeys()
{
    HeldInput held;
    const bool alive = player && player->getHealth() > 0.0f;
    for (int32_t code : heldKeys) {
        switch (Key(code)) {
        case Key::KEY_LEFT_CTRL:
            // Stays set after Ctrl is released; handleInput clears it when item use ends.
            aimAssist = true;
            held.ctrl = true;
            break;
        case Key::KEY_LEFT_ARROW:
        case Key::KEY_A:
            if (alive)
                player->setFacing(-1);
            held.dx -= 1.0f;
            break;
        case Key::KEY_RIGHT_ARROW:
        case Key::KEY_D:
            if (alive)
                player->setFacing(1);
            held.dx += 1.0f;
            break;
        case Key::KEY_UP_ARROW:
        case Key::KEY_W:
            held.dy += 1.0f;
            break;
        case Key::KEY_DOWN_ARROW:
        case Key::KEY_S:
            held.dy -= 1.0f;
            break;
        case Key::KEY_MINUS:
            held.zoom -= 1.0f;
            break;
        case Key::KEY_EQUAL:
            held.zoom += 1.0f;
            break;
        default:
            break;
        }
    }
    return held;
}

// Needs a player, which handleInput has checked.
void DefaultInputManager::movePlayer(const HeldInput& held, float dt)
{
    const float dx = std::clamp(held.dx, -1.0f, 1.0f);
    const float dy = std::clamp(held.dy, -1.0f, 1.0f);
    const ax::Vec2 position = player->getPosition();
    if (player->isPhysicsEnabled()) {
        // With physics on, the player is only given a target one block away in the held direction,
        // renewed on each call. With no key held the target is the current position.
        player->setMoveTarget(position + ax::Vec2(dx, dy) * kBlockSize);
        player->setWalking(dx != 0.0f);
        return;
    }
    // Normalizing keeps diagonal movement as fast as straight movement. The speeds are in blocks
    // per second: 7 is 560 units, and Shift doubles it.
    const ax::Vec2 velocity = ax::Vec2(dx, dy).getNormalized() * kBlockSize;
    const float speed = isKeyHeld(Key::KEY_LEFT_SHIFT) ? 14.0f : 7.0f;
    player->setPosition(position + velocity * speed * dt);
    // Moves the target along, so that an old one does not pull the player back when physics is on
    // again.
    player->setMoveTarget(player->getPosition());
}

void DefaultInputManager::zoomView(float direction, float dt)
{
    WorldRenderer* world = WorldRenderer::getCurrent();
    if (!world)
        return;
    const float zoom = world->getZoom();
    const float windowWidth = ax::Director::getInstance()->getWindowSize().width;
    // The lower limit runs from 1 to the zoom at which 66 blocks span the window, by the player's
    // factor. A window 1320 wide gives 1320 / 66 / 80 = 0.25, so a factor of 0.5 allows zooming
    // out to 0.625.
    const float lowest = ax::lerp(1.0f, windowWidth / 66.0f / kBlockSize, player->getZoomOutFactor());
    const float rate = isKeyHeld(Key::KEY_LEFT_ALT) ? 0.25f : 1.0f;
    // The step is proportional to the current zoom, so it looks equally fast at any scale: zooming
    // in from 2 with dt 0.1 gives 2.2, or 2.05 with Alt held.
    const float next = zoom + direction * rate * dt * zoom;
    // The lower limit is applied last and wins if it is above kMaxZoom.
    world->setZoom(std::max(std::min(next, kMaxZoom), lowest));
}

void DefaultInputManager::handleInput(float dt)
{
    if (!player)
        return;
    // Keys held when a field took the keyboard were released into the field.
    if (ax::TextInputSink::getFocused())
        heldKeys.clear();
    const HeldInput held = sumHeldKeys();
    if (player->getHealth() > 0.0f) {
        movePlayer(held, dt);
        zoomView(held.zoom, dt);
    } else {
        // Aims a dead player at the spot where it is, so a target set before does not keep it
        // moving.
        player->setMoveTarget(player->getPosition());
    }
    if (!heldKeys.empty() || !heldButtons.empty())
        lastInputTime = ax::utils::getTimeInSeconds();
    // Fades the marker on each call, while assistAim further down raises it again; once assistance
    // stops, the marker disappears by itself. From 222 with dt 0.02 it drops to 199.
    aimSpike->setOpacity(uint8_t(ax::clampedLerp(float(aimSpike->getOpacity()), 0.0f, dt * 5.0f)));
    WorldRenderer* world = WorldRenderer::getCurrent();
    ax::Vec2 target = world ? world->screenToWorld(cursorPosition) : cursorPosition;
    InventoryItem* active = player->getActiveItem();
    Item* item = active ? active->getItem() : nullptr;
    const bool usingItem = isButtonHeld(kLeftButton) || isKeyHeld(Key::KEY_SPACE) || pressedSinceFrame;
    pressedSinceFrame = false;
    // Must follow sumHeldKeys, which sets the flag. Assistance thus lasts as long as the item is
    // in use, even if Ctrl was only tapped.
    aimAssist = aimAssist && usingItem;
    if (aimAssist && item && item->isSwingTool())
        target = assistAim(target, item, dt);
    const bool overHud = gameGui && gameGui->isPointOverHud(cursorPosition);
    // Receives the target after assistance, so the cursor is judged by the point that will really
    // be used.
    chooseCursor(item, target, held.ctrl, overHud);
    if (gameGui)
        gameGui->updateTooltip(cursorPosition);
    previewSprite->setVisible(!overHud && cursorSprite->isVisible());
    ax::Vec2 usePoint;
    InventoryItem* used = nullptr;
    WorldZone* zone = WorldZone::getCurrent();
    // Makes sure of both the zone and the block, which placePreview uses without checking again.
    if (zone && zone->getBlockAtPoint(target)) {
        if (previewSprite->isVisible() && item)
            placePreview(item, target);
        if (usingItem) {
            usePoint = target;
            used = active;
        }
    }
    player->setAimPoint(usePoint);
    // Called even when nothing is used: a null item and a zero point then replace what the call
    // before had passed.
    player->useItem(used, usePoint);
}

ax::Vec2 DefaultInputManager::assistAim(const ax::Vec2& target, Item* item, float dt)
{
    EntityAnimatedHuman* avatar = player->getAvatar();
    // Aims from 64 units above the avatar's position, or the player's if there is no avatar.
    const ax::Vec2 origin = (avatar ? avatar->getPosition() : player->getPosition()) + ax::Vec2(0.0f, 64.0f);
    const ax::Vec2 toTarget = target - origin;
    // Targets within one block are left alone; this also keeps a zero-length direction out of the
    // code below.
    if (toTarget.length() <= kBlockSize)
        return target;
    const ax::Vec2 direction = toTarget.getNormalized();
    // The aim is shortened to one block along the line: from (0, 0) toward (400, 0) it becomes
    // (80, 0), and (160, 0) if the second block is chosen.
    const ax::Vec2 first = origin + direction * kBlockSize;
    ax::Vec2 aimed = first;
    WorldZone* zone = WorldZone::getCurrent();
    if (zone && isMiningAction(item->action)) {
        BaseBlock* near = zone->getBlockAtPoint(first);
        const bool nearEmpty = near &&
            (near->getFront() == 0 || (near->getFront() == kDugEarthCode && item->action == ItemAction::Dig));
        if (nearEmpty) {
            const ax::Vec2 second = first + direction * kBlockSize;
            BaseBlock* far = zone->getBlockAtPoint(second);
            // The block behind is taken if it has a front, or if it has a back while the near one
            // has none. Otherwise a near block that still has a back keeps the aim.
            if (far && (far->getFront() != 0 || (far->getBack() != 0 && near->getBack() == 0)))
                aimed = second;
        }
    }
    const double age = ax::utils::getTimeInSeconds() - (avatar ? avatar->getSwingStartTime() : 0.0);
    // Peaks at 222 when the swing starts and reaches 0 half a second later; at 0.25 seconds it is
    // 111. The next line eases the marker toward this value instead of jumping.
    const float opacityTarget = ax::clampedLerp(222.0f, 0.0f, float(age) * 2.0f);
    aimSpike->setOpacity(uint8_t(ax::clampedLerp(float(aimSpike->getOpacity()), opacityTarget, dt * 7.0f)));
    // During the first second of a swing the anchor goes from 0.2 to -0.4, which pushes the marker
    // outward along its own direction.
    aimSpike->setAnchorPoint(ax::Vec2(-ax::clampedLerp(-0.2f, 0.4f, float(age)), 0.5f));
    WorldRenderer* world = WorldRenderer::getCurrent();
    aimSpike->setScale((world ? world->getZoom() : 1.0f) * 0.75f);
    // The marker is a child of the interface, so the world point is converted to screen space. It
    // stays at the first block even when the second is mined.
    aimSpike->setPosition(world ? world->worldToScreen(first) : first);
    // The engine rotates clockwise in degrees while atan2 counts counter-clockwise in radians,
    // hence the minus: pointing straight up gives -90.
    aimSpike->setRotation(-std::atan2(direction.y, direction.x) * 57.29578f);
    return aimed;
}

void DefaultInputManager::chooseCursor(Item* item, const ax::Vec2& target, bool ctrl, bool overHud)
{
    std::string_view name = "pointer";
    if (item && !overHud) {
        // Ctrl or active assistance skips the reach test, because the target is then drawn close
        // to the player. A mining tool out of reach falls through to the placing test and may end
        // as the plain pointer.
        if (item->isMiningTool() && (ctrl || aimAssist || player->canReachPoint(target)))
            name = "dig";
        else if (item->isPlaceable || item->isConsumable)
            name = "place";
    }
    setCursor(name);
}

void DefaultInputManager::placePreview(Item* item, const ax::Vec2& target)
{
    WorldZone* zone = WorldZone::getCurrent();
    BaseBlock* block = zone->getBlockAtPoint(target);
    if (item->isPlaceable) {
        const ax::Size size = previewSprite->getContentSize();
        const ax::Vec2 centre = WorldZone::blockToPoint(block->getX(), block->getY());
        previewSprite->setPosition(
            centre - ax::Vec2(std::min(kBlockSize, size.width), std::min(kBlockSize, size.height)) * 0.5f);
        // Green where the item can be placed, red where it cannot.
        previewSprite->setColor(player->canPlace(item, block) ? ax::Color3B(100, 255, 100) : ax::Color3B(255, 100, 100));
        previewSprite->setFlippedX(item->isMirrored && player->getFacing() == -1);
        return;
    }
    if (item->isConsumable)
        previewSprite->setPosition(cursorPosition);
}

void DefaultInputManager::setPreviewItem(Item* item)
{
    // The parent depends on the item: the world's pickup layer for placeable ones, the interface
    // for consumables. Detaching first allows the change and leaves nothing shown for other items.
    previewSprite->removeFromParent();
    previewItem = item;
    if (!item)
        return;
    if (item->isPlaceable) {
        ax::SpriteFrame* frame = placementFrame(item);
        WorldRenderer* world = WorldRenderer::getCurrent();
        if (!frame)
            return;
        previewSprite->setSpriteFrame(frame);
        // Undoes the centred anchor and the smaller scale that a consumable may have left on the
        // shared sprite.
        previewSprite->setAnchorPoint(ax::Vec2());
        previewSprite->setScale(1.0f);
        // A tileable texture can cover several blocks; it is cropped to at most one, so 160 x 160
        // shows as 80 x 80.
        if (item->tileable) {
            ax::Rect rect = previewSprite->getTextureRect();
            rect.size.width = std::min(rect.size.width, kBlockSize);
            rect.size.height = std::min(rect.size.height, kBlockSize);
            previewSprite->setTextureRect(rect);
        }
        if (world && world->getPickupLayer())
            world->getPickupLayer()->addChildWithZOrder(previewSprite, 10);
        return;
    }
    if (item->isConsumable && item->inventoryFrame) {
        previewSprite->setSpriteFrame(item->inventoryFrame);
        previewSprite->setPosition(cursorPosition);
        previewSprite->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
        previewSprite->setScale(0.8f);
        // Clears the green or red tint and, on the next line, the mirroring that placePreview may
        // have left.
        previewSprite->setColor(ax::Color3B::WHITE);
        previewSprite->setFlippedX(false);
        if (gameGui)
            gameGui->addChildWithZOrder(previewSprite, -999);
    }
}

}
