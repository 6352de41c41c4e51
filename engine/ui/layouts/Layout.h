/*
 * Declares a container whose settings sit in private fields and feed three separate jobs: placing
 * children, drawing with an optional clip, and handing on focus. Placement is deferred:
 * requestDoLayout only raises layoutDirty, and doLayout is the separate entry point, with
 * getLayoutContentSize and getLayoutChildren exposing the container through the layout protocol.
 * Drawing enters through visit, and the stencil and scissor paths each have their own helpers and
 * saved state. Focus enters through findFocusTarget, whose helpers work with child indices, so the
 * order of the child list matters.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "base/math/Rect.h"
#include "ui/layouts/LayoutProtocol.h"
#include "ui/Widget.h"

namespace ax {
// Forward declarations are enough here because the class only holds pointers to these types.
class DrawNode;
class LayerColor;
class LayerGradient;
class StencilStateManager;
}

namespace ax::ui {

class Scale9Sprite;

// The container widget: a layout manager chosen by the layout type places its ordinary children,
// it can clip them to its rectangle (stencil or scissor), and it moves focus between its child
// widgets by direction.
class Layout : public Widget, public LayoutProtocol {
public:
    // The numbers are written out, so reordering the entries does not change what a stored or cast
    // integer means.
    enum class Type : int32_t {
        ABSOLUTE = 0,
        VERTICAL = 1,
        HORIZONTAL = 2,
        RELATIVE = 3,
        CENTER_VERTICAL = 4,
        CENTER_HORIZONTAL = 5,
    };
    enum class ClippingType : int32_t { STENCIL = 0, SCISSOR = 1 };
    enum class BackgroundColorType : int32_t { NONE = 0, SOLID = 1, GRADIENT = 2 };

    // Answers the index of the child that focus moves to.
    using PassFocusHook = std::function<int32_t(FocusDirection, Widget*)>;

    static Layout* create();

    // Defined out of line because stencilStateManager is a unique_ptr to a type that is incomplete
    // here; an inline destructor would need the full type to delete it.
    ~Layout() override;

    std::string getDescription() const override { return "Layout"; }
    bool init() override;

    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return clippingEnabled; }
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return clippingType; }
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return layoutType; }
    virtual void forceDoLayout();
    // Places nothing itself. Several requests before the next layout collapse into one raised
    // flag.
    virtual void requestDoLayout() { layoutDirty = true; }
    // World-space rectangle, cut by every clipping ancestor.
    const Rect& getClippingRect();

    // The background: a solid or gradient colour layer under an optional image, both behind
    // every child.
    void setBackgroundColorType(BackgroundColorType type);
    BackgroundColorType getBackgroundColorType() const { return colorType; }
    void setBackgroundColor(const Color3B& color);
    // Answers only the solid colour; the gradient's two colours are separate fields with their own
    // getters.
    const Color3B& getBackgroundColor() const { return solidColor; }
    void setBackgroundColor(const Color3B& start, const Color3B& end);
    const Color3B& getBackgroundStartColor() const { return gradientStartColor; }
    const Color3B& getBackgroundEndColor() const { return gradientEndColor; }
    // The range is 0 to 255. A larger integer wraps on conversion: 256 arrives as 0, fully
    // transparent, so clamp before calling.
    void setBackgroundColorOpacity(uint8_t opacity);
    uint8_t getBackgroundColorOpacity() const { return colorOpacity; }
    void setBackgroundColorVector(const Vec2& vector);
    const Vec2& getBackgroundColorVector() const { return gradientVector; }
    void setBackgroundImage(std::string_view name, TextureResType source = TextureResType::LOCAL_FILE);
    void setBackgroundImageScale9Enabled(bool enabled);
    bool isBackgroundImageScale9Enabled() const { return backgroundScale9Enabled; }
    void setBackgroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackgroundImageCapInsets() const { return backgroundCapInsets; }
    const Size& getBackgroundImageTextureSize() const { return backgroundImageTextureSize; }
    // This pointer and the two layer pointers below start as null, so check them before use.
    Scale9Sprite* getBackgroundImage() const { return backgroundImage; }
    LayerColor* getColorLayer() const { return colorRender; }
    LayerGradient* getGradientLayer() const { return gradientRender; }

    void setLoopFocus(bool value) { loopFocus = value; }
    bool isLoopFocus() const { return loopFocus; }
    void setPassFocusToChild(bool value) { passFocusToChild = value; }
    bool isPassFocusToChild() const { return passFocusToChild; }
    void setFocusPassing(bool value) { focusPassing = value; }
    void setChildTouchInterception(bool value) { childTouchInterception = value; }
    bool isChildTouchInterception() const { return childTouchInterception; }
    // Replaces the previous hook. Passing nullptr leaves it empty, and calling an empty
    // std::function throws, so it has to be tested before each call.
    void setPassFocusHook(PassFocusHook hook) { passFocusHook = std::move(hook); }

    Widget* findFocusTarget(FocusDirection direction, Widget* current) override;

    // Layout protocol
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override { return getContentSize(); }
    // Hands out a reference, not a copy, so adding or removing children while iterating over it
    // changes the list under the loop.
    const RetainedVector<Node>& getLayoutChildren() const override { return getChildren(); }
    void doLayout() override;

    void addChildWithName(Node* child, int32_t z, std::string_view name) override;
    void addChildWithTag(Node* child, int32_t z, int32_t tag) override;
    void addChildWithZOrder(Node* child, int32_t z) override;
    void addChild(Node* child) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setGlobalZOrder(float z) override;
    void setCameraVisibilityBits(uint16_t bits, bool applyToChildren) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    int32_t findNearestChildIndex(FocusDirection direction, Widget* base);
    int32_t findFarthestChildIndex(FocusDirection direction, Widget* base);

protected:
    Layout();

    void onSizeChanged() override;
    // A subclass that does not override this is cloned as a plain Layout, without its own type or
    // fields.
    Widget* newInstanceForClone() override { return Layout::create(); }
    void copySubclassProperties(Widget* model) override;
    void ensureChildLayoutParameter(Widget* child) const;
    // layoutDirty is private, so a subclass with its own doLayout reads and clears it through this
    // pair. Without clearing, the flag stays raised.
    bool isLayoutDirty() const { return layoutDirty; }
    void clearLayoutDirty() { layoutDirty = false; }

private:
    void prepareChild(Node* child);
    void createBackgroundImage();
    void loadBackgroundImage();
    void resizeBackgroundImage();
    void updateStencilShape();
    void visitWithStencilClip(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void visitWithScissorClip(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void beginScissorClip();
    void endScissorClip();

    bool hasFocusableChild() const;
    void chooseChildSearch(FocusDirection direction, Widget* base);
    // Children are stored as Node, so an index can name a child that is not a widget.
    Widget* getChildWidgetFrom(int32_t index) const;
    int32_t indexOfChild(const Widget* child) const;
    int32_t findFirstFocusableIndex() const;
    Widget* passFocusInto(FocusDirection direction, Widget* current);
    Widget* focusNextChild(FocusDirection direction, Widget* current);
    Widget* focusPreviousChild(FocusDirection direction, Widget* current);
    // The result comes back in two parts: the returned widget, and moved, which is written through
    // the reference.
    Widget* focusMoveTo(Widget* target, FocusDirection direction, Widget* current, bool& moved);
    Widget* focusStop(Widget* current) const;
    bool mayLeaveAcross(FocusDirection direction, Widget* current);
    // The nearest (or farthest) whole-point distance from the base's centre to a focusable widget inside.
    float extremeDistanceTo(Widget* base, bool nearest) const;
    int32_t findExtremeChildIndex(FocusDirection direction, Widget* base, bool nearest);
    Size getAccumulatedSize() const;
    Widget* findFirstNonLayoutWidget() const;
    static Vec2 getWorldCenterOf(const Widget* widget);
    // Static, as is the next one: the answer depends on the widget passed in, not on the layout
    // making the call.
    static bool isAtContainerEnd(const Widget* widget, FocusDirection direction);
    static bool hasLoopingAncestor(const Widget* widget, FocusDirection direction);

    PassFocusHook passFocusHook;
    bool backgroundScale9Enabled = false;
    Scale9Sprite* backgroundImage = nullptr;
    // The name and its source are stored apart from the sprite, so they remain known while
    // backgroundImage is null. The string owns its characters, whereas the setter's string_view
    // does not.
    std::string backgroundImageFileName;
    Rect backgroundCapInsets;
    BackgroundColorType colorType = BackgroundColorType::NONE;
    TextureResType backgroundImageSource = TextureResType::LOCAL_FILE;
    Size backgroundImageTextureSize;
    Color3B backgroundImageColor = Color3B::WHITE;
    uint8_t backgroundImageOpacity = 255;
    LayerColor* colorRender = nullptr;
    LayerGradient* gradientRender = nullptr;
    Color3B solidColor = Color3B::WHITE;
    Color3B gradientStartColor = Color3B::WHITE;
    Color3B gradientEndColor = Color3B::WHITE;
    // Unit length along negative y, which is downwards in the engine's y-up coordinates.
    Vec2 gradientVector{0.0f, -1.0f};
    uint8_t colorOpacity = 255;
    bool clippingEnabled = false;
    Type layoutType = Type::ABSOLUTE;
    ClippingType clippingType = ClippingType::STENCIL;
    DrawNode* clippingStencil = nullptr;
    // Together with previousScissorRect this holds the scissor state from before the clip, because
    // nested clips share one scissor setting.
    bool scissorWasEnabled = false;
    Rect previousScissorRect;
    Rect clippingRect;
    // A plain pointer that does not keep the ancestor alive, so it must not be used after the
    // layout is moved to another parent or the ancestor is destroyed.
    Layout* clippingParent = nullptr;
    // Starts raised because clippingRect holds no computed value yet.
    bool clippingRectDirty = true;
    // Made at the first stencil-clipped visit, so layouts that never clip need no GPU program.
    std::unique_ptr<StencilStateManager> stencilStateManager;
    // Starts raised, so a new layout counts as needing placement without any request.
    bool layoutDirty = true;
    bool childTouchInterception = false;
    bool loopFocus = false;
    bool passFocusToChild = true;
    bool focusPassing = false;
};

}
