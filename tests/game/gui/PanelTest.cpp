/*
 * Checks the framed panel's tip, its sizes and borders, and which touches it claims. The layout
 * tests read the panel's pieces after a layout call or a frame, since setters alone do not place
 * them. The touch test puts a plain panel and a claiming subclass above a counting listener, so
 * the count shows which presses were let through.
 */
#include <gtest/gtest.h>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "GuiFixture.h"
#include "gui/Panel.h"

namespace {

using kelvor::Panel;

// A panel that claims every touch inside it.
class ClaimingPanel : public Panel {
public:
    // Node::init is called by its qualified name, so this two-step set-up runs the base node's
    // version before the style is applied. The panel is autoreleased, and a parent must take it to
    // keep it.
    static ClaimingPanel* create()
    {
        auto* panel = new ClaimingPanel();
        panel->Node::init();
        panel->initWithStyle("v2-opaquer/brass");
        panel->autorelease();
        return panel;
    }

protected:
    // Returning true claims the touch and so keeps it from listeners further down.
    bool onTouchInside(ax::Touch*) override { return true; }
};

class PanelTest : public kelvor::test::GuiFixture {
protected:
    // A listener under every panel that records the touches reaching it.
    int touchesBelow()
    {
        // The listener is added on the first call, so a test must call this once before the
        // presses it wants counted.
        if (!below) {
            below = ax::EventListenerTouchOneByOne::create();
            below->onTouchBegan = [this](ax::Touch*, ax::Event*) {
                ++reached;
                // Refusing the touch leaves the listener a mere observer, which sees the began
                // event and takes no part in the rest.
                return false;
            };
            // A positive fixed priority comes after the listeners of scene nodes, so a touch
            // claimed by a panel does not get here.
            director->getEventDispatcher()->addEventListenerWithFixedPriority(below, 100);
        }
        return reached;
    }

    void TearDown() override
    {
        // A fixed-priority listener belongs to no node that would take it along, and its callback
        // captures this fixture. It has to go before the base TearDown destroys the director.
        if (below)
            director->getEventDispatcher()->removeEventListener(below);
        GuiFixture::TearDown();
    }

    ax::EventListenerTouchOneByOne* below = nullptr;
    int reached = 0;
};

TEST_F(PanelTest, TipsExistOnlyForStylesWithATipFrameAndTheirPositionIsClamped)
{
    Panel* brass = Panel::create("v2-opaquer/brass");
    ASSERT_NE(brass, nullptr);
    EXPECT_FLOAT_EQ(brass->getStyleScale(), 0.65f);
    // This style has no tip frame, so the request is dropped and the side stays 0, which means no
    // tip.
    brass->setTip(1, 0.3f);
    EXPECT_EQ(brass->getTipSide(), 0);
    EXPECT_EQ(brass->getTip(), nullptr);

    Panel* tooltip = Panel::create("small/white");
    ASSERT_NE(tooltip, nullptr);
    // The position along the side is a fraction, so 1.7 is cut to 1.
    tooltip->setTip(3, 1.7f);
    EXPECT_EQ(tooltip->getTipSide(), 3);
    EXPECT_FLOAT_EQ(tooltip->getTipPosition(), 1.0f);
    tooltip->setPanelSize(200.0f, 100.0f, true);
    // The panel is not in the scene, so no frame would lay it out.
    tooltip->layout();
    ASSERT_NE(tooltip->getTip(), nullptr);
    EXPECT_TRUE(tooltip->getTip()->isVisible());
    EXPECT_FLOAT_EQ(tooltip->getTip()->getPositionY(), 0.0f) << "a bottom tip sits on the bottom edge";

    tooltip->setStyle("v2-transparent/brass");
    tooltip->layout();
    EXPECT_EQ(tooltip->getTipSide(), 0);
    EXPECT_EQ(tooltip->getTip(), nullptr) << "a style without a tip shows none";
}

TEST_F(PanelTest, SizesKeepTheMinimumUnlessExactAndAnOpenSideDropsItsBorder)
{
    Panel* panel = Panel::create("v2-opaquer/brass");
    const ax::SpriteFrame* cornerFrame = ax::SpriteFrameCache::getInstance()->findFrame("panels/v2-opaquer/brass-corner");
    ASSERT_NE(cornerFrame, nullptr);
    // The smallest panel still holds two corner pieces on each axis, drawn at the style's scale of
    // 0.65. A request for 10 by 10 grows to that unless the last argument asks for the exact size.
    const float corner = cornerFrame->getRect().size.width * 0.65f;
    panel->setPanelSize(10.0f, 10.0f, false);
    EXPECT_FLOAT_EQ(panel->getContentSize().width, 2.0f * corner);
    EXPECT_FLOAT_EQ(panel->getContentSize().height, 2.0f * corner);
    panel->setPanelSize(10.0f, 10.0f, true);
    EXPECT_EQ(panel->getContentSize(), ax::Size(10.0f, 10.0f));

    // Opening side 1, the top, removes one row of corners, so the minimum height falls from two
    // corners to one.
    panel->setOpenSide(1);
    EXPECT_FLOAT_EQ(panel->getMinimumSize().height, corner);
    panel->setPanelSize(300.0f, 200.0f, true);
    scene->addChild(panel);
    frame();
    EXPECT_FALSE(panel->isDirty());
    // Pieces 0, 4 and 7 make up the border on the open side; the other five stay.
    for (size_t hidden : {0u, 4u, 7u})
        EXPECT_FALSE(panel->getPiece(hidden)->isVisible()) << hidden;
    for (size_t shown : {1u, 2u, 3u, 5u, 6u})
        EXPECT_TRUE(panel->getPiece(shown)->isVisible()) << shown;
    // With the top open, the background runs from one corner above the bottom up to the full
    // height of 200.
    ax::Sprite* background = panel->getBackground();
    EXPECT_FLOAT_EQ(background->getPositionY() + background->getScaleY() * background->getContentSize().height, 200.0f)
        << "the background reaches the open edge";
    EXPECT_FLOAT_EQ(background->getPositionY(), corner);
}

TEST_F(PanelTest, OnlyASubclassThatWantsTouchesClaimsThem)
{
    Panel* plain = Panel::create("v2-opaquer/brass");
    plain->setPanelSize(200.0f, 200.0f, true);
    plain->setPosition(ax::Vec2(100.0f, 100.0f));
    scene->addChild(plain);
    ClaimingPanel* claiming = ClaimingPanel::create();
    claiming->setPanelSize(200.0f, 200.0f, true);
    claiming->setPosition(ax::Vec2(600.0f, 100.0f));
    scene->addChild(claiming);
    frame();
    // This first call also installs the listener, before any press. The presses at x = 150, 650
    // and 900 then hit the plain panel, the claiming one and neither.
    int before = touchesBelow();
    press(150.0f, 150.0f);
    EXPECT_EQ(touchesBelow(), before + 1) << "a plain panel lets a touch inside it through";
    press(650.0f, 150.0f);
    EXPECT_EQ(touchesBelow(), before + 1) << "the subclass claims it";
    press(900.0f, 150.0f);
    EXPECT_EQ(touchesBelow(), before + 2) << "a touch outside stays unclaimed";
    claiming->setVisible(false);
    press(650.0f, 150.0f);
    EXPECT_EQ(touchesBelow(), before + 3) << "a hidden panel claims nothing";
}

}
