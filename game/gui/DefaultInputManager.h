#pragma once

// Keyboard and mouse of the game while a zone is shown. Key and button callbacks record what is held and
// fire one-shot actions; once a frame handleInput turns the held set into the player's movement, the
// world view's zoom, the aim of the held item, the cursor and the placement preview, and hands the use
// point to the player. It draws the game's own cursor (the system one is hidden in a zone) and the aim
// spike on the current heads-up display. Reaches the current player, zone, world renderer and display.
// Telling the game manager is a crossing of the design.

#include <cstdint>
#include <string>
#include <string_view>

#include <tsl/robin_set.h>

#include "base/events/EventKeyboard.h"
#include "base/math/Vec2.h"
#include "gui/InputManager.h"
#include "base/EventListenerContainer.h"

namespace ax {
class Event;
class EventMouse;
class Sprite;
class Touch;
}

namespace kelvor {

class GameGui;
class Item;
class Player;

class DefaultInputManager : public InputManager, public EventListenerContainer {
public:
    using Key = ax::EventKeyboard::KeyCode;
    static constexpr int32_t kListenerPriority = 11;
    static constexpr float kMaxZoom = 1.2f;

    // Null when the node cannot be made; it becomes the current input manager.
    static DefaultInputManager* create(GameManager* manager);
    // Null before one is made and after it is destroyed.
    static DefaultInputManager* getCurrent();

    ~DefaultInputManager() override;

    bool init(GameManager* manager) override;
    void enterGame() override;
    void exitGame() override;
    void handleInput(float dt) override;

    // "cursors/{name}"; empty is "pointer".
    void setCursor(std::string_view name);
    void setPreviewItem(Item* item);

    void onKeyPressed(Key key);
    void onKeyReleased(Key key);
    bool onTouchBegan(ax::Touch* touch);
    bool onMouseDown(ax::EventMouse* event);
    bool onMouseUp(ax::EventMouse* event);
    bool onMouseMove(ax::EventMouse* event);
    bool onMouseScroll(ax::EventMouse* event);

    bool isInGame() const { return gameGui != nullptr; }
    bool isKeyHeld(Key key) const { return heldKeys.count(int32_t(key)) != 0; }
    bool isButtonHeld(int32_t button) const { return heldButtons.count(button) != 0; }
    size_t getHeldKeyCount() const { return heldKeys.size(); }
    const ax::Vec2& getCursorPosition() const { return cursorPosition; }
    double getLastInputTime() const { return lastInputTime; }
    bool isAimAssisted() const { return aimAssist; }
    const std::string& getCursorName() const { return cursorName; }
    ax::Sprite* getCursorSprite() const { return cursorSprite; }
    ax::Sprite* getPreviewSprite() const { return previewSprite; }
    ax::Sprite* getAimSpike() const { return aimSpike; }

private:
    DefaultInputManager() = default;

    struct HeldInput {
        float dx = 0.0f;
        float dy = 0.0f;
        float zoom = 0.0f;
        bool ctrl = false;
    };

    void runKeyAction(Key key);
    void toggleFullscreen();
    void registerListeners();
    HeldInput sumHeldKeys();
    void movePlayer(const HeldInput& held, float dt);
    void zoomView(float direction, float dt);
    ax::Vec2 assistAim(const ax::Vec2& target, Item* item, float dt);
    void chooseCursor(Item* item, const ax::Vec2& target, bool ctrl, bool overHud);
    void placePreview(Item* item, const ax::Vec2& target);
    void detachSprites();

    GameManager* gameManager = nullptr;
    Player* player = nullptr;
    GameGui* gameGui = nullptr;
    ax::Vec2 cursorPosition;
    double lastInputTime = 0.0;
    tsl::robin_set<int32_t> heldKeys;
    tsl::robin_set<int32_t> heldButtons;
    // A left press since the last frame: a click released before the frame still uses the held item once.
    bool pressedSinceFrame = false;
    ax::Sprite* cursorSprite = nullptr;
    ax::Sprite* previewSprite = nullptr;
    ax::Sprite* aimSpike = nullptr;
    bool aimAssist = false;
    std::string cursorName;
    Item* previewItem = nullptr;
};

}
