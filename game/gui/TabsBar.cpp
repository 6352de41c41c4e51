/*
 * Keeps a list of tabs and draws one dot sprite for each, showing the content node of the selected
 * tab. Changes to the tabs or the look only set the dirty flag, and the next visit of a visible
 * bar calls rebuildDots, which recreates the dots and reapplies the selection through selectTab. A
 * dot's tag is its tab's index; selectTab finds dots by it and onTouchBegan reads the tapped tab
 * from it. The delegate is told at the end of selectTab, whether the call came from a tap, other
 * code or a rebuild.
 */
#include "gui/TabsBar.h"

#include <algorithm>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Camera.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/Touch.h"
#include "base/AudioManager.h"
#include "base/NodeHelpers.h"

namespace kelvor {

namespace {

// These tags belong to children of a dot, while the dots carry tab indices as children of the bar.
// The lookups start from different parents, so tab 2 and the mark do not clash.
constexpr int32_t kMarkTag = 2;
constexpr int32_t kIconTag = 3;

}

TabsBar* TabsBar::create()
{
    auto* bar = new TabsBar();
    if (!bar->init()) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

TabsBar::~TabsBar()
{
    if (touchListener)
        getEventDispatcher()->removeEventListener(touchListener);
}

bool TabsBar::init()
{
    if (!Node::init())
        return false;
    columns = 0;
    selectedIndex = -1;
    delegate = nullptr;
    setDotFrame("tabs/dot");
    setSelectedDotFrame("tabs/dot-selected");
    setDotScale(1.0f);
    dotColor = ax::Color3B::WHITE;
    selectedDotColor = ax::Color3B::WHITE;
    iconColor = ax::Color3B::WHITE;
    selectedIconColor = ax::Color3B::WHITE;
    dirty = true;
    touchListener = ax::EventListenerTouchOneByOne::create();
    // The listener is registered for the bar's whole life and captures this, so the destructor has
    // to remove it.
    touchListener->onTouchBegan = [this](ax::Touch* touch, ax::Event* event) { return onTouchBegan(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
    return true;
}

void TabsBar::addTab(ax::Node* content)
{
    addTab("", content);
}

void TabsBar::addTab(const std::string& iconFrameName, ax::Node* content)
{
    tabs.push_back(Tab{iconFrameName, content});
    if (content)
        content->setVisible(false);
    dirty = true;
    // The first tab becomes selected by index alone. Its content stays hidden until the next
    // rebuild calls selectTab.
    if (selectedIndex == -1)
        selectedIndex = int64_t(tabs.size() - 1);
}

void TabsBar::removeTab(size_t index)
{
    if (index >= tabs.size())
        return;
    tabs.erase(tabs.begin() + int64_t(index));
    dirty = true;
    // Keeps the index within the list: with three tabs and the last selected, removing that one
    // leaves two and moves the selection to 1. The dots catch up at the next rebuild.
    if (tabs.empty())
        selectedIndex = -1;
    else if (selectedIndex >= int64_t(tabs.size()))
        selectedIndex = int64_t(tabs.size()) - 1;
}

void TabsBar::setDotScale(float scale)
{
    // Compares first, because a rebuild discards and recreates all the dots; the other setters do
    // the same.
    if (scale != dotScale)
        dirty = true;
    dotScale = scale;
}

void TabsBar::setColumns(int64_t count)
{
    if (count != columns)
        dirty = true;
    columns = count;
}

void TabsBar::setDotFrame(std::string_view frameName)
{
    // An unknown name stores null, which makes rebuildDots leave the bar without dots.
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(frameName);
    if (frame != dotFrame)
        dirty = true;
    dotFrame = frame;
}

void TabsBar::setSelectedDotFrame(std::string_view frameName)
{
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(frameName);
    if (frame != selectedDotFrame)
        dirty = true;
    selectedDotFrame = frame;
}

void TabsBar::setSelectedDotColor(const ax::Color3B& color)
{
    if (color != selectedDotColor)
        dirty = true;
    selectedDotColor = color;
}

void TabsBar::setIconColor(const ax::Color3B& color)
{
    if (color != iconColor)
        dirty = true;
    iconColor = color;
}

void TabsBar::rebuildDots()
{
    // Removes all children, not just dots, so a node added to the bar from outside does not
    // survive a rebuild.
    removeAllChildrenWithCleanup(true);
    // Cleared before the work starts, so a change the delegate makes during selectTab below marks
    // the bar dirty again for the next visit.
    dirty = false;
    // Without dot frames there is nothing to draw or tap.
    if (!dotFrame || !selectedDotFrame)
        return;
    const int64_t count = int64_t(tabs.size());
    // Rounds up, so a part-filled row counts: 5 tabs in 3 columns give (5 + 2) / 3 = 2 rows. Fewer
    // than one column means a single row.
    const int64_t rows = columns >= 1 ? (count + columns - 1) / columns : 1;
    for (int64_t i = 0; i < count; ++i) {
        ax::Sprite* dot = ax::Sprite::createWithSpriteFrame(dotFrame);
        dot->setOpacityInheritedByChildren(true);
        dot->setAnchorPoint({0.0f, 0.0f});
        dot->setScale(dotScale);
        dot->setColor(dotColor);
        dot->setTag(int32_t(i));
        addChildWithZOrder(dot, 1);
        const float w = dot->getContentSize().width * dotScale;
        const float h = dot->getContentSize().height * dotScale;
        if (columns < 1)
            dot->setPositionXY(float(i) * w, 0.0f);
        else
            dot->setPositionXY(float(i % columns) * w, float(rows - 1) * h - float(i / columns) * h);
        ax::Sprite* mark = ax::Sprite::createWithSpriteFrame(selectedDotFrame);
        mark->setAnchorPoint({0.0f, 0.0f});
        mark->setColor(selectedDotColor);
        mark->setTag(kMarkTag);
        mark->setVisible(i == selectedIndex);
        dot->addChildWithZOrder(mark, 1);
        const Tab& tab = tabs[size_t(i)];
        if (tab.iconFrameName.empty())
            continue;
        ax::Sprite* icon = ax::Sprite::createWithSpriteFrameName(tab.iconFrameName);
        if (!icon)
            continue;
        icon->setPositionXY(w / 2.0f, h / 2.0f);
        icon->setTag(kIconTag);
        icon->setColor(i == selectedIndex ? selectedIconColor : iconColor);
        ax_util::scaleToSize(icon, ax::Size(0.7f * w, 0.7f * h), true);
        dot->addChildWithZOrder(icon, 2);
    }
    // The new dots already show the selection; this call also brings the content node's visibility
    // into line.
    if (selectedIndex != -1)
        selectTab(selectedIndex);
    const ax::Size untrimmed = dotFrame->getUntrimmedSize();
    const int64_t across = columns > 0 && columns < count ? columns : count;
    setContentSize(ax::Size(float(across) * untrimmed.width * dotScale, float(rows) * untrimmed.height * dotScale));
}

void TabsBar::selectTab(int64_t index)
{
    if (index < 0 || index >= int64_t(tabs.size()))
        return;
    // The old tab is hidden before the new one is shown, so selecting the current tab again ends
    // with its content visible. Missing dots are skipped, which lets this run before the first
    // rebuild.
    if (selectedIndex != -1) {
        if (ax::Node* dot = getChildByTag(int32_t(selectedIndex))) {
            if (ax::Node* mark = dot->getChildByTag(kMarkTag))
                mark->setVisible(false);
            if (ax::Node* icon = dot->getChildByTag(kIconTag))
                icon->setColor(iconColor);
        }
        if (size_t(selectedIndex) < tabs.size() && tabs[size_t(selectedIndex)].content)
            tabs[size_t(selectedIndex)].content->setVisible(false);
    }
    if (ax::Node* dot = getChildByTag(int32_t(index))) {
        if (ax::Node* mark = dot->getChildByTag(kMarkTag))
            mark->setVisible(true);
        if (ax::Node* icon = dot->getChildByTag(kIconTag))
            icon->setColor(selectedIconColor);
    }
    if (tabs[size_t(index)].content)
        tabs[size_t(index)].content->setVisible(true);
    // Stored before the delegate is called, so getSelectedIndex already returns the new tab there.
    selectedIndex = index;
    if (delegate)
        delegate->tabsBarDidSelectTab(this, index);
}

void TabsBar::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    // Runs before Node::visit so that the new dots are drawn in the same pass. A hidden bar stays
    // dirty until it is shown.
    if (isVisible() && dirty)
        rebuildDots();
    Node::visit(renderer, parentTransform, parentFlags);
}

bool TabsBar::onTouchBegan(ax::Touch* touch, ax::Event*)
{
    for (const ax::Node* node = this; node; node = node->getParent())
        if (!node->isVisible() || !node->isRunning())
            return false;
    for (ax::Node* dot : getChildren()) {
        const ax::Size& size = dot->getContentSize();
        // The test runs in the dot's own space, where its unscaled size is right whatever dotScale
        // is.
        if (!hitTestScreenPoint(touch->getLocation(), ax::Camera::getVisitingCamera(), dot->getTransformFromWorld(),
                                ax::Rect(0.0f, 0.0f, size.width, size.height), nullptr))
            continue;
        if (AudioManager* audio = AudioManager::getInstance())
            audio->playClick();
        selectTab(dot->getTag());
        return true;
    }
    return false;
}

}
