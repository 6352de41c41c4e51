#pragma once

// Circles over the world for machines that act on an area: the reach of force-field machines as a ring
// pulsing outward, or a steady translucent disc while the heads-up display's range view is on, and the
// radius of minigame machines as three flickering red rings. One of the world renderer's layers; it
// redraws its shapes from scratch every frame. Needs the current zone, world renderer, heads-up display
// and game manager.
// Reaching up to the heads-up display and the game manager is a crossing of the design.

#include "2d/DrawNode.h"

namespace kelvor {

class MetaBlock;

class VectorLayer : public ax::DrawNode {
public:
    static VectorLayer* create();

    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    // The shapes of one frame at the elapsed time, in the rectangle of world points in view.
    void buildShapes(float elapsed, bool rangeView, const ax::Rect& visible);

private:
    VectorLayer() = default;

    void drawField(const MetaBlock& meta, const ax::Vec2& centre, float pulse, bool rangeView, float discAlpha,
        const ax::Rect& visible);
    void drawMinigame(const MetaBlock& meta, const ax::Vec2& centre);
};

}
