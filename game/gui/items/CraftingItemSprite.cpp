/*
 * Shows a recipe as an icon that crafts on touch, and builds the tooltip rows for it. The
 * craftable flag is set from outside through setCraftable and read by activate, which still leaves
 * the final word to Player::craft. Tooltip lines are made afresh on each call from the recipe's
 * parts and the current player's skill.
 */
#include "gui/items/CraftingItemSprite.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/Log.h"
#include "base/actions/ScaleBy.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "gui/GameGui.h"
#include "gui/MultiLabel.h"
#include "base/AudioManager.h"
#include "base/ValueHelpers.h"
#include "world/Player.h"
#include "world/definitions/Item.h"
#include "world/definitions/Recipe.h"

namespace kelvor {

namespace {

constexpr const char* kTooltipFont = "console+hd.fnt";
const ax::Color3B kNoteTint(100, 80, 20);
constexpr float kIconEdge = 30.0f;
constexpr float kRowGap = 10.0f;

MultiLabel* makeLabel(const std::string& text, float scale, const ax::Color3B& tint)
{
    MultiLabel* label = MultiLabel::create(kTooltipFont, text);
    if (!label)
        return nullptr;
    label->setScale(scale);
    label->setColor(tint);
    return label;
}

float scaledWidth(const ax::Node* node)
{
    return node->getContentSize().width * node->getScaleX();
}

void playSound(const char* name)
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSound(name, 1.0f, 0.0f, 0.3f);
}

// Icon, "x{count}" and title in a row whose height is the icon's.
ax::Node* makePartRow(Item* item, int64_t count)
{
    if (!item->inventoryFrame) {
        ax::logWarn("{}[CraftingItemSprite] No inventory frame for crafting ingredient: {}\n", item->name);
        return nullptr;
    }
    ax::Sprite* icon = ax::Sprite::createWithSpriteFrame(item->inventoryFrame);
    MultiLabel* countLabel = makeLabel(fmt::format("x{}", count), 0.8f, ax::Color3B::BLACK);
    MultiLabel* title = makeLabel(GameGui::capServerText(item->title), 0.7f, ax::Color3B(92, 92, 92));
    if (!icon || !countLabel || !title)
        return nullptr;
    const ax::Size& size = icon->getContentSize();
    // The smaller ratio keeps the shape and fits both sides in 30: a 60x40 frame gives min(0.5,
    // 0.75) = 0.5, so 30x20. Smaller frames are enlarged the same way. An empty frame keeps scale
    // 1, which avoids dividing by zero.
    float fit = size.width > 0.0f && size.height > 0.0f ? std::min(kIconEdge / size.width, kIconEdge / size.height)
                                                        : 1.0f;
    icon->setScale(fit);
    icon->setAnchorPoint(ax::Vec2(0.0f, 0.5f));
    float iconHeight = size.height * fit;
    icon->setPosition(ax::Vec2(0.0f, iconHeight * 0.5f));
    countLabel->setAnchorPoint(ax::Vec2(0.0f, 0.5f));
    // With an icon 30 wide and a count 20 wide, the count starts at 40 and the title at 40 + 20 +
    // 10 = 70.
    countLabel->setPosition(ax::Vec2(size.width * fit + kRowGap, icon->getPositionY()));
    title->setAnchorPoint(ax::Vec2(0.0f, 0.5f));
    title->setPosition(ax::Vec2(countLabel->getPositionX() + scaledWidth(countLabel) + kRowGap,
        countLabel->getPositionY()));
    ax::Node* row = ax::Node::create();
    row->setAnchorPoint(ax::Vec2(0.0f, 0.5f));
    row->addChild(icon);
    row->addChild(countLabel);
    row->addChild(title);
    row->setContentSize(ax::Size(title->getPositionX() + scaledWidth(title), iconHeight));
    return row;
}

}

