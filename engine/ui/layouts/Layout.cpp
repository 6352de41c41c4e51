/*
 * Places child widgets through a layout manager chosen by type, draws an optional colour or image
 * behind them, clips them and moves the focus among them. Changes to children, size or type raise
 * layoutDirty; visit() runs the pass and then draws plainly, through a stencil or through a
 * scissor rectangle. Clipping is queued as callbacks that run when the renderer works through its
 * commands, so the layout must outlive them. A focus request enters at findFocusTarget(), which
 * goes down into a child, along the children or up to the parent layout; focusPassing marks a
 * layout that was handed the request.
 */
#include "ui/layouts/Layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "2d/DrawNode.h"
#include "2d/LayerColor.h"
#include "2d/LayerGradient.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/ObjectFactory.h"
#include "platform/RenderView.h"
#include "renderer/commands/CallbackCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/Renderer.h"
#include "ui/layouts/LinearCenterHorizontalLayoutManager.h"
#include "ui/layouts/LinearCenterVerticalLayoutManager.h"
#include "ui/layouts/LinearHorizontalLayoutManager.h"
#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/layouts/LinearVerticalLayoutManager.h"
#include "ui/layouts/RelativeLayoutManager.h"
#include "ui/layouts/RelativeLayoutParameter.h"
#include "ui/Scale9Sprite.h"
#include "ui/StencilStateManager.h"

