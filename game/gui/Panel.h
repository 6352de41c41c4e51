#pragma once

// The framed box behind every window, tooltip, banner and menu: a nine-slice frame of "guiv2.png" pieces
// stretched to any size, with an optional tip on one side, an optional open side and an optional tiled
// fill. Setters only mark it dirty; the layout runs when it is next visited while visible.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Node.h"

namespace ax {
class EventListenerTouchOneByOne;
class Sprite;
class SpriteBatchNode;
class Touch;
class Event;
}

namespace kelvor {

class Panel : public ax::Node {
public:
    // The fill lies at z 0 and the frame at 1; what the panel holds goes above both.
    static constexpr int32_t kContentZOrder = 2;

    static Panel* create(std::string_view style);

    bool initWithStyle(std::string_view style);
    void setStyle(std::string_view name);
    const std::string& getStyle() const { return style; }
    // Without exact the size never falls below the minimum size.
    void setPanelSize(float width, float height, bool exact);
    // Side 0 none, 1 top, 2 right, 3 bottom, 4 left; the position along the side is clamped to 0..1.
    void setTip(int32_t side, float position);
    int32_t getTipSide() const { return tipSide; }
    float getTipPosition() const { return tipPosition; }
    void setOpenSide(int32_t side);
    int32_t getOpenSide() const { return openSide; }
    void setBorderScale(float scale);
    float getBorderScale() const { return borderScale; }
    float getStyleScale() const { return styleScale; }
    // An empty path removes the fill.
    void setFillTexture(const std::string& path, uint8_t opacity);
    // Moves the anchor to the tip's point, so that positioning the panel places the tip.
    void anchorToTip();
    ax::Size getMinimumSize() const;
    float getBorderThickness() const;
    void layout();
    bool isDirty() const { return dirty; }

    ax::Sprite* getPiece(size_t index) const { return pieces[index]; }
    ax::Sprite* getBackground() const { return background; }
    ax::Sprite* getTip() const { return tip; }
    ax::Sprite* getTipEdge() const { return tipEdge; }
    ax::Sprite* getFill() const { return fill; }

    void setContentSize(const ax::Size& size) override;
    void onEnter() override;
    void onExit() override;
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;

    bool onTouchBegan(ax::Touch* touch, ax::Event* event);

protected:
    Panel() = default;

    // A subclass claims a touch that lands inside the panel by returning true.
    virtual bool onTouchInside(ax::Touch* touch);

private:
    ax::Sprite* makePiece(const std::string& part);
    void layoutPiece(size_t index, float b, float dx, float dy);
    void markDirty() { dirty = true; }

    ax::SpriteBatchNode* batch = nullptr;
    std::string style;
    int32_t tipSide = 0;
    float tipPosition = 0.5f;
    int32_t openSide = 0;
    float borderScale = 1.0f;
    float styleScale = 1.0f;
    ax::Sprite* background = nullptr;
    ax::Sprite* fill = nullptr;
    ax::Sprite* tip = nullptr;
    ax::Sprite* tipEdge = nullptr;
    std::array<ax::Sprite*, 8> pieces{};
    bool dirty = true;
    ax::EventListenerTouchOneByOne* touchListener = nullptr;
};

}
