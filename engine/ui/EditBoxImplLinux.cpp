#include "ui/EditBoxImplLinux.h"

#include "ui/EditBox.h"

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
}

void EditBoxImplLinux::resetControl(bool multiLine, bool numeric, bool uppercase)
{
    sink.unfocus();
    editing = false;
    sink.setMultiLine(multiLine);
    sink.setNumeric(numeric);
    sink.setUppercase(uppercase);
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
    text = typed;
    showTypedText();
    editingChanged(typed);
}

EditBoxDelegate::EndAction EditBoxImplLinux::returnAction() const
{
    if (returnType >= 1 && returnType <= 4)
        return EditBoxDelegate::EndAction::RETURN;
    if (returnType == 5)
        return EditBoxDelegate::EndAction::MOVE_NEXT;
    return EditBoxDelegate::EndAction::NO_ACTION;
}

void EditBoxImplLinux::inputEnded(TextInputSink::EndReason reason)
{
    if (!editing)
        return;
    const auto action = reason == TextInputSink::EndReason::RETURN_KEY ? returnAction() : EditBoxDelegate::EndAction::NO_ACTION;
    editingDidEnd(sink.getText(), action);
}

}