namespace ax::ui {

namespace {
constexpr float kRectTolerance = 1.1920929e-7f;
// Focus searches hand the request between nested layouts; a tree whose layouts keep handing it
// back and forth must not recurse without end.
constexpr int32_t kMaxFocusDepth = 64;
int32_t focusDepth = 0;

bool rectsDiffer(const Rect& a, const Rect& b)
{
    return std::fabs(a.origin.x - b.origin.x) >= kRectTolerance || std::fabs(a.origin.y - b.origin.y) >= kRectTolerance ||
           std::fabs(a.size.width - b.size.width) >= kRectTolerance ||
           std::fabs(a.size.height - b.size.height) >= kRectTolerance;
}

bool isVerticalType(Layout::Type type)
{
    return type == Layout::Type::VERTICAL || type == Layout::Type::CENTER_VERTICAL;
}

bool isHorizontalType(Layout::Type type)
{
    return type == Layout::Type::HORIZONTAL || type == Layout::Type::CENTER_HORIZONTAL;
}

bool isHorizontalDirection(Widget::FocusDirection direction)
{
    return direction == Widget::FocusDirection::LEFT || direction == Widget::FocusDirection::RIGHT;
}

Layout* asLayout(Node* node)
{
    return dynamic_cast<Layout*>(node);
}

const Layout* asLayout(const Node* node)
{
    return dynamic_cast<const Layout*>(node);
}

// Holds one level of findFocusTarget() for as long as it is in scope, so that each return path
// gives its level back. A copy would give the same level back twice.
class FocusDepthGuard {
public:
    FocusDepthGuard() { ++focusDepth; }
    ~FocusDepthGuard() { --focusDepth; }
    FocusDepthGuard(const FocusDepthGuard&) = delete;
    FocusDepthGuard& operator=(const FocusDepthGuard&) = delete;
    bool exceeded() const { return focusDepth > kMaxFocusDepth; }
};
}

namespace {
// Lets readers of widget descriptions create layouts by name.
const ObjectFactory::TypeRecord layoutTypeRecord("Layout", [] { return static_cast<Object*>(Layout::create()); });
}

Layout* Layout::create()
{
    auto* layout = new Layout();
    if (!layout->init()) {
        delete layout;
        return nullptr;
    }
    // The caller gets an autoreleased layout and has to retain it or add it to a parent to keep
    // it.
    layout->autorelease();
    return layout;
}

Layout::Layout() = default;

Layout::~Layout()
{
    // Balances the retain() in setClippingEnabled(). The stencil is not a child, so no parent
    // releases it.
    if (clippingStencil)
        clippingStencil->release();
}

bool Layout::init()
{
    if (!Widget::init())
        return false;
    setSizeFromVisualNode(false);
    setContentSize(Size());
    setAnchorPoint(Vec2());
    // The hook captures this layout, so it must not be handed to another one. chooseChildSearch()
    // later replaces it to suit the direction of a request.
    passFocusHook = [this](FocusDirection direction, Widget* base) { return findNearestChildIndex(direction, base); };
    return true;
}

// ---- Children ----

void Layout::prepareChild(Node* child)
{
    if (!child)
        return;
    // Done before the child is added, so that the layout pass finds a parameter of the kind its
    // manager reads. Nodes that are not widgets get none.
    if (auto* widget = dynamic_cast<Widget*>(child))
        ensureChildLayoutParameter(widget);
    // The child's own global order is overwritten: children are kept at the layout's order, here
    // and in setGlobalZOrder().
    child->setGlobalZOrder(getGlobalZOrder());
}

void Layout::addChild(Node* child)
{
    if (!child) {
        logError("{}[Layout] addChild: the child is null\n");
        return;
    }
    addChildWithTag(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChildWithZOrder(Node* child, int32_t z)
{
    if (!child) {
        logError("{}[Layout] addChild: the child is null\n");
        return;
    }
    addChildWithTag(child, z, child->getTag());
}

void Layout::addChildWithTag(Node* child, int32_t z, int32_t tag)
{
    prepareChild(child);
    Widget::addChildWithTag(child, z, tag);
    layoutDirty = true;
}

void Layout::addChildWithName(Node* child, int32_t z, std::string_view name)
{
    prepareChild(child);
    Widget::addChildWithName(child, z, name);
    layoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanupChild)
{
    Widget::removeChild(child, cleanupChild);
    layoutDirty = true;
}

void Layout::removeAllChildrenWithCleanup(bool cleanupChildren)
{
    Widget::removeAllChildrenWithCleanup(cleanupChildren);
    layoutDirty = true;
}

void Layout::ensureChildLayoutParameter(Widget* child) const
{
    switch (layoutType) {
    case Type::VERTICAL:
    case Type::HORIZONTAL:
    case Type::CENTER_VERTICAL:
    case Type::CENTER_HORIZONTAL:
        // The cast also fails for a widget without a parameter. A parameter of another kind is
        // replaced, and settings made on it, such as margins, go with it.
        if (!dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter()))
            child->setLayoutParameter(LinearLayoutParameter::create());
        break;
    case Type::RELATIVE:
        if (!dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter()))
            child->setLayoutParameter(RelativeLayoutParameter::create());
        break;
    case Type::ABSOLUTE: break;
    }
}

void Layout::setGlobalZOrder(float z)
{
    Widget::setGlobalZOrder(z);
    // The stencil is not among the children, so order, camera bits, enter and exit are passed to
    // it by hand. visitWithStencilClip() queues its callbacks at the layout's order, which the
    // stencil has to share.
    if (clippingStencil)
        clippingStencil->setGlobalZOrder(z);
    for (Node* child : getChildren())
        child->setGlobalZOrder(z);
}

void Layout::setCameraVisibilityBits(uint16_t bits, bool applyToChildren)
{
    Widget::setCameraVisibilityBits(bits, applyToChildren);
    if (clippingStencil)
        clippingStencil->setCameraVisibilityBits(bits, applyToChildren);
}

void Layout::onEnter()
{
    Widget::onEnter();
    if (clippingStencil)
        clippingStencil->onEnter();
    // A new parent may place and clip the layout differently, so nothing worked out before is
    // relied on.
    clippingRectDirty = true;
    layoutDirty = true;
}

void Layout::onExit()
{
    Widget::onExit();
    if (clippingStencil)
        clippingStencil->onExit();
}

void Layout::onSizeChanged()
{
    Widget::onSizeChanged();
    // Whatever is drawn at the layout's size follows at once: stencil, image and fills. The
    // children wait for the next doLayout(), since several size changes in a row need only one
    // pass.
    updateStencilShape();
    clippingRectDirty = true;
    layoutDirty = true;
    resizeBackgroundImage();
    if (colorRender)
        colorRender->setContentSize(getContentSize());
    if (gradientRender)
        gradientRender->setContentSize(getContentSize());
}

// ---- Background ----

void Layout::setBackgroundColorType(BackgroundColorType type)
{
    if (type == colorType)
        return;
    // colorType still holds the old type here. Removing the child ends the parent's hold on it and
    // this class keeps no reference of its own, so the pointer is cleared straight away.
    if (colorRender && colorType != BackgroundColorType::GRADIENT) {
        removeProtectedChild(colorRender, true);
        colorRender = nullptr;
    }
    if (gradientRender && colorType != BackgroundColorType::SOLID) {
        removeProtectedChild(gradientRender, true);
        gradientRender = nullptr;
    }
    colorType = type;
    if (type == BackgroundColorType::SOLID) {
        // A new fill starts from the stored values, so colour and opacity set while there was no
        // fill take effect now. Order -2 puts it behind the background image at -1.
        colorRender = LayerColor::create();
        colorRender->setContentSize(getContentSize());
        colorRender->setOpacity(colorOpacity);
        colorRender->setColor(solidColor);
        addProtectedChildWithTag(colorRender, -2, -1);
    } else if (type == BackgroundColorType::GRADIENT) {
        gradientRender = LayerGradient::create();
        gradientRender->setContentSize(getContentSize());
        gradientRender->setOpacity(colorOpacity);
        gradientRender->setStartColor(gradientStartColor);
        gradientRender->setEndColor(gradientEndColor);
        gradientRender->setVector(gradientVector);
        addProtectedChildWithTag(gradientRender, -2, -1);
    }
}

void Layout::setBackgroundColor(const Color3B& color)
{
    solidColor = color;
    if (colorRender)
        colorRender->setColor(color);
}

void Layout::setBackgroundColor(const Color3B& start, const Color3B& end)
{
    gradientStartColor = start;
    gradientEndColor = end;
    if (gradientRender) {
        gradientRender->setStartColor(start);
        gradientRender->setEndColor(end);
    }
}

void Layout::setBackgroundColorOpacity(uint8_t opacity)
{
    colorOpacity = opacity;
    if (colorType == BackgroundColorType::SOLID && colorRender)
        colorRender->setOpacity(opacity);
    else if (colorType == BackgroundColorType::GRADIENT && gradientRender)
        gradientRender->setOpacity(opacity);
}

void Layout::setBackgroundColorVector(const Vec2& vector)
{
    gradientVector = vector;
    if (gradientRender)
        gradientRender->setVector(vector);
}

void Layout::createBackgroundImage()
{
    backgroundImage = Scale9Sprite::create();
    backgroundImage->setRenderingType(backgroundScale9Enabled ? Scale9Sprite::RenderingType::SLICE
                                                              : Scale9Sprite::RenderingType::SIMPLE);
    addProtectedChildWithTag(backgroundImage, -1, -1);
    const Size& size = getContentSize();
    backgroundImage->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
}

void Layout::setBackgroundImage(std::string_view name, TextureResType source)
{
    // An empty name leaves the present image as it is; it does not remove one.
    if (name.empty())
        return;
    if (!backgroundImage)
        createBackgroundImage();
    backgroundImageFileName = name;
    backgroundImageSource = source;
    loadBackgroundImage();
}

void Layout::loadBackgroundImage()
{
    if (backgroundImageSource == TextureResType::LOCAL_FILE)
        backgroundImage->initWithFile(backgroundImageFileName);
    else if (backgroundImageSource == TextureResType::SPRITE_FRAME)
        backgroundImage->initWithSpriteFrameName(backgroundImageFileName);
    // The natural size has to be noted before resizeBackgroundImage() changes the sprite, since an
    // image that is not sliced is set to that size.
    backgroundImageTextureSize = backgroundImage->getContentSize();
    resizeBackgroundImage();
    backgroundImage->setColor(backgroundImageColor);
    backgroundImage->setOpacity(backgroundImageOpacity);
}

void Layout::resizeBackgroundImage()
{
    if (!backgroundImage)
        return;
    const Size& size = getContentSize();
    backgroundImage->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
    // In a 200 x 100 layout a 64 x 64 image is centred at (100, 50). It covers 200 x 100 when
    // sliced and stays 64 x 64 when not.
    backgroundImage->setPreferredSize(backgroundScale9Enabled ? size : backgroundImageTextureSize);
}

void Layout::setBackgroundImageScale9Enabled(bool enabled)
{
    if (enabled == backgroundScale9Enabled)
        return;
    backgroundScale9Enabled = enabled;
    // Switching the mode makes the sprite even when no image has been named yet;
    // setBackgroundImage() then loads into it.
    if (!backgroundImage) {
        createBackgroundImage();
        if (!backgroundImageFileName.empty())
            loadBackgroundImage();
    }
    backgroundImage->setRenderingType(enabled ? Scale9Sprite::RenderingType::SLICE
                                              : Scale9Sprite::RenderingType::SIMPLE);
    resizeBackgroundImage();
    // Insets set while slicing was off were only stored, so they are handed over now.
    if (enabled)
        backgroundImage->setCapInsets(backgroundCapInsets);
}

void Layout::setBackgroundImageCapInsets(const Rect& capInsets)
{
    backgroundCapInsets = capInsets;
    if (backgroundScale9Enabled && backgroundImage)
        backgroundImage->setCapInsets(capInsets);
}

// ---- Layout pass ----

void Layout::setLayoutType(Type type)
{
    layoutType = type;
    // The children may carry parameters for the old type; the new type's manager needs its own
    // kind.
    for (Node* child : getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child))
            ensureChildLayoutParameter(widget);
    }
    layoutDirty = true;
}

