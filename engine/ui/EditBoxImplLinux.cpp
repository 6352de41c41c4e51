/*
 * Takes typed text from a TextInputSink and shows it in the shared labels, during an edit as well
 * as when idle. Three callbacks lead back from the sink: changes go to textTyped, the end of input
 * to inputEnded, and presses to caretAt, which answers with a caret position. The setNative hooks
 * push settings into the sink, and a new input mode resets it, which also drops the keyboard
 * focus.
 */
#include "ui/EditBoxImplLinux.h"

#include <algorithm>

#include "base/Director.h"
#include "ui/EditBox.h"
#include "ui/Label.h"

namespace ax::ui {

namespace {

constexpr int32_t kInputModeMultiLine = 0;
constexpr int32_t kInputFlagPassword = 0;
constexpr int32_t kInputFlagUppercase = 4;

bool isNumericMode(int32_t mode)
{
    return mode == 2 || mode == 3 || mode == 5;
}

}

EditBoxImplLinux::EditBoxImplLinux(EditBox* editBox) : EditBoxImplCommon(editBox)
{
    sink.setChangeCallback([this](const std::string& typed) { textTyped(typed); });
    sink.setEndCallback([this](TextInputSink::EndReason reason) { inputEnded(reason); });
    sink.setPressLocator([this](const Vec2& point) { return caretAt(point); });
}

// A press on the box being edited moves the caret, as a click into a text field does; it must not end
// the edit, or a form that submits on return would submit.
std::optional<size_t> EditBoxImplLinux::caretAt(const Vec2& point) const
{
    if (!editing)
        return std::nullopt;
    // isVisible speaks for one node alone, so a hidden parent has to be looked for up the tree.
    for (const Node* node = editBox; node; node = node->getParent())
        if (!node->isVisible())
            return std::nullopt;
    const Vec2 location = Director::getInstance()->convertToGL(point);
    const Vec2 inBox = editBox->convertToNodeSpace(location);
    const Size& size = editBox->getContentSize();
    if (!Rect(0, 0, size.width, size.height).containsPoint(inBox))
        return std::nullopt;
    // A negative boundary would turn into a huge size_t, so -1 becomes 0.
    return size_t(std::max(0, textLabel->getCharacterBoundaryAt(textLabel->convertToNodeSpace(location))));
}

void EditBoxImplLinux::resetControl(bool multiLine, bool numeric, bool uppercase)
{
    sink.unfocus();
    editing = false;
    sink.setMultiLine(multiLine);
    sink.setNumeric(numeric);
    sink.setUppercase(uppercase);
    // The limit and the text come from the stored values, so a change of mode carries them over.
    sink.setMaxLength(maxLength);
    sink.setText(text);
}

void EditBoxImplLinux::createNativeControl(const Rect&)
{
    resetControl(true, false, false);
}

void EditBoxImplLinux::setNativeInputMode(int32_t mode)
{
    resetControl(mode == kInputModeMultiLine, isNumericMode(mode), false);
}

void EditBoxImplLinux::setNativeInputFlag(int32_t flag)
{
    // Multi-line input takes no flag but the password one, and that one makes the sink
    // single-line.
    if (flag != kInputFlagPassword && inputMode == kInputModeMultiLine)
        return;
    resetControl(false, false, flag == kInputFlagUppercase);
}

void EditBoxImplLinux::setNativeText(const char* newText)
{
    sink.setText(newText);
}

void EditBoxImplLinux::setNativeMaxLength(int length)
{
    sink.setMaxLength(length);
}

void EditBoxImplLinux::nativeOpenKeyboard()
{
    sink.focus();
    // Brings back the label that openKeyboard has just hidden, before the delegate hears of the
    // edit.
    showTypedText();
    editingDidBegin();
}

void EditBoxImplLinux::nativeCloseKeyboard()
{
    // A box that leaves the scene must not keep the keyboard.
    sink.unfocus();
}

void EditBoxImplLinux::refreshIdleText()
{
    EditBoxImplCommon::refreshIdleText();
    if (editing)
        showTypedText();
}

void EditBoxImplLinux::showTypedText()
{
    if (!editBox->isVisible())
        return;
    showIdleText(text);
    showTextOrPlaceholder();
}

void EditBoxImplLinux::textTyped(const std::string& typed)
{
    // Stored before the labels are refreshed, since showTypedText reads it.
    text = typed;
    showTypedText();
    editingChanged(typed);
}

EditBoxDelegate::EndAction EditBoxImplLinux::returnAction() const
{
    // For example, 3 gives RETURN, 5 gives MOVE_NEXT and 0 gives NO_ACTION.
    if (returnType >= 1 && returnType <= 4)
        return EditBoxDelegate::EndAction::RETURN;
    if (returnType == 5)
        return EditBoxDelegate::EndAction::MOVE_NEXT;
    return EditBoxDelegate::EndAction::NO_ACTION;
}

void EditBoxImplLinux::inputEnded(TextInputSink::EndReason reason)
{
    // An end that arrives once closeKeyboard or resetControl has cleared editing is dropped, and
    // the delegate is not told.
    if (!editing)
        return;
    const auto action = reason == TextInputSink::EndReason::RETURN_KEY ? returnAction() : EditBoxDelegate::EndAction::NO_ACTION;
    editingDidEnd(sink.getText(), action);
}

}