CraftingItemSprite* CraftingItemSprite::create(Recipe* recipe, bool retain)
{
    auto* sprite = new CraftingItemSprite();
    if (!sprite->initWithRecipe(recipe, retain)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

CraftingItemSprite::~CraftingItemSprite()
{
    // Releases only a reference this sprite took; ownsRecipe stays false when init fails early or
    // retain was not asked for.
    if (ownsRecipe)
        recipe->release();
}

bool CraftingItemSprite::initWithRecipe(Recipe* made, bool retain)
{
    // The null test must come first, since the recipe's item is read right after it.
    if (!made || !initWithItem(made->item))
        return false;
    recipe = made;
    if (retain) {
        recipe->retain();
        ownsRecipe = true;
    }
    setCraftable(false);
    return true;
}

void CraftingItemSprite::setCraftable(bool flag)
{
    craftable = flag;
    // Faded is 51 of 255, a fifth of full opacity.
    setOpacity(craftable ? kCraftableOpacity : kUncraftableOpacity);
}

void CraftingItemSprite::activate()
{
    if (!craftable)
        return;
    Player* player = Player::getCurrent();
    // The flag may be older than the player's state, so craft can still refuse; that, or having no
    // player, gives the error sound.
    if (!player || !player->craft(recipe)) {
        playSound("error");
        return;
    }
    // ScaleBy multiplies the scale it starts from. Without this reset, a second touch during the
    // bounce would start from an enlarged icon.
    stopAllActions();
    setScale(baseScale);
    runAction(ax::Sequence::createWithTwoActions(ax::ScaleBy::create(0.1f, 1.222f), ax::ScaleTo::create(0.1f, baseScale)));
    playSound("craft");
}

float CraftingItemSprite::appendPartRows(const std::vector<std::pair<Item*, int64_t>>& parts,
    ax::RetainedVector<ax::Node>& lines)
{
    // Two passes are needed because the common width is known only once all rows exist: rows 80
    // and 120 wide both end up 120.
    std::vector<ax::Node*> rows;
    float width = 0.0f;
    for (const auto& [part, count] : parts) {
        if (ax::Node* row = makePartRow(part, count)) {
            rows.push_back(row);
            width = std::max(width, row->getContentSize().width);
        }
    }
    for (ax::Node* row : rows) {
        row->setContentSize(ax::Size(width, row->getContentSize().height));
        lines.pushBack(row);
    }
    return width;
}

void CraftingItemSprite::appendTooltipLines(ax::RetainedVector<ax::Node>& lines)
{
    if (recipe->quantity > 1)
        if (MultiLabel* makes = makeLabel(fmt::format("Makes {}", recipe->quantity), 0.7f, kNoteTint))
            lines.pushBack(makes);
    float ingredientsWidth = appendPartRows(recipe->ingredients, lines);
    if (!recipe->helpers.empty()) {
        ax::Sprite* rule = ax::Sprite::createWithSpriteFrameName("white");
        MultiLabel* heading = makeLabel("Workshop Requirements", 0.7f, kNoteTint);
        // Gathered apart from lines because the rule and heading go above these rows, yet the
        // rule's length depends on their width.
        ax::RetainedVector<ax::Node> requirements;
        float requirementsWidth = appendPartRows(recipe->helpers, requirements);
        if (rule && heading) {
            float width = std::max({ingredientsWidth, requirementsWidth, scaledWidth(heading)});
            rule->setColor(kNoteTint);
            const ax::Size& size = rule->getContentSize();
            // Stretches the frame to the widest part and squeezes it to a height of 1: a 16x16
            // frame under a width of 120 gets scales 7.5 and 0.0625.
            rule->setScaleX(size.width > 0.0f ? width / size.width : 1.0f);
            rule->setScaleY(size.height > 0.0f ? 1.0f / size.height : 1.0f);
            lines.pushBack(rule);
            lines.pushBack(heading);
        }
        // The rows are added even when the rule or heading could not be made.
        for (ax::Node* row : requirements)
            lines.pushBack(row);
    }
    Player* player = Player::getCurrent();
    // The level line appears only while the current player falls short of the skill.
    if (player && !player->meetsCraftingSkill(item)) {
        std::string text = fmt::format("Level {} {}", item->craftingSkillLevel, ax_util::upperFirst(item->craftingSkill));
        if (MultiLabel* level = makeLabel(text, 0.6f, ax::Color3B(255, 50, 50)))
            lines.pushBack(level);
    }
}

}
