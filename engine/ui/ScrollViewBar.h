#pragma once

#include <cstdint>

#include "base/math/Vec2.h"
#include "ui/ProtectedNode.h"

namespace ax {
class Sprite;
}

namespace ax::ui {

class ScrollView;

// The thin rounded bar a scroll view shows along its right (vertical) or bottom (horizontal) edge
// while its content moves: its length shows how much of the content is visible, its place where the
// view is, it shortens while the content is pulled past an edge, and it fades out when idle.
class ScrollViewBar : public ProtectedNode {
public:
    enum class Direction : int32_t { VERTICAL = 1, HORIZONTAL = 2 };

    // The parent is not retained: the scroll view owns the bar.
    static ScrollViewBar* create(ScrollView* parent, Direction direction);

    bool init() override;
    void onEnter() override;
    void update(float dt) override;
    // The opacity the bar shows at while scrolling; setting it changes nothing on screen at once.
    uint8_t getOpacity() const override { return barOpacity; }
    void setOpacity(uint8_t opacity) override { barOpacity = opacity; }
    // What the bar shows at now.
    uint8_t getShownOpacity() const { return ProtectedNode::getOpacity(); }

    virtual void onScrolled(const Vec2& outOfBoundary);
    void onTouchBegan();
    void onTouchEnded();

    void setAutoHideEnabled(bool enabled);
    bool isAutoHideEnabled() const { return autoHideEnabled; }
    void setAutoHideTime(float seconds) { autoHideTime = seconds; }
    float getAutoHideTime() const { return autoHideTime; }
    Vec2 getPositionFromCorner() const;
    void setPositionFromCorner(const Vec2& position);
    float getWidth() const;
    void setWidth(float width);
    // The length of the body along the bar's axis.
    float getLength() const;
    Direction getDirection() const { return direction; }

private:
    ScrollViewBar(ScrollView* parent, Direction direction);

    void setLength(float length);
    void show(uint8_t opacity) { ProtectedNode::setOpacity(opacity); }

    ScrollView* parent;
    Direction direction;
    Sprite* upperHalfCircle = nullptr;
    Sprite* lowerHalfCircle = nullptr;
    Sprite* body = nullptr;
    uint8_t barOpacity = 102;
    float marginFromBoundary = 20.0f;
    float marginForLength = 20.0f;
    bool touching = false;
    bool autoHideEnabled = true;
    float autoHideTime = 0.2f;
    float autoHideRemainingTime = 0.0f;
};

}
