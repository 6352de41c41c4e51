/*
 * Checks a row or grid of dots, each tied to a content node, of which only the selected one shows.
 * withTabs builds the bar outside the scene, so a test either calls rebuildDots itself or adds the
 * bar and runs a frame. A selection moves the mark, switches the contents and informs the
 * delegate, and the tests compare these three.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GuiFixture.h"
#include "gui/TabsBar.h"

namespace {

using kelvor::TabsBar;

// Keeps repeated indices too, so a test can tell how often the bar reported and not just what it
// selected.
class Recorder : public kelvor::TabsBarDelegate {
public:
    void tabsBarDidSelectTab(TabsBar*, int64_t index) override { selections.push_back(index); }
    std::vector<int64_t> selections;
};

class TabsBarTest : public kelvor::test::GuiFixture {
protected:
    // The contents join the scene, which keeps them alive, and contents[i] belongs to tab i as
    // long as no tab is removed.
    TabsBar* withTabs(size_t count)
    {
        TabsBar* bar = TabsBar::create();
        EXPECT_NE(bar, nullptr);
        for (size_t i = 0; i < count; ++i) {
            ax::Node* content = ax::Node::create();
            contents.push_back(content);
            scene->addChild(content);
            bar->addTab(content);
        }
        return bar;
    }

    // The child tagged 2 is a dot's selection mark; a dot without one, or with a hidden one, adds
    // nothing.
    static size_t marksShown(TabsBar* bar)
    {
        size_t shown = 0;
        for (ax::Node* dot : bar->getChildren())
            shown += dot->getChildByTag(2) && dot->getChildByTag(2)->isVisible();
        return shown;
    }

    std::vector<ax::Node*> contents;
};

TEST_F(TabsBarTest, TheFirstTabIsSelectedAndOnlyItsContentShows)
{
    TabsBar* bar = withTabs(3);
    EXPECT_EQ(bar->getSelectedIndex(), 0);
    for (ax::Node* content : contents)
        EXPECT_FALSE(content->isVisible()) << "contents wait for the first rebuild";
    bar->rebuildDots();
    EXPECT_TRUE(contents[0]->isVisible());
    EXPECT_FALSE(contents[1]->isVisible());
    EXPECT_FALSE(contents[2]->isVisible());
    EXPECT_EQ(marksShown(bar), 1u);
}

TEST_F(TabsBarTest, ColumnsFillRowsFromTheTop)
{
    TabsBar* bar = withTabs(5);
    bar->setColumns(2);
    bar->rebuildDots();
    const float w = bar->getChildByTag(0)->getContentSize().width;
    const float h = bar->getChildByTag(0)->getContentSize().height;
    // Five tabs in two columns need three rows. Tab 0 is in the top row at y = 2h, and tab 4 is in
    // row 2, column 0, at y = 0.
    EXPECT_EQ(bar->getChildByTag(0)->getPosition(), ax::Vec2(0.0f, 2.0f * h));
    EXPECT_EQ(bar->getChildByTag(4)->getPosition(), ax::Vec2(0.0f, 0.0f));
    EXPECT_EQ(bar->getContentSize(), ax::Size(2.0f * w, 3.0f * h));
}

TEST_F(TabsBarTest, RemovingTheSelectedLastTabSelectsTheNewLast)
{
    TabsBar* bar = withTabs(3);
    bar->rebuildDots();
    bar->selectTab(2);
    // Tab 2 is both selected and last, so the selection steps back to index 1.
    bar->removeTab(2);
    EXPECT_EQ(bar->getSelectedIndex(), 1);
    bar->removeTab(0);
    // Indices close up after a removal, so removing index 0 twice empties a bar of two tabs.
    bar->removeTab(0);
    EXPECT_EQ(bar->getSelectedIndex(), -1) << "an emptied bar selects nothing";
    bar->addTab(ax::Node::create());
    EXPECT_EQ(bar->getSelectedIndex(), 0) << "the first tab of an emptied bar is selected again";
}

TEST_F(TabsBarTest, AnIndexOutOfRangeIsRefusedAndReachesNoDelegate)
{
    TabsBar* bar = withTabs(3);
    Recorder recorder;
    bar->delegate = &recorder;
    bar->rebuildDots();
    // The rebuild has already reported tab 0, and clearing leaves only the calls made below.
    recorder.selections.clear();
    bar->selectTab(1);
    // One below the range, one just past the end of three tabs, and one far beyond.
    for (const int64_t index : {int64_t(-1), int64_t(3), int64_t(7)})
        bar->selectTab(index);
    EXPECT_EQ(recorder.selections, std::vector<int64_t>{1});
    EXPECT_EQ(bar->getSelectedIndex(), 1);
    EXPECT_EQ(marksShown(bar), 1u);
    EXPECT_TRUE(contents[1]->isVisible());
    // The bar holds a plain pointer to the recorder, which dies with this test.
    bar->delegate = nullptr;
}

TEST_F(TabsBarTest, ATapSelectsItsDotAndEveryRebuildInformsTheDelegateAgain)
{
    TabsBar* bar = withTabs(3);
    Recorder recorder;
    bar->delegate = &recorder;
    bar->setPosition(ax::Vec2(100.0f, 100.0f));
    scene->addChild(bar);
    frame();
    // The frame rebuilt the dots, which reports the current selection even though nobody tapped.
    EXPECT_EQ(recorder.selections, std::vector<int64_t>{0});
    const ax::Node* dot = bar->getChildByTag(1);
    // The dot's position is relative to the bar, so the bar's own 100, 100 is added to reach the
    // dot's middle.
    press(100.0f + dot->getPositionX() + dot->getContentSize().width / 2.0f, 100.0f + dot->getContentSize().height / 2.0f);
    EXPECT_EQ(recorder.selections, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(marksShown(bar), 1u);
    EXPECT_TRUE(contents[1]->isVisible());
    EXPECT_FALSE(contents[0]->isVisible());
    bar->setDotScale(0.5f);
    frame();
    // A new scale rebuilds the dots in the next frame and reports tab 1 a second time, so a
    // delegate must accept an index it already has.
    EXPECT_EQ(recorder.selections, (std::vector<int64_t>{0, 1, 1}));
    bar->delegate = nullptr;
}

}
