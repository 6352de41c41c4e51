#pragma once

#include <cstdint>

#include "base/Component.h"
#include "base/math/Vec2.h"

namespace ax {
class Node;
}

namespace ax::ui {

// Places its owner inside the owner's parent by edges, margins, percents and stretching.
class LayoutComponent : public Component {
public:
    static constexpr const char* COMPONENT_NAME = "__ui_layout";

    enum class HorizontalEdge : int32_t { NONE = 0, LEFT = 1, RIGHT = 2, CENTER = 3 };
    enum class VerticalEdge : int32_t { NONE = 0, BOTTOM = 1, TOP = 2, CENTER = 3 };

    static LayoutComponent* create();
    // Refreshes every ordinary child of the node, in child order, that carries a layout component.
    static void refreshChildLayoutComponents(Node* node);

    LayoutComponent();

    void refreshLayout();
    // The margins from the owner's current position, size and anchor inside its parent.
    void refreshHorizontalMargin();
    void refreshVerticalMargin();

    void setUsingPercentContentSize(bool used) { usePercentWidth = usePercentHeight = used; }
    // Resizes the owner at once for each percent in use, when it has a parent.
    void setPercentContentSize(const Vec2& percent);
    Vec2 getPercentContentSize() const { return {percentWidth, percentHeight}; }

    void setHorizontalEdge(HorizontalEdge edge) { horizontalEdge = edge; }
    void setVerticalEdge(VerticalEdge edge) { verticalEdge = edge; }
    void setLeftMargin(float margin) { leftMargin = margin; }
    float getLeftMargin() const { return leftMargin; }
    void setRightMargin(float margin) { rightMargin = margin; }
    float getRightMargin() const { return rightMargin; }
    void setBottomMargin(float margin) { bottomMargin = margin; }
    float getBottomMargin() const { return bottomMargin; }
    void setTopMargin(float margin) { topMargin = margin; }
    float getTopMargin() const { return topMargin; }
    void setPositionPercentX(float percent) { positionPercentX = percent; }
    void setPositionPercentXEnabled(bool used) { usePositionPercentX = used; }
    void setPositionPercentY(float percent) { positionPercentY = percent; }
    void setPositionPercentYEnabled(bool used) { usePositionPercentY = used; }
    void setStretchWidthEnabled(bool used) { stretchWidth = used; }
    void setStretchHeightEnabled(bool used) { stretchHeight = used; }
    void setPercentWidthEnabled(bool used) { usePercentWidth = used; }
    void setPercentHeightEnabled(bool used) { usePercentHeight = used; }
    void setActiveEnabled(bool value) { active = value; }
    void setPercentOnlyEnabled(bool value) { percentOnly = value; }

private:
    // Each returns the new extent and writes the new position along its axis.
    float layoutAxis(int32_t edge, float parentExtent, float anchor, float extent, float& position, float nearMargin,
                     float farMargin, bool usePositionPercent, float positionPercent, bool stretch, bool usePercent,
                     float percent) const;

    HorizontalEdge horizontalEdge = HorizontalEdge::NONE;
    VerticalEdge verticalEdge = VerticalEdge::NONE;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float bottomMargin = 0.0f;
    float topMargin = 0.0f;
    bool usePositionPercentX = false;
    float positionPercentX = 0.0f;
    bool usePositionPercentY = false;
    float positionPercentY = 0.0f;
    bool stretchWidth = false;
    bool stretchHeight = false;
    float percentWidth = 0.0f;
    bool usePercentWidth = false;
    float percentHeight = 0.0f;
    bool usePercentHeight = false;
    bool active = true;
    bool percentOnly = false;
};

}
