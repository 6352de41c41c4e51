/*
 * Declares a widget that pairs three background sprites with one owned EditBoxImpl. Public setters
 * pass their values to that control, while the protected overrides answer Widget's state, size and
 * touch events. The enums reach the control as plain int32_t, so their numbers matter as much as
 * their names. The delegate is stored here and read by the control at the moment it reports.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/events/IMEDelegate.h"
#include "ui/EditBoxDelegate.h"
#include "ui/EditBoxImpl.h"
#include "ui/Widget.h"

namespace ax::ui {

class Scale9Sprite;

// A widget for typing text: while idle it shows its text, or a placeholder, over a nine-slice
// background; a touch that ends on it hands the keyboard to its text control.
class EditBox : public Widget, public IMEDelegate {
public:
    // The control compares the raw numbers: 0 lays the text out over several lines, 2 makes the
    // input numeric, and 6 does neither.
    enum class InputMode : int32_t {
        MULTI_LINE = 0,
        NUMERIC = 2,
        SINGLE_LINE = 6,
    };
    enum class InputFlag : int32_t {
        PASSWORD = 0,
        UPPERCASE = 4,
    };
    // NEXT makes the return key end the edit with MOVE_NEXT, DEFAULT with NO_ACTION.
    enum class KeyboardReturnType : int32_t {
        DEFAULT = 0,
        NEXT = 5,
    };

    // Null when the widget cannot be initialised.
    static EditBox* create(const Size& size, std::string_view normalImage, std::string_view pressedImage,
        std::string_view disabledImage, TextureResType textureType = TextureResType::LOCAL_FILE);

    ~EditBox() override;

    bool initWithSizeAndBackgrounds(const Size& size, std::string_view normalImage, std::string_view pressedImage,
        std::string_view disabledImage, TextureResType textureType);

    std::string getText() const;
    // Null is ignored.
    void setText(const char* text);
    // Kept as a plain pointer: it must stay valid while set, and null turns the reports off.
    void setDelegate(EditBoxDelegate* newDelegate) { delegate = newDelegate; }
    EditBoxDelegate* getDelegate() const { return delegate; }
    void setInputMode(InputMode mode);
    void setMaxLength(int maxLength);
    void openKeyboard();
    EditBoxImpl* getImpl() const { return impl.get(); }
    // The index must be 0, 1 or 2, in the order normal, pressed, disabled.
    bool isBackgroundLoaded(int index) const { return backgrounds[size_t(index)].loaded; }
    Scale9Sprite* getBackground(int index) const { return backgrounds[size_t(index)].sprite; }

    std::string getDescription() const override { return "EditBox"; }
    void setGlobalZOrder(float globalZOrder) override;
    void setPosition(const Vec2& position) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    EditBox() = default;

    void onSizeChanged() override;
    void notifyTouchEnded() override;
    void createVisualNodes() override;
    void showNormalState() override;
    void showPressedState() override;
    void showDisabledState() override;
    void layoutVisualNodes() override;

private:
    enum { NORMAL, PRESSED, DISABLED };

    struct Background {
        Scale9Sprite* sprite = nullptr;
        // Set once a non-empty image name was given, whether or not the image exists.
        bool loaded = false;
        // Starts true so that the first layout sizes each sprite.
        bool resizePending = true;
        std::string imageName;
        TextureResType textureType = TextureResType::LOCAL_FILE;
    };

    void loadBackground(int index, std::string_view name, TextureResType textureType);

    std::array<Background, 3> backgrounds;
    std::unique_ptr<EditBoxImpl> impl;
    EditBoxDelegate* delegate = nullptr;
};

}