LayoutManager* Layout::createLayoutManager()
{
    switch (layoutType) {
    case Type::VERTICAL: return LinearVerticalLayoutManager::create();
    case Type::HORIZONTAL: return LinearHorizontalLayoutManager::create();
    case Type::RELATIVE: return RelativeLayoutManager::create();
    case Type::CENTER_VERTICAL: return LinearCenterVerticalLayoutManager::create();
    case Type::CENTER_HORIZONTAL: return LinearCenterHorizontalLayoutManager::create();
    case Type::ABSOLUTE: break;
    }
    // Absolute layouts have no manager, so doLayout() leaves their children where they were put.
    return nullptr;
}

void Layout::doLayout()
{
    if (!layoutDirty)
        return;
    // Sorted first, because linear managers place children one after another and the order decides
    // who comes first.
    sortAllChildren();
    if (LayoutManager* manager = createLayoutManager())
        manager->layoutChildren(this);
    // Cleared last, so that a flag raised while the manager moves and resizes things is dropped
    // with this pass instead of starting another one on the next visit.
    layoutDirty = false;
}

void Layout::forceDoLayout()
{
    requestDoLayout();
    doLayout();
}

// ---- Clipping ----

void Layout::setClippingEnabled(bool enabled)
{
    if (enabled == clippingEnabled)
        return;
    // Set before updateStencilShape() is called below, which does nothing while clipping is off.
    clippingEnabled = enabled;
    // Scissor clipping needs no object of its own; the flag is enough.
    if (clippingType != ClippingType::STENCIL)
        return;
    if (enabled) {
        clippingStencil = DrawNode::create();
        clippingStencil->setGlobalZOrder(getGlobalZOrder());
        // A stencil made while the layout is running has missed the onEnter() that would have been
        // passed on to it.
        if (isRunning())
            clippingStencil->onEnter();
        // create() returns an autoreleased node, and without a parent it is this retain that keeps
        // it alive.
        clippingStencil->retain();
        updateStencilShape();
        return;
    }
    if (!clippingStencil)
        return;
    if (isRunning())
        clippingStencil->onExit();
    clippingStencil->release();
    clippingStencil = nullptr;
}

