/*
 * Keeps the text, the settings and the editing flag, and shows the text through two labels added
 * to the edit box. A typical setter stores its value, passes it to a setNative hook and updates
 * the labels that depend on it. An edit starts in openKeyboard, is reported through
 * editingDidBegin and editingChanged, and finishes in editingDidEnd, which calls the delegate
 * before the idle look returns. initWithSize creates the labels, so it must run before the setters
 * that touch them.
 */
#include "ui/EditBoxImplCommon.h"

#include "base/math/AffineTransform.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/RenderView.h"
#include "ui/EditBox.h"
#include "ui/fonts/FreeTypeConfig.h"

namespace ax::ui {

namespace {

constexpr int32_t kInputFlagPassword = 0;
constexpr int32_t kInputModeMultiLine = 0;
constexpr float kLabelInset = 5.0f;
// The left inset and an equal one on the right: a box 200 wide gets a label 190 wide, from x 5 to
// 195.
constexpr float kLabelMargin = 10.0f;
constexpr int kLabelZOrder = 9999;

Label* makeLabel(EditBox* editBox)
{
    Label* label = Label::create();
    // The anchor is the top-left corner, so the y values in placeLabels are top edges.
    label->setAnchorPoint(Vec2(0.0f, 1.0f));
    label->setGlobalZOrder(editBox->getGlobalZOrder());
    editBox->addChildWithZOrder(label, kLabelZOrder);
    return label;
}

}

EditBoxImplCommon::EditBoxImplCommon(EditBox* editBox) : editBox(editBox) {}

bool EditBoxImplCommon::initWithSize(const Size& size)
{
    // The native control is made before the labels, so its hook cannot use them; the fonts and the
    // layout further down need both labels.
    createNativeControl(Rect(0.0f, 0.0f, size.width, size.height));
    const std::string font = getNativeDefaultFontName();

    textLabel = makeLabel(editBox);
    textLabel->setOverflow(LabelOverflow::CLAMP);
    textLabel->setVisible(false);

    placeholderLabel = makeLabel(editBox);
    placeholderLabel->setTextColor(Color4B(166, 166, 166, 255));
    placeholderLabel->setEnableWrap(false);

    // Two thirds of the height, cut to a whole number: 48 gives 32 and 50 gives 33.
    const int labelFontSize = int(size.height * 2.0f / 3.0f);
    setFont(font.c_str(), labelFontSize);
    setPlaceholderFont(font.c_str(), labelFontSize);
    setContentSize(size);
    return true;
}

void EditBoxImplCommon::applyFont(Label* label, const char* name, int size)
{
    // A name that is an existing file is loaded through FreeType; another name is taken as a
    // system font. In that second case an empty name or a size of zero or less leaves the label's
    // own value in place.
    if (FileUtils::getInstance()->isFileExist(name)) {
        FreeTypeConfig config;
        config.fontFilePath = name;
        config.preloadGlyphs = GlyphPreload::Dynamic;
        config.fontSize = float(size);
        config.faceSize = 32;
        label->setFreeTypeConfig(config);
        return;
    }
    if (name[0] != '\0')
        label->setSystemFontName(name);
    if (size > 0)
        label->setSystemFontSize(float(size));
}

void EditBoxImplCommon::setFont(const char* name, int size)
{
    fontName = name;
    fontSize = size;
    // The native size follows the label's world scale at the time of the call: without rotation,
    // size 20 under a scale of 1.5 gives 30.
    setNativeFont(name, int(float(size) * textLabel->get2DTransformToWorld().a));
    applyFont(textLabel, name, size);
}

void EditBoxImplCommon::setPlaceholderFont(const char* name, int size)
{
    placeholderFontName = name;
    placeholderFontSize = size;
    setNativePlaceholderFont(name, int(float(size) * placeholderLabel->get2DTransformToWorld().a));
    applyFont(placeholderLabel, name, size);
}

void EditBoxImplCommon::setFontColor(const Color4B& color)
{
    fontColor = color;
    setNativeFontColor(color);
    textLabel->setTextColor(color);
}

void EditBoxImplCommon::setPlaceholderFontColor(const Color4B& color)
{
    placeholderFontColor = color;
    setNativePlaceholderFontColor(color);
    placeholderLabel->setTextColor(color);
}

void EditBoxImplCommon::setInputMode(int32_t mode)
{
    // Stored before placeLabels, which reads it to choose between the two layouts.
    inputMode = mode;
    setNativeInputMode(mode);
    const Size& size = editBox->getContentSize();
    placeLabels(Size(size.width - kLabelMargin, size.height));
}

void EditBoxImplCommon::setInputFlag(int32_t flag)
{
    inputFlag = flag;
    setNativeInputFlag(flag);
}

void EditBoxImplCommon::setMaxLength(int length)
{
    maxLength = length;
    setNativeMaxLength(length);
}

void EditBoxImplCommon::setTextHorizontalAlignment(TextHAlignment newAlignment)
{
    alignment = newAlignment;
    setNativeTextHorizontalAlignment(newAlignment);
    textLabel->setAlignment(newAlignment, textLabel->getVerticalAlignment());
    placeholderLabel->setAlignment(newAlignment, placeholderLabel->getVerticalAlignment());
}

void EditBoxImplCommon::setReturnType(int32_t type)
{
    returnType = type;
    setNativeReturnType(type);
}

void EditBoxImplCommon::setText(const char* newText)
{
    if (newText == nullptr)
        return;
    setNativeText(newText);
    text = newText;
    refreshIdleText();
}

void EditBoxImplCommon::setPlaceHolder(const char* newText)
{
    if (newText == nullptr)
        return;
    placeholderText = newText;
    setNativePlaceHolder(newText);
    placeholderLabel->setString(placeholderText);
}

void EditBoxImplCommon::openKeyboard()
{
    editBox->setBrightStyle(Widget::BrightStyle::HIGHLIGHT);
    textLabel->setVisible(false);
    placeholderLabel->setVisible(false);
    // Set before the native call, because the delegate can hear of the edit from inside it, and a
    // setText made there has to find editing true.
    editing = true;
    setNativeVisible(true);
    nativeOpenKeyboard();
}

void EditBoxImplCommon::closeKeyboard()
{
    // An end report raised inside this call still finds editing true.
    nativeCloseKeyboard();
    editing = false;
}

void EditBoxImplCommon::setVisible(bool visible)
{
    if (visible) {
        refreshIdleText();
        return;
    }
    setNativeVisible(false);
    textLabel->setVisible(false);
    placeholderLabel->setVisible(false);
}

void EditBoxImplCommon::setContentSize(const Size& size)
{
    labelArea = Size(size.width - kLabelMargin, size.height);
    placeLabels(labelArea);
}

void EditBoxImplCommon::setGlobalZOrder(float globalZOrder)
{
    textLabel->setGlobalZOrder(globalZOrder);
    placeholderLabel->setGlobalZOrder(globalZOrder);
}

void EditBoxImplCommon::draw(Renderer*, const Mat4&, uint32_t flags)
{
    if ((flags & 1u) != 0)
        updateNativeFrame(getWindowRect(editBox));
}

void EditBoxImplCommon::onEnter()
{
    showIdleText(text);
}

void EditBoxImplCommon::showIdleText(const std::string& shown)
{
    // The label gets as many asterisks as the string's size, so abc shows as ***, while the stored
    // text stays unmasked.
    if (inputFlag == kInputFlagPassword)
        textLabel->setString(std::string(shown.size(), '*'));
    else
        textLabel->setString(shown);
    const Size& box = editBox->getContentSize();
    const Size& label = textLabel->getContentSize();
    // Larger text is held to the box less its margin: in a box of 200 by 40 the limit is 190 by
    // 40.
    if (label.width > box.width - kLabelMargin || label.height > box.height)
        textLabel->setDimensions(box.width - kLabelMargin, box.height);
}

void EditBoxImplCommon::placeLabels(const Size& area)
{
    textLabel->setDimensions(area.width, area.height);
    const Size placeholderSize = placeholderLabel->getContentSize();
    if (inputMode == kInputModeMultiLine) {
        textLabel->setPosition(Vec2(kLabelInset, area.height - kLabelInset));
        textLabel->setAlignment(textLabel->getTextAlignment(), TextVAlignment::TOP);
        textLabel->setEnableWrap(true);
        placeholderLabel->setPosition(Vec2(kLabelInset, area.height - kLabelInset));
        placeholderLabel->setAlignment(placeholderLabel->getTextAlignment(), TextVAlignment::TOP);
        return;
    }
    textLabel->setEnableWrap(false);
    textLabel->setPosition(Vec2(kLabelInset, area.height));
    textLabel->setAlignment(textLabel->getTextAlignment(), TextVAlignment::CENTER);
    // The placeholder gets no dimensions here, so it is centred by its own height: 20 in an area
    // of 40 puts its top edge at 30, leaving 10 above and below.
    placeholderLabel->setPosition(Vec2(kLabelInset, (placeholderSize.height + area.height) * 0.5f));
    placeholderLabel->setAlignment(placeholderLabel->getTextAlignment(), TextVAlignment::CENTER);
}

void EditBoxImplCommon::showTextOrPlaceholder()
{
    textLabel->setVisible(!text.empty());
    placeholderLabel->setVisible(text.empty());
}

void EditBoxImplCommon::refreshIdleText()
{
    showIdleText(text);
    textLabel->setAlignment(alignment, textLabel->getVerticalAlignment());
    placeholderLabel->setAlignment(alignment, placeholderLabel->getVerticalAlignment());
    // During an edit the visibility is left alone, since openKeyboard has hidden the labels.
    if (!editing)
        showTextOrPlaceholder();
}

void EditBoxImplCommon::onEndEditing(const std::string&)
{
    editBox->setBrightStyle(Widget::BrightStyle::NORMAL);
    // Cleared before refreshIdleText, which would otherwise not choose a label to show.
    editing = false;
    setNativeVisible(false);
    refreshIdleText();
}

void EditBoxImplCommon::editingDidBegin()
{
    if (EditBoxDelegate* delegate = editBox->getDelegate())
        delegate->editingDidBegin(editBox);
}

void EditBoxImplCommon::editingChanged(const std::string& newText)
{
    // Stored first, so that a delegate calling getText from textChanged gets the new text.
    text = newText;
    if (EditBoxDelegate* delegate = editBox->getDelegate())
        delegate->textChanged(editBox, newText);
}

void EditBoxImplCommon::editingDidEnd(const std::string& newText, EditBoxDelegate::EndAction action)
{
    text = newText;
    // The delegate may take the edit box out of the scene; it lives until the edit has ended.
    EditBox* box = editBox;
    box->retain();
    if (EditBoxDelegate* delegate = box->getDelegate()) {
        delegate->editingDidEndWithAction(box, action);
        delegate->editingDidReturn(box);
    }
    // Uses the member rather than newText, as the delegate may have called setText meanwhile.
    onEndEditing(text);
    // May destroy the box and this object with it, so no member may be used afterwards.
    box->release();
}

Rect EditBoxImplCommon::getWindowRect(EditBox* editBox)
{
    Director* director = Director::getInstance();
    RenderView* view = director->getRenderView();
    if (view == nullptr)
        return Rect();
    const Size frame = view->getFrameSize();
    const Size window = director->getWindowSize();
    const float sx = view->getScaleX();
    const float sy = view->getScaleY();
    const Vec2 a = editBox->convertToWorldSpace(Vec2(0.0f, 0.0f));
    const Size& size = editBox->getContentSize();
    const Vec2 b = editBox->convertToWorldSpace(Vec2(size.width, size.height));
    // World y grows upwards and window y downwards, so the top edge comes from b. With a scale of
    // 2, a window of 400 by 300, a frame of 800 by 600 and a box from (100, 50) to (300, 90), the
    // result is x 200, y 420, width 400 and height 80.
    return Rect(sx * (a.x - window.width * 0.5f) + frame.width * 0.5f, frame.height * 0.5f - sy * (b.y - window.height * 0.5f),
        sx * (b.x - a.x), sy * (b.y - a.y));
}

}
