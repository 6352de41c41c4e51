#pragma once

// The game's single-line text input: a bordered box showing the typed text in the game's bitmap font with
// a blinking bar caret, an optional caption above and hint below, and a password mode that shows stars.
// The typing happens in an invisible engine edit box; the field mirrors its text into a clipped label that
// scrolls so that the end stays in view, and drops characters the font cannot draw.

#include <functional>
#include <string>
#include <string_view>

#include "base/Node.h"
#include "ui/EditBoxDelegate.h"

namespace ax {
class BMFontConfiguration;
class ClippingRectangleNode;
class EventListenerTouchOneByOne;
class Event;
class Touch;
namespace ui {
class EditBox;
}
}

namespace kelvor {

class MultiLabel;
class Panel;

class TextField : public ax::Node, public ax::ui::EditBoxDelegate {
public:
    static constexpr int kMaxLength = 20;

    static TextField* create(std::string_view fontFile);

    ~TextField() override;

    void setText(const std::string& text);
    std::string getText() const;
    void setCaption(const std::string& text);
    void setHint(const std::string& text);
    void setTextColor(const ax::Color3B& color);
    void setHintColor(const ax::Color3B& color);
    void setPasswordMode(bool on);
    void setWidth(float newWidth);
    float getWidth() const { return width; }
    // True opens the keyboard on this field, false gives it back.
    void setFocused(bool focused);
    void updateLayout();
    void updateText();

    bool onTouchBegan(ax::Touch* touch, ax::Event* event);

    void editingDidBegin(ax::ui::EditBox* box) override;
    void textChanged(ax::ui::EditBox* box, const std::string& text) override;
    void editingDidReturn(ax::ui::EditBox* box) override;
    void editingDidEndWithAction(ax::ui::EditBox* box, EndAction action) override;

    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;

    ax::ui::EditBox* getEditBox() const { return editBox; }
    Panel* getBorder() const { return border; }
    MultiLabel* getTextLabel() const { return textLabel; }
    MultiLabel* getCaptionLabel() const { return captionLabel; }
    MultiLabel* getHintLabel() const { return hintLabel; }
    bool isCursorVisible() const { return cursorVisible; }

    // Run when the Return key ends an edit of this field (not when focus moves away).
    std::function<void()> onReturnKey;

private:
    TextField() = default;

    bool initWithFont(std::string_view fontFile);
    void updateCursor();
    bool accepts(char32_t codePoint) const;

    MultiLabel* captionLabel = nullptr;
    MultiLabel* textLabel = nullptr;
    MultiLabel* hintLabel = nullptr;
    Panel* border = nullptr;
    float width = 400.0f;
    float margin = 6.0f;
    bool passwordMode = false;
    bool cursorVisible = false;
    bool returnKeyPressed = false;
    ax::EventListenerTouchOneByOne* touchListener = nullptr;
    ax::BMFontConfiguration* fontConfig = nullptr;
    ax::ui::EditBox* editBox = nullptr;
    ax::ClippingRectangleNode* clipNode = nullptr;
    bool layoutDirty = true;
};

}