void Layout::setClippingType(ClippingType type)
{
    if (type == clippingType)
        return;
    const bool enabled = clippingEnabled;
    // Switched off under the old type, so that a stencil is let go, then on under the new one, so
    // that a stencil is made when needed. Changing the type alone could leave
    // visitWithStencilClip() with a null stencil.
    setClippingEnabled(false);
    clippingType = type;
    setClippingEnabled(enabled);
}

void Layout::updateStencilShape()
{
    if (!clippingEnabled || clippingType != ClippingType::STENCIL || !clippingStencil)
        return;
    // The old shape goes first; drawing adds to what the node holds, so a layout made smaller
    // would otherwise still clip to its former area.
    clippingStencil->clear();
    const Size& size = getContentSize();
    clippingStencil->drawSolidRect(Vec2(), Vec2(size.width, size.height), Color4F(0.0f, 1.0f, 0.0f, 1.0f));
}

const Rect& Layout::getClippingRect()
{
    // Recomputed on every request: an ancestor's move changes it without telling this layout.
    const Vec2 p0 = convertToWorldSpace(Vec2());
    const Size& size = getContentSize();
    const Vec2 p1 = convertToWorldSpace(Vec2(size.width, size.height));
    // A negative scale can put the far corner left of or below the near one, so the minimum gives
    // the origin and the absolute difference the size.
    Rect rect(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y));
    clippingParent = nullptr;
    // The nearest clipping layout is enough, since its own rectangle is already cut by the
    // clipping layouts above it. The parent is looked up again each time because the layout may
    // have been moved to another one.
    for (Node* node = getParent(); node; node = node->getParent()) {
        Layout* layout = asLayout(node);
        if (layout && layout->isClippingEnabled()) {
            clippingParent = layout;
            break;
        }
    }
    if (clippingParent) {
        const Rect outer = clippingParent->getClippingRect();
        // A rectangle at (50, 50) sized 100 x 100 inside one at (0, 0) sized 120 x 200 becomes
        // (50, 50) sized 70 x 100. Where the two do not meet, the width or height is 0 and never
        // negative.
        const float x = std::max(rect.origin.x, outer.origin.x);
        const float y = std::max(rect.origin.y, outer.origin.y);
        const float width = std::max(0.0f, std::min(rect.getMaxX(), outer.getMaxX()) - x);
        const float height = std::max(0.0f, std::min(rect.getMaxY(), outer.getMaxY()) - y);
        rect = Rect(x, y, width, height);
    }
    clippingRect = rect;
    clippingRectDirty = false;
    return clippingRect;
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A hidden layout skips the layout pass too; layoutDirty stays set until it is visited while
    // visible.
    if (!isVisible())
        return;
    if ((parentFlags & FLAGS_TRANSFORM_DIRTY) || isTransformUpdated())
        clippingRectDirty = true;
    // Both come before the drawing, so that children are drawn where this pass puts them and not
    // one frame late.
    layoutVisualNodes();
    doLayout();
    if (!clippingEnabled) {
        ProtectedNode::visit(renderer, parentTransform, parentFlags);
        return;
    }
    if (clippingType == ClippingType::STENCIL)
        visitWithStencilClip(renderer, parentTransform, parentFlags);
    else
        visitWithScissorClip(renderer, parentTransform, parentFlags);
}

