/*
 * Shows a single-line text input drawn with the game's own labels while a hidden edit box holds
 * the text and drives the keyboard. A touch on the border opens the keyboard; the edit box then
 * reports back through the delegate methods, where textChanged drops characters the font lacks and
 * updateText copies the result to textLabel. Masking and the blinking cursor exist only in that
 * label, so getText returns the plain text. Positions are worked out separately by updateLayout,
 * at the next visit after layoutDirty is set.
 */
#include "gui/TextField.h"

#include <algorithm>

#include "2d/ClippingRectangleNode.h"
#include "base/Camera.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/Touch.h"
#include "base/Log.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "base/NodeHelpers.h"
#include "base/Utf.h"
#include "ui/EditBox.h"
#include "ui/EditBoxImpl.h"
#include "ui/fonts/BMFontConfiguration.h"

namespace kelvor {

namespace {

constexpr int32_t kReturnTypeDone = 1;

}

TextField* TextField::create(std::string_view fontFile)
{
    auto* field = new TextField();
    if (!field->initWithFont(fontFile)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    return field;
}

bool TextField::initWithFont(std::string_view fontFile)
{
    if (!Node::init())
        return false;
    fontConfig = ax::BMFontConfiguration::create(fontFile);
    // Retained because accepts consults it for as long as the field lives; the destructor releases
    // it.
    if (fontConfig)
        fontConfig->retain();
    else
        ax::logWarn("{}[TextField] Cannot read the font {}: every character is refused\n", fontFile);
    clipNode = ax::ClippingRectangleNode::create();
    addChildWithZOrder(clipNode, 1);
    touchListener = ax::EventListenerTouchOneByOne::create();
    touchListener->onTouchBegan = [this](ax::Touch* touch, ax::Event* event) { return onTouchBegan(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
    editBox = ax::ui::EditBox::create(ax::Size(0.0f, 0.0f), "", "", "", ax::ui::Widget::TextureResType::LOCAL_FILE);
    captionLabel = MultiLabel::create(fontFile, "");
    textLabel = MultiLabel::create(fontFile, "");
    hintLabel = MultiLabel::create(fontFile, "");
    border = Panel::create("input/border");
    if (!editBox || !captionLabel || !textLabel || !hintLabel || !border)
        return false;
    editBox->setInputMode(ax::ui::EditBox::InputMode::SINGLE_LINE);
    editBox->setDelegate(this);
    editBox->getImpl()->setReturnType(kReturnTypeDone);
    // Hidden because textLabel, inside the clipping node, draws the text in its place.
    editBox->setVisible(false);
    addChild(editBox);
    captionLabel->setAnchorPoint({0.0f, 0.0f});
    captionLabel->setScale(0.85f);
    captionLabel->setVisible(false);
    addChild(captionLabel);
    textLabel->setAnchorPoint({0.0f, 0.0f});
    textLabel->setOpacity(192);
    textLabel->setIconsEnabled(false);
    clipNode->addChild(textLabel);
    hintLabel->setAnchorPoint({0.0f, 0.0f});
    hintLabel->setScale(0.75f);
    hintLabel->setVisible(false);
    addChild(hintLabel);
    border->setAnchorPoint({0.0f, 0.0f});
    addChild(border);
    editBox->setText("");
    updateText();
    editBox->setMaxLength(kMaxLength);
    captionLabel->setColor(ax::Color3B(255, 220, 10));
    hintLabel->setColor(ax::Color3B(40, 20, 1));
    width = 400.0f;
    margin = 6.0f;
    layoutDirty = true;
    setOpacityInheritedByChildren(true);
    return true;
}

TextField::~TextField()
{
    // The edit box keeps a pointer to this field as its delegate, so it is cleared before the
    // field goes.
    if (editBox)
        editBox->setDelegate(nullptr);
    if (touchListener)
        getEventDispatcher()->removeEventListener(touchListener);
    if (fontConfig)
        fontConfig->release();
}

void TextField::setText(const std::string& text)
{
    editBox->setText(text.c_str());
    updateText();
}

std::string TextField::getText() const
{
    return editBox->getText();
}

void TextField::setCaption(const std::string& text)
{
    captionLabel->setString(text);
    captionLabel->setVisible(!text.empty());
    layoutDirty = true;
}

void TextField::setHint(const std::string& text)
{
    hintLabel->setString(text);
    hintLabel->setVisible(!text.empty());
    layoutDirty = true;
}

void TextField::setTextColor(const ax::Color3B& color)
{
    textLabel->setColor(color);
}

void TextField::setHintColor(const ax::Color3B& color)
{
    hintLabel->setColor(color);
}

void TextField::setPasswordMode(bool on)
{
    if (on == passwordMode)
        return;
    passwordMode = on;
    // The edit box keeps the real text, so switching the mode back brings it into view again.
    updateText();
}

void TextField::setWidth(float newWidth)
{
    if (newWidth == width)
        return;
    width = newWidth;
    layoutDirty = true;
}

void TextField::setFocused(bool focused)
{
    if (focused)
        editBox->openKeyboard();
    else
        editBox->getImpl()->closeKeyboard();
}

void TextField::updateText()
{
    std::string shown = editBox->getText();
    if (passwordMode)
        shown.assign(shown.size(), '*');
    // Measures with the cursor always present, so the text does not shift as the cursor blinks.
    textLabel->setString(shown + "|");
    // The amount by which the text is too wide, used to slide it left and keep its end in view.
    // With width 400, margin 6 and a label 450 wide it is 12 + 450 - 400 = 62, so x is -56 and the
    // label ends at 394, one margin inside the field.
    const float overflow = std::max(0.0f, 2.0f * margin + textLabel->getContentSize().width - width);
    if (cursorVisible)
        shown += "|";
    textLabel->setString(shown.empty() ? std::string(" ") : shown);
    textLabel->setPositionX(margin - overflow);
}

void TextField::updateLayout()
{
    // Stacks the parts from the bottom up: hint, bordered text, caption. With margin 6 the gap a
    // is 4.5; a hint 20 high puts the border at 24.5, and a line height of 30 brings top to 24.5 +
    // 4.5 + 30 + 6 = 65.
    const float a = margin * 0.75f;
    float bottom = 0.0f;
    if (hintLabel->isVisible()) {
        // The limit is in the label's unscaled units: at scale 0.75 a width of 400 becomes about
        // 533, which shows as 400.
        hintLabel->setMaxLineWidth(width / hintLabel->getScaleX());
        hintLabel->setPositionX(margin);
        bottom = ax_util::getScaledHeight(hintLabel) + a;
    }
    const float h = textLabel->getLineHeight();
    border->setPositionY(bottom);
    border->setPanelSize(width, h + 2.0f * margin, false);
    // Read back from the border, since without exact the panel may be larger than the size asked
    // for.
    const ax::Rect box = border->getBoundingBox();
    clipNode->setClippingRegion(ax::Rect(box.origin.x + margin, box.origin.y + a, box.size.width - 2.0f * margin,
                                         box.size.height - 2.0f * a));
    textLabel->setPositionY(bottom + a);
    float top = bottom + a + h + margin;
    if (captionLabel->isVisible()) {
        captionLabel->setPositionXY(margin, top + a);
        top += ax_util::getScaledHeight(captionLabel) + a;
    }
    setContentSize(ax::Size(width, top));
    layoutDirty = false;
}

bool TextField::onTouchBegan(ax::Touch* touch, ax::Event*)
{
    if (!ax_util::isVisibleInHierarchy(this))
        return false;
    for (const ax::Node* node = this; node; node = node->getParent())
        if (!node->isRunning())
            return false;
    // Only the bordered box reacts; the caption above and the hint below do not open the keyboard.
    const ax::Rect box(border->getPosition(), border->getContentSize());
    if (!hitTestScreenPoint(touch->getLocation(), ax::Camera::getVisitingCamera(), getTransformFromWorld(), box, nullptr))
        return false;
    editBox->openKeyboard();
    return true;
}

void TextField::editingDidBegin(ax::ui::EditBox*)
{
    cursorVisible = true;
    textLabel->setOpacity(255);
    // Blinks the cursor twice a second. The key must match the one editingDidReturn unschedules,
    // or the blinking would go on after editing.
    scheduleCallbackWithInterval([this](float) { updateCursor(); }, 0.5f, "updateCursor");
    editBox->setText(editBox->getText().c_str());
    updateText();
    updateText();
}

bool TextField::accepts(char32_t codePoint) const
{
    // Without a readable font no character is accepted, so textChanged removes whatever is typed.
    if (!fontConfig || !fontConfig->getCharacterSet())
        return false;
    return fontConfig->getCharacterSet()->count(uint32_t(codePoint)) != 0;
}

void TextField::textChanged(ax::ui::EditBox*, const std::string& text)
{
    std::string kept;
    const char* position = text.data();
    const char* const end = position + text.size();
    while (position < end) {
        const char* const start = position;
        char32_t codePoint = 0;
        char32_t* decoded = &codePoint;
        // The output has room for one code point, so each pass decodes a single character and
        // moves position past it.
        ax::utf::convert8to32(&position, end, &decoded, decoded + 1, ax::utf::UTF_STRICT, false);
        // Nothing was written, so the bytes are ill-formed. Skipping at least one guarantees that
        // the loop ends: for a, a stray byte and b, kept becomes ab.
        if (decoded == &codePoint) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(start);
            position = start + std::max(1, ax::utf::illFormedSubpartLength(bytes, bytes + (end - start)));
            continue;
        }
        if (accepts(codePoint))
            kept.append(start, position);
    }
    // Characters are only ever dropped, so equal sizes mean equal text and the edit box needs no
    // rewrite.
    if (kept.size() != text.size())
        editBox->setText(kept.c_str());
    updateText();
}

void TextField::editingDidEndWithAction(ax::ui::EditBox*, EndAction action)
{
    // Must be set before editingDidReturn runs, which reads it to tell the return key from other
    // ways of ending.
    returnKeyPressed = action == EndAction::RETURN;
}

void TextField::editingDidReturn(ax::ui::EditBox*)
{
    cursorVisible = false;
    textLabel->setOpacity(192);
    unscheduleKey("updateCursor");
    updateText();
    if (!returnKeyPressed || !onReturnKey)
        return;
    // Reset before the callback, after which no member is touched.
    returnKeyPressed = false;
    // The callback may take this field off the screen; it runs last and on a copy.
    std::function<void()> callback = onReturnKey;
    callback();
}

void TextField::updateCursor()
{
    cursorVisible = !cursorVisible;
    updateText();
}

void TextField::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    // Lays out before Node::visit, so the children are drawn at their new positions in the same
    // pass.
    if (isVisible() && layoutDirty)
        updateLayout();
    Node::visit(renderer, parentTransform, parentFlags);
}

}
