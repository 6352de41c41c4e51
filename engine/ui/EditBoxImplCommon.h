/*
 * Combines the state kept for an edit box with pure virtual hooks for the native text control.
 * Setters record values that the getters return without asking the native side. That side reports
 * back through editingDidBegin, editingChanged and editingDidEnd, which tell the delegate and, for
 * the last two, store the new text. A platform class fills in the hooks and may extend
 * refreshIdleText and onEndEditing, which bring the labels up to date.
 */
#pragma once

#include <string>

#include "base/math/Rect.h"
#include "ui/EditBoxDelegate.h"
#include "ui/EditBoxImpl.h"

namespace ax::ui {

class EditBox;

// What every platform's edit box shares: the text and placeholder labels that show the text while
// idle, the stored settings, the editing state and the reports to the delegate. The platform's text
// control comes in through the hooks at the end.
class EditBoxImplCommon : public EditBoxImpl {
public:
    explicit EditBoxImplCommon(EditBox* editBox);
    ~EditBoxImplCommon() override = default;

    bool initWithSize(const Size& size) override;
    void setFont(const char* fontName, int fontSize) override;
    void setFontColor(const Color4B& color) override;
    void setPlaceholderFont(const char* fontName, int fontSize) override;
    void setPlaceholderFontColor(const Color4B& color) override;
    void setInputMode(int32_t mode) override;
    void setInputFlag(int32_t flag) override;
    void setMaxLength(int length) override;
    int getMaxLength() override { return maxLength; }
    void setTextHorizontalAlignment(TextHAlignment alignment) override;
    void setReturnType(int32_t type) override;
    void setText(const char* text) override;
    const char* getText() override { return text.c_str(); }
    void setPlaceHolder(const char* text) override;
    const char* getFontName() const override { return fontName.c_str(); }
    int getFontSize() const override { return fontSize; }
    const Color4B& getFontColor() const override { return fontColor; }
    const char* getPlaceholderFontName() const override { return placeholderFontName.c_str(); }
    int getPlaceholderFontSize() const override { return placeholderFontSize; }
    const Color4B& getPlaceholderFontColor() const override { return placeholderFontColor; }
    int32_t getInputMode() const override { return inputMode; }
    int32_t getInputFlag() const override { return inputFlag; }
    int32_t getReturnType() const override { return returnType; }
    TextHAlignment getTextHorizontalAlignment() const override { return alignment; }
    void openKeyboard() override;
    void closeKeyboard() override;
    // The labels are children of the edit box and move with it, so position and anchor need no
    // work here.
    void setPosition(const Vec2&) override {}
    void setVisible(bool visible) override;
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2&) override {}
    void setGlobalZOrder(float globalZOrder) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void onEnter() override;

    // Leaves label visibility alone during an edit; a platform that shows typed text in the labels
    // overrides it to add that.
    virtual void refreshIdleText();
    // Clears the editing state and restores the idle look; editingDidEnd calls it once the
    // delegate has been told.
    virtual void onEndEditing(const std::string& text);

    // Reports to the edit box's delegate.
    void editingDidBegin();
    void editingChanged(const std::string& text);
    // The box and this object may be gone when it returns, so a caller should do nothing with them
    // afterwards.
    void editingDidEnd(const std::string& text, EditBoxDelegate::EndAction action);

    // The edit box's rectangle in window pixels, its origin at the window's top-left.
    static Rect getWindowRect(EditBox* editBox);

    Label* getTextLabel() const { return textLabel; }
    Label* getPlaceholderLabel() const { return placeholderLabel; }

protected:
    // Runs at the start of initWithSize, while both label pointers are still null.
    virtual void createNativeControl(const Rect& frame) = 0;
    // The size arrives already multiplied by the label's world scale.
    virtual void setNativeFont(const char* fontName, int fontSize) = 0;
    virtual void setNativeFontColor(const Color4B& color) = 0;
    virtual void setNativePlaceholderFont(const char* fontName, int fontSize) = 0;
    virtual void setNativePlaceholderFontColor(const Color4B& color) = 0;
    virtual void setNativeInputMode(int32_t mode) = 0;
    virtual void setNativeInputFlag(int32_t flag) = 0;
    virtual void setNativeReturnType(int32_t type) = 0;
    virtual void setNativeTextHorizontalAlignment(TextHAlignment alignment) = 0;
    virtual void setNativeText(const char* text) = 0;
    virtual void setNativePlaceHolder(const char* text) = 0;
    virtual void setNativeVisible(bool visible) = 0;
    // Called from draw when the lowest flag bit is set, with the result of getWindowRect.
    virtual void updateNativeFrame(const Rect& rect) = 0;
    virtual const char* getNativeDefaultFontName() = 0;
    // Called with editing already true and both labels hidden.
    virtual void nativeOpenKeyboard() = 0;
    virtual void nativeCloseKeyboard() = 0;
    virtual void setNativeMaxLength(int length) = 0;

    void showIdleText(const std::string& shown);
    void placeLabels(const Size& area);
    // Shows the text label, or the placeholder when the text is empty.
    void showTextOrPlaceholder();

    // Not owned: the edit box owns this object.
    EditBox* editBox;
    // Null until initWithSize, which adds both labels to the box as children.
    Label* textLabel = nullptr;
    Label* placeholderLabel = nullptr;
    // Starts as single-line; EditBox switches to multi-line during its own initialisation.
    int32_t inputMode = 6;
    int32_t inputFlag = 4;
    int32_t returnType = 0;
    TextHAlignment alignment = TextHAlignment::LEFT;
    // The real text, even under the password flag; the asterisks go to the label alone.
    std::string text;
    std::string placeholderText;
    std::string fontName;
    std::string placeholderFontName;
    int fontSize = -1;
    int placeholderFontSize = -1;
    Color4B fontColor{255, 255, 255, 255};
    Color4B placeholderFontColor{166, 166, 166, 255};
    int maxLength = -1;
    Size labelArea;
    // True from openKeyboard until the edit ends or the keyboard is closed.
    bool editing = false;

private:
    // Shared by the text and the placeholder font setters.
    static void applyFont(Label* label, const char* fontName, int fontSize);
};

}