// Queues, in this order, the stencil shape, a callback that follows it, the content, and a
// callback that ends the clipping. They go into one group, so that commands from outside it do not
// come between them and get clipped as well.
void Layout::visitWithStencilClip(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    Director* director = getDirector();
    // The matrix pushed here and the group pushed below are both popped at the end; a return in
    // between would leave the two stacks unbalanced.
    director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    director->loadMatrix(Director::MatrixStackType::MODELVIEW, getModelViewTransform());
    const float order = getGlobalZOrder();
    GroupCommand* group = renderer->nextGroupCommand();
    group->init(order);
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());

    // Made on the first clipped visit and kept by the layout, because the callbacks hold a bare
    // pointer to it that is used after this method has returned.
    if (!stencilStateManager)
        stencilStateManager = std::make_unique<StencilStateManager>();
    StencilStateManager* stencil = stencilStateManager.get();
    stencil->onBeforeVisit(order);
    clippingStencil->visit(renderer, getModelViewTransform(), flags);
    CallbackCommand* afterStencil = renderer->nextCallbackCommand();
    afterStencil->setGlobalOrder(order);
    afterStencil->func = [stencil] { stencil->onAfterDrawStencil(); };
    renderer->addCommand(afterStencil);

    visitInDrawingOrder(renderer, flags, true);

    CallbackCommand* afterVisit = renderer->nextCallbackCommand();
    afterVisit->setGlobalOrder(order);
    afterVisit->func = [stencil] { stencil->onAfterVisit(); };
    renderer->addCommand(afterVisit);
    renderer->popGroup();
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

// Puts the ordinary visit between two callbacks in a group of its own. The rectangle is not worked
// out here but in beginScissorClip(), when the renderer reaches the first callback. Both callbacks
// hold a bare this.
void Layout::visitWithScissorClip(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (parentFlags & FLAGS_DIRTY_MASK)
        clippingRectDirty = true;
    const float order = getGlobalZOrder();
    GroupCommand* group = renderer->nextGroupCommand();
    group->init(order);
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());
    CallbackCommand* begin = renderer->nextCallbackCommand();
    begin->setGlobalOrder(order);
    begin->func = [this] { beginScissorClip(); };
    renderer->addCommand(begin);
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
    CallbackCommand* end = renderer->nextCallbackCommand();
    end->setGlobalOrder(order);
    end->func = [this] { endScissorClip(); };
    renderer->addCommand(end);
    renderer->popGroup();
}

