/*
 * Joins a widget with three nine-slice backgrounds to a text control held in impl. Geometry,
 * visibility and scene calls go to Widget first and then to the control, which keeps the text and
 * its labels. Initialisation has to finish before text or keyboard calls can work, because it
 * creates the control. A touch that ends on the box opens the keyboard, and leaving the scene
 * closes it. The state methods choose which background shows, and layoutVisualNodes fits those
 * marked for resizing.
 */
#include "ui/EditBox.h"

#include "ui/EditBoxImplLinux.h"
#include "ui/Scale9Sprite.h"

namespace ax::ui {

namespace {

// Below the labels, which are added at 9999, so the text draws over the background.
constexpr int kBackgroundZOrder = -2;
constexpr int kBackgroundTag = -1;

}

EditBox* EditBox::create(const Size& size, std::string_view normalImage, std::string_view pressedImage,
    std::string_view disabledImage, TextureResType textureType)
{
    auto* editBox = new EditBox();
    if (!editBox->initWithSizeAndBackgrounds(size, normalImage, pressedImage, disabledImage, textureType)) {
        delete editBox;
        return nullptr;
    }
    editBox->autorelease();
    return editBox;
}

EditBox::~EditBox()
{
    // The control goes before the labels and backgrounds it shows through.
    impl.reset();
}

bool EditBox::initWithSizeAndBackgrounds(const Size& size, std::string_view normalImage, std::string_view pressedImage,
    std::string_view disabledImage, TextureResType textureType)
{
    // impl is still null while this runs, which is why the overridden setters check it before
    // forwarding.
    if (!Widget::init())
        return false;
    impl = std::make_unique<EditBoxImplLinux>(this);
    impl->initWithSize(size);
    impl->setInputMode(int32_t(InputMode::MULTI_LINE));
    // Loading dereferences the sprite for a non-empty name, so createVisualNodes must have run by
    // now.
    loadBackground(NORMAL, normalImage, textureType);
    loadBackground(PRESSED, pressedImage, textureType);
    loadBackground(DISABLED, disabledImage, textureType);
    // setInputMode placed the labels from the size the widget had then; this passes on the final
    // size and places them again.
    setContentSize(size);
    setTouchEnabled(true);
    return true;
}

void EditBox::createVisualNodes()
{
    for (Background& background : backgrounds) {
        background.sprite = Scale9Sprite::create();
        background.sprite->setRenderingType(Scale9Sprite::RenderingType::SLICE);
        addProtectedChildWithTag(background.sprite, kBackgroundZOrder, kBackgroundTag);
    }
}

void EditBox::loadBackground(int index, std::string_view name, TextureResType textureType)
{
    Background& background = backgrounds[size_t(index)];
    background.imageName = name;
    background.textureType = textureType;
    // An empty name leaves loaded false, and the state methods then fall back on the normal
    // background.
    if (name.empty())
        return;
    // A missing image is the sprite's to report; the background counts as loaded either way.
    if (textureType == TextureResType::LOCAL_FILE)
        background.sprite->initWithFile(name);
    else if (textureType == TextureResType::SPRITE_FRAME)
        background.sprite->initWithSpriteFrameName(name);
    refreshColorAndOpacity();
    background.loaded = true;
    // Marks the sprite so that the next layout stretches the new image to the size of the box.
    background.resizePending = true;
}

std::string EditBox::getText() const
{
    if (!impl)
        return {};
    // The control hands out a pointer into its own text, so it is copied before a later edit can
    // change it.
    const char* text = impl->getText();
    return text != nullptr ? std::string(text) : std::string();
}

void EditBox::setText(const char* text)
{
    if (text != nullptr && impl)
        impl->setText(text);
}

void EditBox::setInputMode(InputMode mode)
{
    if (impl)
        impl->setInputMode(int32_t(mode));
}

void EditBox::setMaxLength(int maxLength)
{
    if (impl)
        impl->setMaxLength(maxLength);
}

void EditBox::openKeyboard()
{
    impl->openKeyboard();
}

void EditBox::setGlobalZOrder(float globalZOrder)
{
    Widget::setGlobalZOrder(globalZOrder);
    if (impl)
        impl->setGlobalZOrder(globalZOrder);
}

void EditBox::setPosition(const Vec2& position)
{
    Widget::setPosition(position);
    if (impl)
        impl->setPosition(position);
}

void EditBox::setAnchorPoint(const Vec2& anchorPoint)
{
    Widget::setAnchorPoint(anchorPoint);
    if (impl)
        impl->setAnchorPoint(anchorPoint);
}

void EditBox::setContentSize(const Size& size)
{
    Widget::setContentSize(size);
    if (impl)
        impl->setContentSize(size);
}

void EditBox::setVisible(bool visible)
{
    // The widget's flag is set first because the control reads it back: during an edit, its
    // refresh shows the labels only if the box already counts as visible.
    Widget::setVisible(visible);
    if (impl)
        impl->setVisible(visible);
}

void EditBox::onEnter()
{
    Widget::onEnter();
    if (impl)
        impl->onEnter();
}

void EditBox::onExit()
{
    Widget::onExit();
    if (impl)
        impl->closeKeyboard();
}

void EditBox::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    if (impl)
        impl->draw(renderer, transform, flags & 1u);
}

void EditBox::onSizeChanged()
{
    Widget::onSizeChanged();
    for (Background& background : backgrounds)
        background.resizePending = true;
}

void EditBox::notifyTouchEnded()
{
    Widget::notifyTouchEnded();
    impl->openKeyboard();
}

void EditBox::showNormalState()
{
    backgrounds[NORMAL].sprite->setVisible(true);
    backgrounds[PRESSED].sprite->setVisible(false);
    backgrounds[DISABLED].sprite->setVisible(false);
    backgrounds[NORMAL].sprite->setState(Scale9Sprite::State::NORMAL);
}

void EditBox::showPressedState()
{
    // Undoes the grey that showDisabledState may have left.
    backgrounds[NORMAL].sprite->setState(Scale9Sprite::State::NORMAL);
    // Without a pressed image the normal one stays up, so a press does not take the background
    // away.
    backgrounds[NORMAL].sprite->setVisible(!backgrounds[PRESSED].loaded);
    backgrounds[PRESSED].sprite->setVisible(true);
    backgrounds[DISABLED].sprite->setVisible(false);
}

void EditBox::showDisabledState()
{
    if (backgrounds[DISABLED].loaded) {
        backgrounds[NORMAL].sprite->setVisible(false);
        backgrounds[DISABLED].sprite->setVisible(true);
    } else if (backgrounds[NORMAL].loaded) {
        backgrounds[NORMAL].sprite->setState(Scale9Sprite::State::GRAY);
    }
    backgrounds[PRESSED].sprite->setVisible(false);
}

void EditBox::layoutVisualNodes()
{
    const Size& size = getContentSize();
    for (Background& background : backgrounds) {
        if (!background.resizePending)
            continue;
        background.sprite->setPreferredSize(size);
        // A box of 200 by 40 puts the sprite at (100, 20).
        background.sprite->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
        background.resizePending = false;
    }
}

}
