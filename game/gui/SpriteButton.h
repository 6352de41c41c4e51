#pragma once

// The push button of the game's interface and title screen: a sprite-sheet frame with an optional centred
// second sprite, a caption in front and a click callback run on touch began. While busy a spinning gear
// replaces the caption and touches are ignored.

#include <functional>
#include <string_view>

#include "2d/sprites/Sprite.h"

namespace ax {
class EventListenerTouchOneByOne;
class Touch;
class Event;
}

namespace kelvor {

class MultiLabel;

class SpriteButton : public ax::Sprite {
public:
    // Null when the frame is missing.
    static SpriteButton* create(std::string_view frameName);
    // With backgroundIsFrame the background comes from the sprite-frame cache; null when it is missing there.
    static SpriteButton* createWithBackground(std::string_view frameName, std::string_view backgroundName,
                                              bool backgroundIsFrame);

    ~SpriteButton() override;

    void startSpinner();
    void stopSpinner();
    bool isBusy() const { return spinner != nullptr; }
    ax::Sprite* getSpinner() const { return spinner; }
    // Stretches the button; the background keeps its proportions on screen.
    void setButtonSize(const ax::Size& size, bool fitBackground);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ax::Touch* touch, ax::Event* event);

    ax::Sprite* backgroundSprite = nullptr;
    MultiLabel* caption = nullptr;
    std::function<void()> onClick;

private:
    SpriteButton() = default;

    bool initButton(std::string_view frameName);
    void removeTouchListener();

    ax::EventListenerTouchOneByOne* touchListener = nullptr;
    ax::Sprite* spinner = nullptr;
};

}