void Layout::beginScissorClip()
{
    Director* director = getDirector();
    RenderView* view = director->getRenderView();
    if (!view)
        return;
    // Kept in members for endScissorClip(). A layout inside another clipping one finds the scissor
    // test on and has to put the outer rectangle back; each layout saves its own copy, so nested
    // ones unwind in reverse order.
    scissorWasEnabled = view->isScissorEnabled();
    if (!scissorWasEnabled)
        director->getRenderer()->setScissorTest(true);
    const Rect& clip = getClippingRect();
    previousScissorRect = view->getScissorRect();
    if (rectsDiffer(clip, previousScissorRect))
        view->setScissorInPoints(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
}

void Layout::endScissorClip()
{
    Director* director = getDirector();
    RenderView* view = director->getRenderView();
    if (!view)
        return;
    // The test was off before this layout, so switching it off restores the state; there is no
    // outer rectangle to bring back.
    if (!scissorWasEnabled) {
        director->getRenderer()->setScissorTest(false);
        return;
    }
    if (rectsDiffer(clippingRect, previousScissorRect))
        view->setScissorInPoints(previousScissorRect.origin.x, previousScissorRect.origin.y,
                                 previousScissorRect.size.width, previousScissorRect.size.height);
}

// ---- Cloning ----

void Layout::copySubclassProperties(Widget* model)
{
    auto* layout = asLayout(model);
    if (!layout)
        return;
    // Goes through the setters, so that the clone builds its own image, fill and stencil instead
    // of sharing the model's nodes. Slicing is set before the image, so the image is sized for the
    // right mode as soon as it loads.
    setBackgroundImageScale9Enabled(layout->backgroundScale9Enabled);
    setBackgroundImage(layout->backgroundImageFileName, layout->backgroundImageSource);
    setBackgroundImageCapInsets(layout->backgroundCapInsets);
    setBackgroundColorType(layout->colorType);
    setBackgroundColor(layout->solidColor);
    setBackgroundColor(layout->gradientStartColor, layout->gradientEndColor);
    setBackgroundColorOpacity(layout->colorOpacity);
    setBackgroundColorVector(layout->gradientVector);
    setLayoutType(layout->layoutType);
    // Enabling before the type is known does no harm, because setClippingType() switches clipping
    // off and on again around a change.
    setClippingEnabled(layout->clippingEnabled);
    setClippingType(layout->clippingType);
    childTouchInterception = layout->childTouchInterception;
    loopFocus = layout->loopFocus;
    passFocusToChild = layout->passFocusToChild;
}

// ---- Focus ----

Widget* Layout::findFocusTarget(FocusDirection direction, Widget* current)
{
    FocusDepthGuard guard;
    if (guard.exceeded()) {
        logWarn("{}[Layout] findFocusTarget: the focus request went round the layouts without an end\n");
        return current;
    }
    if (focusPassing || isFocused()) {
        // The flag stands for one request only; left set, the next request would be treated as
        // handed over as well.
        focusPassing = false;
        Layout* parentLayout = asLayout(getParent());
        if (!passFocusToChild) {
            if (!parentLayout)
                return this;
            parentLayout->focusPassing = true;
            return parentLayout->findFocusTarget(direction, this);
        }
        Widget* result = passFocusInto(direction, current);
        // A layout as the result means that no plain widget inside took the focus, so the parent
        // layout gets to try.
        if (asLayout(result) && parentLayout) {
            parentLayout->focusPassing = true;
            return parentLayout->findFocusTarget(direction, this);
        }
        return result;
    }
    if (!current || (!current->isFocused() && !asLayout(current)))
        return current;
    const bool vertical = isVerticalType(layoutType);
    const bool horizontal = isHorizontalType(layoutType);
    if (!vertical && !horizontal)
        return current;
    // True when axis and direction agree: a vertical layout with DOWN compares true with false, a
    // horizontal one with LEFT false with true. A vertical layout with LEFT compares true with
    // true and goes on to the crossing case.
    if (vertical != isHorizontalDirection(direction)) {
        const bool backwards = direction == FocusDirection::UP || direction == FocusDirection::LEFT;
        return backwards ? focusPreviousChild(direction, current) : focusNextChild(direction, current);
    }
    return mayLeaveAcross(direction, current) ? Widget::findFocusTarget(direction, this) : current;
}

// Leaving is worth trying where a layout further out has a sibling in that direction, or where a
// looping ancestor can wrap round to one.
bool Layout::mayLeaveAcross(FocusDirection direction, Widget* current)
{
    return !isAtContainerEnd(this, direction) || hasLoopingAncestor(current, direction);
}

Widget* Layout::passFocusInto(FocusDirection direction, Widget* current)
{
    if (!hasFocusableChild())
        return this;
    // The search is chosen anew from where the focus stands now, and the hook then gives a child
    // index. The check above matters because the searches answer 0 both for the first child and
    // for none.
    chooseChildSearch(direction, getFocusedWidget());
    const int32_t index = passFocusHook ? passFocusHook(direction, getFocusedWidget()) : 0;
    Widget* target = getChildWidgetFrom(index);
    if (!target)
        return this;
    if (Layout* layout = asLayout(target)) {
        layout->focusPassing = true;
        return layout->findFocusTarget(direction, layout);
    }
    // Only a plain widget is reported here; a nested layout, handled above, deals with the
    // notification further down.
    notifyFocusChange(current, target);
    return target;
}

// Sets moved to false when the target cannot take the focus; the callers then go on searching from
// that target. A nested layout counts as moved whatever it returns.
Widget* Layout::focusMoveTo(Widget* target, FocusDirection direction, Widget* current, bool& moved)
{
    moved = target->isFocusEnabled();
    if (!moved)
        return target;
    if (Layout* layout = asLayout(target)) {
        layout->focusPassing = true;
        return layout->findFocusTarget(direction, layout);
    }
    notifyFocusChange(current, target);
    return target;
}

// The search may have stepped onto a focus-disabled child and made it current, so for a plain
// widget the answer is the one that really has the focus.
Widget* Layout::focusStop(Widget* current) const
{
    return asLayout(current) ? current : getFocusedWidget();
}

// With children A, B and C, B disabled and A focused, the first round finds B and makes it
// current, and the second finds C and notifies the change. Past the last child a looping layout
// goes on at index 0; one that does not loop asks the base class, but only when there is somewhere
// to go outside.
Widget* Layout::focusNextChild(FocusDirection direction, Widget* current)
{
    // Each round skips one focus-disabled child; more rounds than children means a cycle.
    for (uint64_t round = 0; round <= 2 * getChildrenCount() + 1; ++round) {
        // A widget that is no child gives -1, so the search then begins with the first child.
        const int32_t index = indexOfChild(current);
        Widget* next = nullptr;
        if (index + 1 < int32_t(getChildrenCount())) {
            next = getChildWidgetFrom(index + 1);
            if (!next)
                return current;
        } else if (!loopFocus) {
            if (!isAtContainerEnd(this, direction) || hasLoopingAncestor(this, direction))
                return Widget::findFocusTarget(direction, this);
            return focusStop(current);
        } else {
            // Without this check, wrapping round would step through disabled children until the
            // rounds run out.
            if (!hasFocusableChild())
                return focusStop(current);
            next = getChildWidgetFrom(0);
        }
        bool moved = false;
        Widget* result = focusMoveTo(next, direction, current, moved);
        if (moved)
            return result;
        current = next;
    }
    return focusStop(current);
}

// The counterpart of focusNextChild(): here index 0 is the end, and a looping layout wraps round
// to the last child. A widget that is no child gives -1 and is treated like the first one.
Widget* Layout::focusPreviousChild(FocusDirection direction, Widget* current)
{
    for (uint64_t round = 0; round <= 2 * getChildrenCount() + 1; ++round) {
        const int32_t index = indexOfChild(current);
        Widget* previous = nullptr;
        if (index > 0) {
            previous = getChildWidgetFrom(index - 1);
            if (!previous)
                return current;
        } else if (!loopFocus) {
            if (!isAtContainerEnd(this, direction) || hasLoopingAncestor(this, direction))
                return Widget::findFocusTarget(direction, this);
            return focusStop(current);
        } else {
            if (!hasFocusableChild())
                return focusStop(current);
            previous = getChildWidgetFrom(int32_t(getChildrenCount()) - 1);
        }
        bool moved = false;
        Widget* result = focusMoveTo(previous, direction, current, moved);
        if (moved)
            return result;
        current = previous;
    }
    return focusStop(current);
}

bool Layout::hasFocusableChild() const
{
    for (Node* child : getChildren()) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled())
            return true;
    }
    return false;
}

