#pragma once

// Rectangle and vector geometry, node scaling and fire-and-forget node animations.

#include <functional>
#include <string>

#include "base/Color.h"
#include "base/math/Rect.h"
#include "base/math/Size.h"
#include "base/math/Vec2.h"

namespace ax {
class Node;
}

namespace kelvor::ax_util {

float distance(float x1, float y1, float x2, float y2);
// Clockwise rotation followed by a mirror of the y axis.
ax::Vec2 rotateVector(const ax::Vec2& vector, float degrees);
ax::Rect inflateRect(const ax::Rect& rect, const ax::Size& delta);
// Rectangles that do not overlap give a zero-size rectangle at the larger origin.
ax::Rect intersectRects(const ax::Rect& a, const ax::Rect& b);
// Like intersectRects, but the size goes negative when they do not overlap. overshoot[0] receives the x
// shift back inside, overshoot[1] the signed y overshoot; an axis within the bounds is left untouched.
ax::Rect clampRectToBounds(const ax::Rect& rect, const ax::Rect& bounds, float* overshoot = nullptr);
// (0.5, 0.5) is the centre of the director's visible area.
ax::Vec2 getVisiblePoint(float fx, float fy);

float getScaledWidth(const ax::Node* node);
float getScaledHeight(const ax::Node* node);
ax::Size getScaledSize(const ax::Node* node);
float getCumulativeScale(const ax::Node* node);
void scaleToSize(ax::Node* node, const ax::Size& target, bool keepAspect);
bool isVisibleInHierarchy(const ax::Node* node);
void removeChildrenByTag(ax::Node* node, int tag);

void fadeOutAndRemove(ax::Node* node, float duration);
void runFadeSequence(ax::Node* node, float fadeIn, float hold, float fadeOut);
void runColorPulse(ax::Node* node, const ax::Color3B& colorA, const ax::Color3B& colorB, float period);
void scheduleOnce(std::function<void(float)> callback, void* target, float delay, const std::string& key);

}
