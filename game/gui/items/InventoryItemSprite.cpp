/*
 * Shows a held item with its count in the lower right corner and turns a touch into a drag. The
 * count is two labels with the same text, a black one behind the other as a shadow, and
 * updateCount must keep them equal. The text is copied from the item at each updateCount call, so
 * a changed quantity shows only after the next one.
 */
#include "gui/items/InventoryItemSprite.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "gui/GameGui.h"
#include "gui/MultiLabel.h"
#include "base/ValueHelpers.h"
#include "ui/Label.h"
#include "world/InventoryItem.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

constexpr const char* kTooltipFont = "console+hd.fnt";
constexpr int64_t kThousandsFrom = 10000;
constexpr int64_t kMostThousands = 999;

void appendLine(ax::RetainedVector<ax::Node>& lines, const std::string& text, float scale, const ax::Color3B& tint)
{
    // Without a label the line is left out of the tooltip.
    MultiLabel* label = MultiLabel::create(kTooltipFont, text);
    if (!label)
        return;
    label->setScale(scale);
    label->setColor(tint);
    lines.pushBack(label);
}

}

InventoryItemSprite* InventoryItemSprite::create(InventoryItem* inventoryItem)
{
    auto* sprite = new InventoryItemSprite();
    if (!sprite->initWithInventoryItem(inventoryItem)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

std::string InventoryItemSprite::countText(int64_t quantity)
{
    if (quantity < kThousandsFrom)
        return fmt::format("{}", quantity);
    // Division drops the rest: 9999 stays "9999", 12999 becomes "12K" and 1500000 is capped to
    // "999K", which keeps the text to four characters from 10000 up.
    return fmt::format("{}K", std::min(quantity / 1000, kMostThousands));
}

bool InventoryItemSprite::initWithInventoryItem(InventoryItem* held)
{
    // The null test guards the getItem call beside it.
    if (!held || !initWithItem(held->getItem()))
        return false;
    inventoryItem = held;
    // Made with a single "0" so that the width measured below is that of one digit.
    countLabel = ax::Label::createWithBMFont(kCountFont, "0", ax::TextHAlignment::RIGHT, 0);
    countShadow = ax::Label::createWithBMFont(kCountFont, "0", ax::TextHAlignment::RIGHT, 0);
    if (!countLabel || !countShadow)
        return false;
    float width = getContentSize().width;
    float labelWidth = countLabel->getContentSize().width;
    // The digit "0" is a quarter of the icon wide.
    float scale = labelWidth > 0.0f ? width / (4.0f * labelWidth) : 1.0f;
    // Anchored at the lower right, so longer counts grow to the left and keep their right edge.
    countLabel->setAnchorPoint(ax::Vec2(1.0f, 0.0f));
    countLabel->setPosition(ax::Vec2(width, -6.0f));
    countLabel->setScale(scale);
    addChildWithZOrder(countLabel, 3);
    countShadow->setAnchorPoint(ax::Vec2(1.0f, 0.0f));
    // One unit left and up of the count, and one z step below it.
    countShadow->setPosition(countLabel->getPosition() + ax::Vec2(-1.0f, 1.0f));
    countShadow->setScale(scale);
    countShadow->setColor(ax::Color3B::BLACK);
    addChildWithZOrder(countShadow, 2);
    // Replaces the measuring "0" with the real count.
    updateCount();
    // Makes both labels fade along with the icon.
    setOpacityInheritedByChildren(true);
    return true;
}

void InventoryItemSprite::updateCount()
{
    std::string text = countText(inventoryItem->getQuantity());
    countLabel->setString(text);
    countShadow->setString(text);
}

void InventoryItemSprite::activate()
{
    // Without a current display the touch does nothing.
    if (GameGui* gui = GameGui::getCurrent())
        gui->beginDrag(this);
}

void InventoryItemSprite::appendTooltipLines(ax::RetainedVector<ax::Node>& lines)
{
    if (!item->inventoryType.empty())
        appendLine(lines, ax_util::upperFirst(GameGui::capServerText(item->inventoryType)), 0.7f, ax::Color3B(133, 0, 0));
    if (item->tooltip.empty())
        return;
    std::string text = GameGui::capServerText(item->tooltip);
    // The bar character marks a line break in item texts: "Sharp|Heavy" becomes two lines.
    std::replace(text.begin(), text.end(), '|', '\n');
    appendLine(lines, text, 0.6f, ax::Color3B(50, 50, 50));
}

}