int32_t Layout::indexOfChild(const Widget* child) const
{
    const RetainedVector<Node>& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i] == child)
            return int32_t(i);
    }
    return -1;
}

// Looks for a widget from the index to the end, then from just before the index back to the start.
// With a widget at 0 and plain nodes at 1 and 2, index 1 gives the widget at 0. A negative index
// starts at 0, one past the end starts backwards from the last child, and null means that there is
// no widget among the children.
Widget* Layout::getChildWidgetFrom(int32_t index) const
{
    const RetainedVector<Node>& children = getChildren();
    const auto count = int32_t(children.size());
    for (int32_t i = std::max(index, 0); i < count; ++i) {
        if (auto* widget = dynamic_cast<Widget*>(children[size_t(i)]))
            return widget;
    }
    for (int32_t i = std::min(index, count) - 1; i >= 0; --i) {
        if (auto* widget = dynamic_cast<Widget*>(children[size_t(i)]))
            return widget;
    }
    return nullptr;
}

// 0 also stands for no focusable child; a caller that has to tell the two apart asks
// hasFocusableChild().
int32_t Layout::findFirstFocusableIndex() const
{
    const RetainedVector<Node>& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(children[i]);
        if (widget && widget->isFocusEnabled())
            return int32_t(i);
    }
    return 0;
}

// Decides whether a request coming from base enters this layout at the nearest or the farthest
// child, taking the first plain widget inside as the layout's position. Going LEFT from x 300 with
// that widget at x 100, the layout lies ahead and the nearest child is right. From x 50 the
// request has wrapped round, so the farthest child is. Without a base or a plain widget the
// previous hook stays.
void Layout::chooseChildSearch(FocusDirection direction, Widget* base)
{
    if (!base)
        return;
    const Widget* reference = findFirstNonLayoutWidget();
    if (!reference)
        return;
    const Vec2 b = getWorldCenterOf(base);
    const Vec2 f = getWorldCenterOf(reference);
    bool nearest = false;
    switch (direction) {
    // World y grows upwards, so DOWN compares like LEFT. At equal x, RIGHT takes the nearest child
    // and LEFT the farthest.
    case FocusDirection::LEFT: nearest = b.x > f.x; break;
    case FocusDirection::RIGHT: nearest = b.x <= f.x; break;
    case FocusDirection::DOWN: nearest = b.y > f.y; break;
    case FocusDirection::UP: nearest = b.y < f.y; break;
    default: return;
    }
    if (nearest)
        passFocusHook = [this](FocusDirection d, Widget* w) { return findNearestChildIndex(d, w); };
    else
        passFocusHook = [this](FocusDirection d, Widget* w) { return findFarthestChildIndex(d, w); };
}

int32_t Layout::findNearestChildIndex(FocusDirection direction, Widget* base)
{
    return findExtremeChildIndex(direction, base, true);
}

int32_t Layout::findFarthestChildIndex(FocusDirection direction, Widget* base)
{
    return findExtremeChildIndex(direction, base, false);
}

// Compares focusable children by their distance from the centre of base and gives the index of the
// best one, or 0 when there is none. A nested layout is measured by the nearest or farthest widget
// inside it, not by its own centre.
int32_t Layout::findExtremeChildIndex(FocusDirection direction, Widget* base, bool nearest)
{
    if (!base || base == this)
        return findFirstFocusableIndex();
    if (int32_t(direction) > int32_t(FocusDirection::DOWN))
        return 0;
    const Vec2 center = getWorldCenterOf(base);
    const RetainedVector<Node>& children = getChildren();
    float best = nearest ? FLT_MAX : -FLT_MAX;
    int32_t found = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(children[i]);
        if (!widget || !widget->isFocusEnabled())
            continue;
        const Layout* layout = asLayout(widget);
        const float distance =
            layout ? layout->extremeDistanceTo(base, nearest) : (getWorldCenterOf(widget) - center).length();
        // The comparison is strict, so the earlier child wins a tie. A nested layout with nothing
        // focusable reports the starting value of best and can therefore not be chosen.
        if (nearest ? distance < best : distance > best) {
            best = distance;
            found = int32_t(i);
        }
    }
    return found;
}

