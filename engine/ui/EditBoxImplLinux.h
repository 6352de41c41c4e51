#pragma once

#include <optional>

#include "platform/TextInputSink.h"
#include "ui/EditBoxImplCommon.h"

namespace ax::ui {

// The desktop text control of an edit box: a text-input sink that takes the keyboard while the box
// is edited. It draws nothing; the box's labels show what is typed.
class EditBoxImplLinux : public EditBoxImplCommon {
public:
    explicit EditBoxImplLinux(EditBox* editBox);
    ~EditBoxImplLinux() override = default;

    bool isEditing() override { return false; }
    void refreshIdleText() override;

    TextInputSink& getSink() { return sink; }

protected:
    void createNativeControl(const Rect& frame) override;
    void setNativeFont(const char*, int) override {}
    void setNativeFontColor(const Color4B&) override {}
    void setNativePlaceholderFont(const char*, int) override {}
    void setNativePlaceholderFontColor(const Color4B&) override {}
    void setNativeInputMode(int32_t mode) override;
    void setNativeInputFlag(int32_t flag) override;
    void setNativeReturnType(int32_t) override {}
    void setNativeTextHorizontalAlignment(TextHAlignment) override {}
    void setNativeText(const char* text) override;
    void setNativePlaceHolder(const char*) override {}
    void setNativeVisible(bool) override {}
    void updateNativeFrame(const Rect&) override {}
    const char* getNativeDefaultFontName() override { return "Arial"; }
    void nativeOpenKeyboard() override;
    void nativeCloseKeyboard() override;
    void setNativeMaxLength(int length) override;

private:
    // Starts the control afresh, as a new native control would: not focused, the stored text and limit.
    void resetControl(bool multiLine, bool numeric, bool uppercase);
    void textTyped(const std::string& typed);
    void inputEnded(TextInputSink::EndReason reason);
    // While editing, the labels show the typed text, or the placeholder for none, on a visible box.
    void showTypedText();
    EditBoxDelegate::EndAction returnAction() const;
    std::optional<size_t> caretAt(const Vec2& point) const;

    TextInputSink sink;
};

}
