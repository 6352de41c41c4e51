/*
 * Drives menus through the event dispatcher and checks which item is highlighted, zoomed and
 * activated. A test builds items with item(), hands them to menuOf() to put them in the running
 * scene, then sends a gesture as touch() calls that share one finger: BEGAN, perhaps MOVED, then
 * ENDED or CANCELLED. The items' callbacks append names to a shared log, so both the number and
 * the order of activations can be compared. Zoom effects need advance(), since no main loop runs
 * during a test. Two tests check layout and label handling without touches, and the last one uses
 * a real text label over a bitmap font written to a temporary folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2d/Menu.h"
#include "2d/MenuItemLabel.h"
#include "NodeRenderFixture.h"
#include "base/actions/ActionManager.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/EventTouch.h"
#include "base/Scene.h"
#include "base/events/Touch.h"
#include "support/PngWriter.h"
#include "support/TempDirectory.h"
#include "ui/fonts/BMFontConfiguration.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/Label.h"

namespace {

using ax::Menu;
using ax::MenuItem;
using ax::MenuItemLabel;
using Code = ax::EventTouch::EventCode;

// A running scene on the 200 x 100 view; touches are given in GL coordinates (origin bottom left).
class MenuTest : public ax::test::NodeRenderFixture {
protected:
    void SetUp() override
    {
        NodeRenderFixture::SetUp();
        scene = ax::Scene::create();
        director->runWithScene(scene);
        // One turn of the main loop after runWithScene, so that the scene is already running when
        // a test adds its menu.
        director->mainLoop();
        finger = new ax::Touch();
    }
    void TearDown() override
    {
        // The finger was made with new and is not in the autorelease pool, so its one reference is
        // given back here, while the engine objects still exist.
        finger->release();
        NodeRenderFixture::TearDown();
    }

    void touch(Code code, float x, float y)
    {
        // Touch points count y from the top of the view, which is 100 high: a test's y of 70 is
        // passed on as 30.
        finger->setTouchPoint(0, x, 100.0f - y);
        ax::EventTouch event;
        event.setEventCode(code);
        event.addTouch(finger);
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    // A label item of 40 x 20 whose activations are logged under its name; centred at the menu's
    // origin plus the offset (the menu's origin is the window's centre, (100, 50)).
    MenuItemLabel* item(const std::string& name, float x = 0, float y = 0)
    {
        // A plain node serves as the label, since only its size matters for hit testing. An item
        // without offset covers x from 80 to 120 and y from 40 to 60 in the window; an offset of
        // 20 in y moves it to 60 to 80, which is why tests touch it at y = 70.
        ax::Node* label = ax::Node::create();
        label->setContentSize(ax::Size(40, 20));
        MenuItemLabel* made = MenuItemLabel::create(label);
        // The name is captured by value because the callback runs long after the argument is gone.
        made->setCallback([this, name](ax::Object*) { activations.push_back(name); });
        made->setPositionXY(x, y);
        return made;
    }

    Menu* menuOf(const std::vector<MenuItem*>& items)
    {
        Menu* menu = Menu::createWithItems(items);
        scene->addChild(menu);
        return menu;
    }

    // An interval action's first step only starts it, so new actions get that step first.
    void advance(float seconds)
    {
        director->getActionManager()->update(0);
        director->getActionManager()->update(seconds);
    }

    ax::Scene* scene = nullptr;
    ax::Touch* finger = nullptr;
    std::vector<std::string> activations;
};

TEST_F(MenuTest, PressAndReleaseOnAnItemActivatesItOnce)
{
    MenuItemLabel* a = item("a");
    Menu* menu = menuOf({a});
    touch(Code::BEGAN, 100, 50);
    EXPECT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    EXPECT_TRUE(a->isSelected());
    // The press only highlights; the callback waits for the release.
    EXPECT_TRUE(activations.empty());
    touch(Code::ENDED, 100, 50);
    EXPECT_EQ(activations, std::vector<std::string>{"a"});
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    // The highlight is gone, but the menu still names the item it tracked last.
    EXPECT_EQ(menu->getSelectedItem(), a);
}

TEST_F(MenuTest, SlidingMovesTheHighlightAndOnlyTheItemUnderTheReleaseIsActivated)
{
    MenuItemLabel* a = item("a", 0, 20);
    MenuItemLabel* b = item("b", 0, -20);
    menuOf({a, b});
    touch(Code::BEGAN, 100, 70);
    touch(Code::MOVED, 100, 30);
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    touch(Code::ENDED, 100, 30);
    EXPECT_EQ(activations, std::vector<std::string>{"b"});

    activations.clear();
    touch(Code::BEGAN, 100, 70);
    // The point (10, 10) is outside both items, so sliding there drops the highlight and the
    // release finds nothing to activate.
    touch(Code::MOVED, 10, 10);
    EXPECT_FALSE(a->isSelected());
    touch(Code::ENDED, 10, 10);
    EXPECT_TRUE(activations.empty());

    touch(Code::BEGAN, 100, 70);
    // The cancel comes while the finger is still over the item, so it is the event and not the
    // position that prevents the activation.
    touch(Code::CANCELLED, 100, 70);
    EXPECT_TRUE(activations.empty());
    EXPECT_FALSE(a->isSelected());
}

TEST_F(MenuTest, TouchesThatFindNoLiveItemAreLeftForOtherListeners)
{
    MenuItemLabel* hidden = item("hidden", 0, 20);
    hidden->setVisible(false);
    MenuItemLabel* disabled = item("disabled", 0, -20);
    disabled->setEnabled(false);
    Menu* menu = menuOf({hidden, disabled});
    int heardBelow = 0;
    auto* below = ax::EventListenerTouchOneByOne::create();
    below->onTouchBegan = [&](ax::Touch*, ax::Event*) {
        ++heardBelow;
        // Returning false leaves the touch unclaimed, so the listener only counts the presses that
        // reach it.
        return false;
    };
    // Positive fixed priorities are served after the listeners tied to the scene graph, so this
    // one hears a press only if the menu has not swallowed it.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(below, 1);

    struct Case {
        const char* what;
        float x, y;
    };
    const Case cases[] = {{"outside every item", 10, 10}, {"invisible item", 100, 70}, {"disabled item", 100, 30}};
    for (const Case& c : cases) {
        heardBelow = 0;
        touch(Code::BEGAN, c.x, c.y);
        EXPECT_EQ(menu->getState(), Menu::State::WAITING) << c.what;
        EXPECT_EQ(menu->getSelectedItem(), nullptr) << c.what;
        EXPECT_EQ(heardBelow, 1) << c.what;
        // Ends the gesture, so that the next case starts from a released finger.
        touch(Code::ENDED, c.x, c.y);
    }

    // The new item lies exactly where the invisible one does and comes later among the children,
    // so the hit also shows that an invisible item does not cover those behind it.
    MenuItemLabel* live = item("live", 0, 20);
    menu->addChild(live);
    heardBelow = 0;
    touch(Code::BEGAN, 100, 70);
    EXPECT_EQ(heardBelow, 0) << "a claimed touch is consumed";
    touch(Code::ENDED, 100, 70);
    EXPECT_EQ(activations, std::vector<std::string>{"live"});
}

TEST_F(MenuTest, AMenuUnderAnInvisibleParentOrDisabledIgnoresTouches)
{
    ax::Node* holder = ax::Node::create();
    scene->addChild(holder);
    Menu* menu = Menu::createWithItems({item("a")});
    holder->addChild(menu);
    holder->setVisible(false);
    touch(Code::BEGAN, 100, 50);
    touch(Code::ENDED, 100, 50);
    holder->setVisible(true);
    menu->setEnabled(false);
    touch(Code::BEGAN, 100, 50);
    touch(Code::ENDED, 100, 50);
    // Neither the press under the hidden parent nor the one on the disabled menu left a trace; the
    // third press shows that the same menu works once both conditions are lifted.
    EXPECT_TRUE(activations.empty());
    menu->setEnabled(true);
    touch(Code::BEGAN, 100, 50);
    touch(Code::ENDED, 100, 50);
    EXPECT_EQ(activations, std::vector<std::string>{"a"});
}

TEST_F(MenuTest, OfTwoOverlappingItemsTheEarlierChildWins)
{
    menuOf({item("first"), item("second", 10, 0)});
    // The items cover x from 80 to 120 and from 90 to 130, so 105 is inside both. The search goes
    // by child order, although the later child is the one drawn on top.
    touch(Code::BEGAN, 105, 50);
    touch(Code::ENDED, 105, 50);
    EXPECT_EQ(activations, std::vector<std::string>{"first"});
}

TEST_F(MenuTest, ItemDisabledWhilePressedIsNotActivatedAndStaysZoomedAndSelected)
{
    MenuItemLabel* a = item("a");
    menuOf({a});
    touch(Code::BEGAN, 100, 50);
    advance(0.2f);
    EXPECT_FLOAT_EQ(a->getScale(), 1.2f);
    // Disabling in the middle of a gesture does not end it: the release still arrives, but neither
    // calls the callback nor undoes the highlight and the zoom.
    a->setEnabled(false);
    EXPECT_EQ(a->getColor(), ax::Color3B(126, 126, 126));
    touch(Code::ENDED, 100, 50);
    advance(0.2f);
    EXPECT_TRUE(activations.empty());
    EXPECT_TRUE(a->isSelected());
    EXPECT_FLOAT_EQ(a->getScale(), 1.2f);
    a->setEnabled(true);
    // Enabling brings back the colour that the grey had replaced.
    EXPECT_EQ(a->getColor(), ax::Color3B::WHITE);
}

TEST_F(MenuTest, PressingAgainDuringTheZoomBackNeverGrowsBeyondTheRestingScale)
{
    MenuItemLabel* a = item("a");
    menuOf({a});
    touch(Code::BEGAN, 100, 50);
    advance(0.1f);
    touch(Code::MOVED, 10, 10);
    // The zoom back is under way here, with the scale strictly between 1 and 1.2. A second press
    // must still aim at 1.2 times the resting scale; if it took the current scale as its base, say
    // 1.1, the item would grow to 1.32.
    advance(0.05f);
    EXPECT_LT(a->getScale(), 1.2f);
    EXPECT_GT(a->getScale(), 1.0f);
    touch(Code::MOVED, 100, 50);
    advance(0.2f);
    EXPECT_FLOAT_EQ(a->getScale(), 1.2f);
    touch(Code::ENDED, 100, 50);
    // No time is advanced after the release, so the scale has to be reset at once and not by an
    // action.
    EXPECT_FLOAT_EQ(a->getScale(), 1.0f) << "activation snaps back to the resting scale";
}

TEST_F(MenuTest, LeavingTheSceneWhileTrackingUnselectsTheItem)
{
    MenuItemLabel* a = item("a");
    Menu* menu = menuOf({a});
    // The test's own reference keeps the menu usable after it has left the scene, until the
    // release at the end.
    menu->retain();
    touch(Code::BEGAN, 100, 50);
    menu->removeFromParent();
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    // The gesture's end arrives after the menu has gone and must not activate the item it was
    // tracking.
    touch(Code::ENDED, 100, 50);
    EXPECT_TRUE(activations.empty());
    menu->release();
}

TEST_F(MenuTest, AnActivationMayRemoveItsItemAndTheMenu)
{
    MenuItemLabel* a = item("a");
    Menu* menu = menuOf({a});
    // Held by the scene alone, so removing it from the scene frees it unless it holds itself.
    a->setCallback([&](ax::Object* sender) {
        activations.push_back("a");
        // The item is removed while its own callback is still running, and the menu has to forget
        // it at once, or its selected item would point to a freed object.
        menu->removeChild(static_cast<ax::Node*>(sender), true);
        EXPECT_EQ(menu->getSelectedItem(), nullptr);
        menu->removeFromParent();
    });
    // Drops the references that creation left in the autorelease pool. With them in place the
    // removals in the callback would free nothing and the test would prove nothing.
    drainAutoreleased();
    // Compared as a difference, so the test does not depend on what else the scene holds.
    const uint64_t children = scene->getChildrenCount();
    touch(Code::BEGAN, 100, 50);
    touch(Code::ENDED, 100, 50);
    EXPECT_EQ(activations, std::vector<std::string>{"a"});
    EXPECT_EQ(scene->getChildrenCount(), children - 1);
}

TEST_F(MenuTest, MenuIsAWindowSizedNodeCentredByItsOriginAndAlignsItsItemsInAColumn)
{
    MenuItemLabel* a = item("a");
    MenuItemLabel* b = item("b");
    a->setScaleY(0.5f);
    b->setScaleY(0.5f);
    Menu* menu = Menu::createWithItems({a, b});
    EXPECT_EQ(menu->getContentSize(), ax::Size(200, 100));
    EXPECT_EQ(menu->getPosition(), ax::Vec2(100, 50));
    EXPECT_TRUE(menu->isCornerPositioning());
    // The z order follows the position in the list passed to the menu.
    EXPECT_EQ(a->getLocalZOrder(), 0);
    EXPECT_EQ(b->getLocalZOrder(), 1);
    // Scaled heights of 10 with a padding of 10: 30 in all.
    menu->alignItemsVerticallyWithPadding(10);
    // The column is centred on the menu's origin and runs from 15 to -15: the first centre is 15 -
    // 5 = 10, the second 15 - 10 - 10 - 5 = -10.
    EXPECT_EQ(a->getPosition(), ax::Vec2(0, 10));
    EXPECT_EQ(b->getPosition(), ax::Vec2(0, -10));

    a->setScaleY(1);
    b->setScaleY(1);
    // At full scale the column is 20 + 10 + 20 = 50 high and starts at 25, so the centres are at
    // 25 - 10 = 15 and 25 - 20 - 10 - 10 = -15.
    menu->alignItemsVerticallyWithPadding(10);
    EXPECT_EQ(a->getPosition(), ax::Vec2(0, 15));
    EXPECT_EQ(b->getPosition(), ax::Vec2(0, -15));
    EXPECT_EQ(menu->getDescription(), "<Menu | Tag = -1>");
    // A label item describes itself as a MenuItem, with a lower-case "tag" unlike the menu's; the
    // comparison is exact.
    EXPECT_EQ(a->getDescription(), "<MenuItem | tag = -1>");
}

TEST_F(MenuTest, LabelItemTakesItsLabelsSizeAndPassesColourAndOpacityOn)
{
    ax::Node* label = ax::Node::create();
    label->setContentSize(ax::Size(30, 12));
    MenuItemLabel* made = MenuItemLabel::create(label);
    EXPECT_EQ(made->getContentSize(), ax::Size(30, 12));
    // The item moves the label's anchor to its corner, so that the label fills the item's area
    // from its origin.
    EXPECT_EQ(label->getAnchorPoint(), ax::Vec2(0, 0));
    EXPECT_EQ(label->getParent(), made);
    EXPECT_TRUE(made->isEnabled());
    made->setOpacity(100);
    // The label's own opacity is never set; the 100 comes down from the item, as the grey does
    // below.
    EXPECT_EQ(label->getEffectiveOpacity(), 100);
    made->setEnabled(false);
    EXPECT_EQ(label->getEffectiveColor(), ax::Color3B(126, 126, 126));

    ax::Node* other = ax::Node::create();
    made->setLabel(other);
    // Replacing the label detaches the old one.
    EXPECT_EQ(label->getParent(), nullptr);
    EXPECT_EQ(made->getLabel(), other);
}

// The title screen's items are text labels over a bitmap font.
class MenuLabelTest : public MenuTest {
protected:
    // The order matters: the labels go first because they draw from the cached atlas, then the two
    // font caches, and only then the base fixture, which takes down the device. Purging also keeps
    // this test's font from being found by a later one.
    void TearDown() override
    {
        drainAutoreleased();
        ax::FontAtlasCache::purgeCachedData();
        ax::BMFontConfiguration::purgeCache();
        MenuTest::TearDown();
    }

    // A font whose letters are 8 x 10 glyphs advancing 10 pixels, over a white page.
    std::string writeFont()
    {
        std::string description = "info face=\"Grid\" size=10\n"
                                  "common lineHeight=10 base=8 scaleW=16 scaleH=16 pages=1\n"
                                  "page id=0 file=\"grid.png\"\n";
        // All letters share the one cell in the page's corner, since the tests look at the layout
        // and not at the shapes.
        for (char c = 'A'; c <= 'Z'; ++c)
            description += "char id=" + std::to_string(int(c)) +
                           " x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n";
        // The description names its page by bare file name, so both files are written to the same
        // folder.
        folder.writeFile("grid.fnt", description);
        folder.writeFile("grid.png", ax::test::solidRgbaPng(16, 16, 255, 255, 255, 255));
        return folder / "grid.fnt";
    }

    ax::test::TempDirectory folder;
};

TEST_F(MenuLabelTest, TextLabelItemIsAsLargeAsItsTextAndActivatesWhenItsTextIsTouched)
{
    ax::Label* text = ax::Label::createWithBMFont(writeFont(), "PLAY", ax::TextHAlignment::LEFT, 0);
    ASSERT_NE(text, nullptr);
    MenuItemLabel* play = MenuItemLabel::create(text);
    play->setCallback([this](ax::Object*) { activations.push_back("play"); });
    const ax::Size size = play->getContentSize();
    EXPECT_EQ(size, text->getContentSize());
    // Three advances of 10 and a last glyph of 8 make 38; the lower bound leaves room for padding
    // or a full last advance.
    EXPECT_GE(size.width, 38);
    EXPECT_GE(size.height, 10);
    menuOf({play});

    // One pixel inside the right edge, then two pixels outside it. With a width of 38 the edge is
    // at 119 and the touches are at 118 and 121, so just the first one activates.
    touch(Code::BEGAN, 100 + size.width / 2 - 1, 50);
    touch(Code::ENDED, 100 + size.width / 2 - 1, 50);
    touch(Code::BEGAN, 100 + size.width / 2 + 2, 50);
    touch(Code::ENDED, 100 + size.width / 2 + 2, 50);
    EXPECT_EQ(activations, std::vector<std::string>{"play"});

    play->setEnabled(false);
    EXPECT_EQ(text->getEffectiveColor(), ax::Color3B(126, 126, 126));
}

}