// Goes through nested layouts to the focusable widgets inside them. Without one it returns FLT_MAX
// for the nearest and -FLT_MAX for the farthest, which lose each comparison in the caller.
float Layout::extremeDistanceTo(Widget* base, bool nearest) const
{
    const Vec2 center = getWorldCenterOf(base);
    float best = nearest ? FLT_MAX : -FLT_MAX;
    for (Node* child : getChildren()) {
        float distance = 0.0f;
        if (const Layout* layout = asLayout(child)) {
            distance = layout->extremeDistanceTo(base, nearest);
        } else if (auto* widget = dynamic_cast<Widget*>(child); widget && widget->isFocusEnabled()) {
            distance = (getWorldCenterOf(widget) - center).length();
        } else {
            continue;
        }
        // Whole units only: 12.3 and 12.9 both count as 12. The FLT_MAX of an empty nested layout
        // has no fraction and passes through unchanged.
        distance = std::trunc(distance);
        best = nearest ? std::min(best, distance) : std::max(best, distance);
    }
    return best;
}

Vec2 Layout::getWorldCenterOf(const Widget* widget)
{
    const Layout* layout = asLayout(widget);
    // A layout's content size starts at zero and need not cover its children, so the extent of the
    // children stands in for it.
    const Size size = layout ? layout->getAccumulatedSize() : widget->getContentSize();
    return widget->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
}

// Adds up the children's sizes, then averages the side that lies across the layout's axis. Three
// widgets of 100 x 40 without margins in a horizontal layout add up to 300 x 120, and 120 - 120 /
// 3 * 2 = 40 leaves 300 x 40. Types without an axis keep both sums.
Size Layout::getAccumulatedSize() const
{
    Size total;
    int32_t widgets = 0;
    for (Node* child : getChildren()) {
        if (const Layout* layout = asLayout(child)) {
            const Size inner = layout->getAccumulatedSize();
            total.width += inner.width;
            total.height += inner.height;
            continue;
        }
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget)
            continue;
        ++widgets;
        const LayoutParameter* parameter = widget->getLayoutParameter();
        const Margin margin = parameter ? parameter->getMargin() : Margin();
        // Half of both margins together: left 10 and right 20 add 15.
        total.width += widget->getContentSize().width + (margin.left + margin.right) * 0.5f;
        total.height += widget->getContentSize().height + (margin.top + margin.bottom) * 0.5f;
    }
    // Without a widget there is nothing to average over.
    if (widgets == 0)
        return total;
    const auto n = float(widgets);
    if (isHorizontalType(layoutType))
        total.height = total.height - total.height / n * (n - 1.0f);
    else if (isVerticalType(layoutType))
        total.width = total.width - total.width / n * (n - 1.0f);
    return total;
}

// Searches depth first in child order, so a widget inside an earlier nested layout comes before a
// later direct child. Focus-disabled widgets count too, as the result serves only as a position.
Widget* Layout::findFirstNonLayoutWidget() const
{
    for (Node* child : getChildren()) {
        if (const Layout* layout = asLayout(child)) {
            if (Widget* found = layout->findFirstNonLayoutWidget())
                return found;
            continue;
        }
        if (auto* widget = dynamic_cast<Widget*>(child))
            return widget;
    }
    return nullptr;
}

// Climbs from the widget through its parent layouts and returns false at the first one where a
// sibling lies in the given direction. For a button alone in a vertical layout that is the first
// of two children in a horizontal one, RIGHT passes the vertical layout and stops at the
// horizontal one, where index 0 is not the last, 1.
bool Layout::isAtContainerEnd(const Widget* widget, FocusDirection direction)
{
    for (const Widget* node = widget; node;) {
        const Layout* parent = asLayout(node->getParent());
        if (!parent)
            return true;
        const int32_t index = parent->indexOfChild(node);
        const auto last = int32_t(parent->getChildrenCount()) - 1;
        const Type type = parent->getLayoutType();
        if (type == Type::HORIZONTAL) {
            if (direction == FocusDirection::LEFT && index != 0)
                return false;
            if (direction == FocusDirection::RIGHT && index != last)
                return false;
        } else if (isVerticalType(type)) {
            if (direction == FocusDirection::UP && index != 0)
                return false;
            if (direction == FocusDirection::DOWN && index != last)
                return false;
        } else {
            // Where children are placed freely, their order does not tell what lies in a
            // direction, so the end is not taken as reached.
            return false;
        }
        node = parent;
    }
    return true;
}

// The widget's own loop setting does not count; the search starts at its parent. Ancestors that do
// not loop, or loop along the other axis, are passed over, while a looping one without an axis
// ends the search with false.
bool Layout::hasLoopingAncestor(const Widget* widget, FocusDirection direction)
{
    for (const Layout* parent = asLayout(widget->getParent()); parent; parent = asLayout(parent->getParent())) {
        if (!parent->isLoopFocus())
            continue;
        const Type type = parent->getLayoutType();
        if (isHorizontalType(type)) {
            if (isHorizontalDirection(direction))
                return true;
        } else if (isVerticalType(type)) {
            if (!isHorizontalDirection(direction))
                return true;
        } else {
            return false;
        }
    }
    return false;
}

}
