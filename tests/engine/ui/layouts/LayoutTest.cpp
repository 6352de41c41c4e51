/*
 * Exercises Layout in three areas: moving focus between children, intersecting clipping
 * rectangles, and keeping background layers and images in step with the layout's size. The focus
 * tests need just a scene graph and the focused widget that Widget keeps for the whole program.
 * The clipping fixture adds a recording device and shader programs, and the background fixture
 * builds on it with a cached sprite frame. Teardown order matters in both, because nodes, programs
 * and textures have to go before the device.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "2d/LayerColor.h"
#include "2d/LayerGradient.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"
#include "ui/layouts/Layout.h"
#include "ui/Scale9Sprite.h"
#include "ui/Widget.h"

namespace {

using ax::Rect;
using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using ax::ui::Widget;
using Direction = Widget::FocusDirection;

class LayoutFocus : public ax::test::SceneGraphFixture {
protected:
    // A vertical layout of 10x10 widgets stacked from the top of a 10x100 area.
    Layout* column(int count, std::vector<Widget*>& children, Layout::Type type = Layout::Type::VERTICAL)
    {
        // With two children, the first spans y 90 to 100 and the second 80 to 90. Tests that
        // search by distance rely on these positions.
        Layout* layout = Layout::create();
        layout->setContentSize(Size(10.0f, 100.0f));
        layout->setLayoutType(type);
        for (int i = 0; i < count; ++i) {
            Widget* widget = Widget::create();
            widget->setContentSize(Size(10.0f, 10.0f));
            layout->addChild(widget);
            // The vector keeps insertion order, so children[i] is also the layout's child i.
            children.push_back(widget);
        }
        // Places the children at once, so that a test can search by position without drawing a
        // frame first.
        layout->forceDoLayout();
        return layout;
    }

    // Focus is shared by all widgets, so the current holder is passed along as the one that loses
    // it.
    static void focus(Widget* widget) { widget->notifyFocusChange(Widget::getFocusedWidget(), widget); }
};

TEST_F(LayoutFocus, MovesAlongTheLayoutAndSkipsChildrenWithFocusDisabled)
{
    std::vector<Widget*> children;
    Layout* layout = column(3, children);
    focus(children[0]);
    // The search also moves the focus to the widget it returns, as the next three checks show.
    EXPECT_EQ(layout->findFocusTarget(Direction::DOWN, children[0]), children[1]);
    EXPECT_EQ(Widget::getFocusedWidget(), children[1]);
    EXPECT_TRUE(children[1]->isFocused());
    EXPECT_FALSE(children[0]->isFocused());

    children[1]->setFocusEnabled(false);
    focus(children[2]);
    // Going up from child 2, the disabled child 1 is passed over and child 0 is reached.
    EXPECT_EQ(layout->findFocusTarget(Direction::UP, children[2]), children[0]);
    // Across a vertical layout without an outer layout there is nowhere to go.
    EXPECT_EQ(layout->findFocusTarget(Direction::RIGHT, children[0]), children[0]);
}

TEST_F(LayoutFocus, PastTheLastChildFocusWrapsWithLoopFocusAndElseGoesToTheOuterLayout)
{
    std::vector<Widget*> inner;
    Layout* column_ = column(2, inner);
    std::vector<Widget*> outerChildren;
    // A count of zero gives an empty outer layout, which is then filled by hand with the inner
    // column followed by a plain widget.
    Layout* outer = column(0, outerChildren);
    outer->addChild(column_);
    Widget* after = Widget::create();
    after->setContentSize(Size(10.0f, 10.0f));
    outer->addChild(after);

    focus(inner[1]);
    // The inner column has no child after inner[1], so the search carries on in the outer layout,
    // where the next child is this widget.
    EXPECT_EQ(column_->findFocusTarget(Direction::DOWN, inner[1]), after);
    EXPECT_EQ(Widget::getFocusedWidget(), after);

    column_->setLoopFocus(true);
    inner[0]->setFocusEnabled(false);
    focus(inner[1]);
    // The wrap lands on the first child, which is skipped, so the next one takes focus.
    EXPECT_EQ(column_->findFocusTarget(Direction::DOWN, inner[1]), inner[1]);
    inner[0]->setFocusEnabled(true);
    EXPECT_EQ(column_->findFocusTarget(Direction::DOWN, inner[1]), inner[0]);
    EXPECT_EQ(column_->findFocusTarget(Direction::UP, inner[0]), inner[1]);
}

TEST_F(LayoutFocus, AFocusedLayoutPassesFocusToTheNearestChildOfAnEmptyLayoutBase)
{
    std::vector<Widget*> children;
    Layout* layout = column(2, children);
    // The base is a layout without widgets: its centre is its origin, not a division by zero.
    Layout* base = Layout::create();
    base->setLayoutType(Layout::Type::VERTICAL);
    base->setPosition(Vec2(0.0f, -5.0f));
    focus(base);
    // Focus sits on base, outside this layout. The flag marks the layout as passing focus on, so
    // the search goes down into its children.
    layout->setFocusPassing(true);
    // Base is at y -5 and the children's centres are at 95 and 85. The distances are 100 and 90,
    // so the second child is nearer.
    EXPECT_EQ(layout->findFocusTarget(Direction::UP, base), children[1]);
    EXPECT_EQ(Widget::getFocusedWidget(), children[1]);
}

TEST_F(LayoutFocus, NearestDistancesToNestedLayoutsAreWholeNumbersSoTheEarlierChildWins)
{
    Layout* layout = Layout::create();
    Widget* base = Widget::create();
    base->setContentSize(Size(0.0f, 0.0f));
    layout->addChild(base);
    // Base is child 0 and lies at distance zero from itself, so its focus is turned off. The
    // nested layouts are children 1 and 2.
    base->setFocusEnabled(false);
    std::vector<Layout*> nested;
    for (const float x : {10.8f, 10.2f}) {
        Layout* holder = Layout::create();
        Widget* widget = Widget::create();
        widget->setContentSize(Size(0.0f, 0.0f));
        widget->setPosition(Vec2(x, 0.0f));
        holder->addChild(widget);
        layout->addChild(holder);
        nested.push_back(holder);
    }
    // 10.8 and 10.2 count as the same whole number, and the tie goes to the earlier child.
    // Rounding to the nearest would give 11 and 10 and pick child 2.
    EXPECT_EQ(layout->findNearestChildIndex(Direction::RIGHT, base), 1);
    // At 11.5 the first one is a whole unit further away than 10.2, so the tie is gone and child 2
    // wins.
    nested[0]->getChildren()[0]->setPositionX(11.5f);
    EXPECT_EQ(layout->findNearestChildIndex(Direction::RIGHT, base), 2);
}

// Stencil clipping makes a draw node, whose programs need the shaders and a device.
class LayoutClipping : public ax::test::SceneGraphFixture {
protected:
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        // The macro and "shaders" are joined as adjacent string literals, so the macro has to
        // expand to a literal that ends in a path separator.
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
    }
    // Goes from users to what they use: pooled nodes first, then the program caches, then the base
    // fixture. The device is last, so that whatever is destroyed before it can still reach it.
    void TearDown() override
    {
        drainAutoreleased();
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
        SceneGraphFixture::TearDown();
        device.reset();
    }

    static Layout* clip(Vec2 position, Size size)
    {
        Layout* layout = Layout::create();
        // The type is set before clipping is switched on, so the layout goes straight to scissor
        // clipping.
        layout->setClippingType(Layout::ClippingType::SCISSOR);
        layout->setClippingEnabled(true);
        layout->setPosition(position);
        layout->setContentSize(size);
        return layout;
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
};

TEST_F(LayoutClipping, NestedClippingRectanglesAreTheIntersection)
{
    struct Case {
        const char* name;
        Vec2 innerPosition;
        float innerScale;
        Rect expected;
    };
    // The outer rectangle spans 10 to 110 on both axes, and inner positions are relative to it. At
    // 50 the inner one spans 60 to 160, which leaves 60 to 110. At x 150 it starts at 160, past
    // the outer edge, so the width is clamped to 0 while y keeps 30 to 110. A scale of -1 makes it
    // run from 60 back to -40, which leaves 10 to 60.
    const Case cases[] = {
        {"overlapping", Vec2(50.0f, 50.0f), 1.0f, Rect(60.0f, 60.0f, 50.0f, 50.0f)},
        {"outside", Vec2(150.0f, 20.0f), 1.0f, Rect(160.0f, 30.0f, 0.0f, 80.0f)},
        {"mirrored", Vec2(50.0f, 50.0f), -1.0f, Rect(10.0f, 10.0f, 50.0f, 50.0f)},
    };
    for (const Case& c : cases) {
        Layout* outer = clip(Vec2(10.0f, 10.0f), Size(100.0f, 100.0f));
        Layout* inner = clip(c.innerPosition, Size(100.0f, 100.0f));
        inner->setScale(c.innerScale);
        outer->addChild(inner);
        EXPECT_EQ(inner->getClippingRect(), c.expected) << c.name;
    }
}

TEST_F(LayoutClipping, AClippingTypeSwitchKeepsClippingOnAndCloneCopiesIt)
{
    Layout* layout = clip(Vec2(), Size(10.0f, 10.0f));
    layout->setLayoutType(Layout::Type::HORIZONTAL);
    layout->setLoopFocus(true);
    // Passing through the stencil type builds its draw node, and going back has to drop that
    // without switching clipping off.
    layout->setClippingType(Layout::ClippingType::STENCIL);
    EXPECT_TRUE(layout->isClippingEnabled());
    layout->setClippingType(Layout::ClippingType::SCISSOR);
    EXPECT_TRUE(layout->isClippingEnabled());

    auto* copy = dynamic_cast<Layout*>(layout->clone());
    // A null here means that clone() built another class. The test has to stop, since the lines
    // below dereference the copy.
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_EQ(copy->getClippingType(), Layout::ClippingType::SCISSOR);
    EXPECT_EQ(copy->getLayoutType(), Layout::Type::HORIZONTAL);
    EXPECT_TRUE(copy->isLoopFocus());
    EXPECT_EQ(copy->getDescription(), "Layout");
}

}

namespace {

class LayoutBackground : public LayoutClipping {
protected:
    void TearDown() override
    {
        // The cache keeps the registered frame, and with it the texture, so it goes while the
        // device still exists.
        ax::SpriteFrameCache::destroyInstance();
        LayoutClipping::TearDown();
    }

    // Registers a 30x20 frame named "panel".
    void panelFrame()
    {
        auto* texture = new ax::Texture2D();
        // Four bytes for each of 64x64 pixels. The texture is larger than the 30x20 frame, so a
        // size taken from the wrong one of the two shows up in the tests.
        std::vector<uint8_t> pixels(64 * 64 * 4, 255);
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, 64, 64, false);
        texture->autorelease();
        auto sheet = std::make_shared<ax::SpriteSheet>();
        sheet->path = "panel.plist";
        ax::SpriteFrameCache::getInstance()->insertFrame(
            sheet, "panel", ax::SpriteFrame::createWithTexture(texture, Rect(0, 0, 30, 20), false, Vec2(), Size(30, 20)));
    }
};

TEST_F(LayoutBackground, ColourLayersFollowTheTypeAndTheSizeBehindEveryChild)
{
    Layout* layout = Layout::create();
    layout->setContentSize(Size(50.0f, 40.0f));
    // Colour and opacity are set before a type is chosen, so the layout has to remember them until
    // the layer is made.
    layout->setBackgroundColor(ax::Color3B(10, 20, 30));
    layout->setBackgroundColorOpacity(128);
    layout->setBackgroundColorType(Layout::BackgroundColorType::SOLID);
    ax::LayerColor* solid = layout->getColorLayer();
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->getColor(), ax::Color3B(10, 20, 30));
    EXPECT_EQ(solid->getOpacity(), 128);
    EXPECT_EQ(solid->getLocalZOrder(), -2);
    layout->setContentSize(Size(60.0f, 70.0f));
    EXPECT_EQ(solid->getContentSize(), Size(60.0f, 70.0f));

    layout->setBackgroundColor(ax::Color3B(1, 2, 3), ax::Color3B(4, 5, 6));
    layout->setBackgroundColorType(Layout::BackgroundColorType::GRADIENT);
    // The solid layer is gone after the switch, so the pointer to it must not be used from here
    // on.
    EXPECT_EQ(layout->getColorLayer(), nullptr);
    ax::LayerGradient* gradient = layout->getGradientLayer();
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getStartColor(), ax::Color3B(1, 2, 3));
    EXPECT_EQ(gradient->getEndColor(), ax::Color3B(4, 5, 6));
    // A layer made later takes the layout's present size, not the 50x40 it began with.
    EXPECT_EQ(gradient->getContentSize(), Size(60.0f, 70.0f));
    EXPECT_EQ(layout->getProtectedChildren().size(), 1u);

    layout->setBackgroundColorType(Layout::BackgroundColorType::NONE);
    EXPECT_TRUE(layout->getProtectedChildren().empty());
}

TEST_F(LayoutBackground, TheImageIsCentredAndStretchedOnlyAsANineSlice)
{
    panelFrame();
    Layout* layout = Layout::create();
    layout->setContentSize(Size(100.0f, 80.0f));
    // The name is looked up among the cached frames, which is why panelFrame() has to run first.
    layout->setBackgroundImage("panel", Widget::TextureResType::SPRITE_FRAME);
    ax::ui::Scale9Sprite* image = layout->getBackgroundImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(layout->getBackgroundImageTextureSize(), Size(30.0f, 20.0f));
    EXPECT_EQ(image->getContentSize(), Size(30.0f, 20.0f));
    // The centre of a 100x80 layout. The image keeps its own 30x20 size until nine-slicing is
    // enabled.
    EXPECT_EQ(image->getPosition(), Vec2(50.0f, 40.0f));
    EXPECT_EQ(image->getRenderMode(), ax::Sprite::RenderMode::QUAD);

    // The rectangle is the stretchable middle of the 30x20 frame: x 5 to 25 and y 5 to 15, which
    // leaves a border of 5 on each side.
    layout->setBackgroundImageCapInsets(Rect(5, 5, 20, 10));
    layout->setBackgroundImageScale9Enabled(true);
    EXPECT_EQ(image->getContentSize(), Size(100.0f, 80.0f));
    EXPECT_EQ(image->getRenderMode(), ax::Sprite::RenderMode::SLICE9);
    EXPECT_EQ(image->getInsetLeft(), 5.0f);
    layout->setContentSize(Size(120.0f, 90.0f));
    EXPECT_EQ(image->getContentSize(), Size(120.0f, 90.0f));
    EXPECT_EQ(image->getPosition(), Vec2(60.0f, 45.0f));

    auto* copy = dynamic_cast<Layout*>(layout->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getBackgroundImage(), nullptr);
    // The copy has to carry over the size, the nine-slice mode and the insets together. With
    // nine-slicing lost, the image would be 30x20 again.
    EXPECT_EQ(copy->getBackgroundImage()->getContentSize(), Size(120.0f, 90.0f));
    EXPECT_EQ(copy->getBackgroundImage()->getInsetLeft(), 5.0f);
}

}
