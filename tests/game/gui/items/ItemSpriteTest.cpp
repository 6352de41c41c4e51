/*
 * Checks the item and recipe sprites and the icon bar by creating them directly and reading back
 * label texts, opacities, scales and running actions. Definitions come from the harness through
 * item, and hold places a stack where a sprite or recipe can find it. Whatever a click sends is
 * recorded in sink and looked up by message id. For tooltips a sprite appends its lines to a
 * vector the test owns, so a test that asks twice clears that vector in between.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "gui/GameGui.h"
#include "base/RetainedVector.h"
#include "gui/items/CraftingItemSprite.h"
#include "gui/items/IconBar.h"
#include "gui/items/InventoryItemSprite.h"
#include "gui/MultiLabel.h"
#include "support/InventoryHarness.h"
#include "ui/Label.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/definitions/Item.h"
#include "world/definitions/Recipe.h"

namespace {

using kelvor::CraftingItemSprite;
using kelvor::IconBar;
using kelvor::InventoryItemSprite;

class ItemSpriteTest : public kelvor::test::InventoryHarness {};

TEST_F(ItemSpriteTest, CountsShowInThousandsFromTenThousandUpTo999K)
{
    struct Case {
        int64_t quantity;
        const char* text;
    };
    // The thousands are cut, not rounded: 123456 gives 123K, and 999999 gives 999K where rounding
    // would give 1000K. 5000000 would be 5000K and is held at 999K. Zero and negative counts are
    // printed as they are.
    const Case cases[] = {{9999, "9999"}, {10000, "10K"}, {123456, "123K"}, {999999, "999K"}, {5000000, "999K"},
                          {-3, "-3"}, {0, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(InventoryItemSprite::countText(c.quantity), c.text) << c.quantity;

    kelvor::InventoryItem* stone = hold("base/stone", 12345, 2, 0);
    InventoryItemSprite* sprite = InventoryItemSprite::create(stone);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getCountLabel()->getString(), "12K");
    EXPECT_EQ(sprite->getCountShadow()->getString(), "12K");
    // The shadow is a second label with the same text, compared with the count label's position
    // rather than fixed coordinates, so moving the pair together keeps this passing.
    EXPECT_EQ(sprite->getCountShadow()->getPosition(), sprite->getCountLabel()->getPosition() + ax::Vec2(-1, 1));
}

TEST_F(ItemSpriteTest, AFractionalIconBarCutsItsLastIconAndBlinksBelowOne)
{
    IconBar* bar = IconBar::create("hud/heart", 4.5f);
    ASSERT_NE(bar, nullptr);
    // A value of 4.5 needs five icons: indices 0 to 3 are whole and index 4 is cut to half its
    // width.
    ASSERT_EQ(bar->getFrontIcons().size(), 5u);
    ax::Sprite* whole = bar->getFrontIcons()[3];
    ax::Sprite* half = bar->getFrontIcons()[4];
    float w = whole->getContentSize().width;
    EXPECT_FLOAT_EQ(half->getContentSize().width, w * 0.5f);
    float wholeLeft = whole->getPositionX() - w * 0.5f;
    // A position is an icon's middle, so half its own width is taken off to get the left edge. The
    // cut icon is w / 2 wide, which puts its middle w / 4 past the edge; neighbouring edges are 5
    // points apart.
    EXPECT_FLOAT_EQ(half->getPositionX() - half->getContentSize().width * 0.5f, wholeLeft + w + 5.0f)
        << "the cut icon keeps its left edge";
    EXPECT_EQ(bar->getBackIcons()[4]->getOpacity(), 128);

    bar->setValue(0.4f);
    EXPECT_GT(bar->getFrontIcons()[0]->getNumberOfRunningActions(), 1u) << "the first heart blinks";
    // Opacity runs from 50 when empty to 255 when full: 50 + 205 * 0.4 gives 132. The icons after
    // the one holding the fraction are fully transparent.
    EXPECT_EQ(bar->getFrontIcons()[0]->getOpacity(), uint8_t(50.0f + 205.0f * 0.4f));
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(bar->getFrontIcons()[i]->getOpacity(), 0) << i;

    bar->setValue(2.0f);
    // At exactly 2.0 the icon at index 2 is the current one with nothing in it, so it gets 50 +
    // 205 * 0 = 50 and not the 0 of the icons past it.
    EXPECT_EQ(bar->getFrontIcons()[2]->getOpacity(), 50) << "an icon reached exactly";
    EXPECT_EQ(bar->getFrontIcons()[0]->getNumberOfRunningActions(), 0u);
    EXPECT_FLOAT_EQ(bar->getFrontIcons()[2]->getScale(), 1.3f);
    // The actions are stopped by hand, so one found after the second call could only have been
    // started by that call.
    bar->getFrontIcons()[2]->stopAllActions();
    bar->setValue(2.0f);
    EXPECT_EQ(bar->getFrontIcons()[2]->getNumberOfRunningActions(), 0u) << "the same value restarts nothing";

    EXPECT_EQ(IconBar::create("hud/no-such-frame", 3.0f), nullptr);
}

TEST_F(ItemSpriteTest, ARecipeIconCraftsOnlyWhenCraftable)
{
    kelvor::Recipe* pistol = kelvor::Recipe::create(item("tools/pistol"));
    CraftingItemSprite* sprite = CraftingItemSprite::create(pistol, true);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getOpacity(), 51);
    hold("gems/diamond", 1, 2, 0);
    hold("base/stone", 1, 2, 0);
    // Cleared after the two holds, so a message caused by placing the items cannot be taken for a
    // craft.
    sink.clear();
    // Both ingredients are held by now, yet nothing is sent: the sprite goes by its own craftable
    // flag, which is still unset.
    sprite->activate();
    EXPECT_TRUE(sink.withId(19).empty()) << "not craftable yet";

    sprite->setCraftable(true);
    EXPECT_EQ(sprite->getOpacity(), 255);
    sprite->setScale(0.75f);
    sprite->activate();
    EXPECT_EQ(sink.withId(19).size(), 1u);
    // The click starts a bounce, so the current scale may differ for a while; the base scale is
    // what must stay at the value passed to setScale.
    EXPECT_FLOAT_EQ(sprite->getBaseScale(), 0.75f) << "the bounce returns to the scale set";
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
}

TEST_F(ItemSpriteTest, RecipeTooltipsListWhatTheyMakeTakeAndNeed)
{
    // Pistol: quantity 1, no workshop, no skill.
    CraftingItemSprite* pistol = CraftingItemSprite::create(kelvor::Recipe::create(item("tools/pistol")), true);
    ax::RetainedVector<ax::Node> lines;
    pistol->appendTooltipLines(lines);
    ASSERT_EQ(lines.size(), 2u) << "one row per ingredient";
    EXPECT_FLOAT_EQ(lines[0]->getContentSize().width, lines[1]->getContentSize().width) << "rows share a width";

    // Brick: makes 4, two ingredients, a workbench nearby and building level 2.
    CraftingItemSprite* brick = CraftingItemSprite::create(kelvor::Recipe::create(item("building/brick")), true);
    lines.clear();
    brick->appendTooltipLines(lines);
    ASSERT_EQ(lines.size(), 7u);
    // Reads the vector's present content. A line of another node type gives an empty string, so a
    // wrong order shows as a text mismatch and not as a null access.
    auto text = [&lines](size_t index) {
        auto* label = dynamic_cast<kelvor::MultiLabel*>(lines[index]);
        return label ? label->getSourceText() : std::string();
    };
    EXPECT_EQ(text(0), "Makes 4");
    EXPECT_EQ(text(4), "Workshop Requirements");
    EXPECT_EQ(text(6), "Level 2 Building");
    // The skill equals the required level exactly, which is enough. The same sprite is asked
    // again, so the lines must be worked out per call and not kept from creation.
    player->setSkill("building", 2);
    lines.clear();
    brick->appendTooltipLines(lines);
    EXPECT_EQ(lines.size(), 6u) << "the level line goes once the skill is met";
}


// Item texts come from the server: every tooltip line they fill is cut like the other server texts.
TEST_F(ItemSpriteTest, TooltipLinesFromItemTextsAreCapped)
{
    const size_t limit = kelvor::GameGui::kServerTextLimit;
    // Twenty times the limit, so a text that missed the cut cannot come near the expected size.
    const std::string huge(20 * limit, 'w');
    auto labelTexts = [](const ax::RetainedVector<ax::Node>& lines) {
        std::vector<std::string> texts;
        // Labels may sit deep inside a row node, so the whole subtree is walked. The std::function
        // gives the lambda a name by which it can call itself.
        std::function<void(ax::Node*)> collect = [&](ax::Node* node) {
            if (auto* label = dynamic_cast<kelvor::MultiLabel*>(node))
                texts.push_back(label->getSourceText());
            for (ax::Node* child : node->getChildren())
                collect(child);
        };
        for (ax::Node* line : lines)
            collect(line);
        return texts;
    };

    kelvor::Item* stone = item("base/stone");
    stone->inventoryType = huge;
    stone->tooltip = huge;
    ax::RetainedVector<ax::Node> lines;
    InventoryItemSprite::create(hold("base/stone", 1, 2, 0))->appendTooltipLines(lines);
    const std::vector<std::string> itemTexts = labelTexts(lines);
    ASSERT_EQ(itemTexts.size(), 2u);
    for (const std::string& text : itemTexts)
        EXPECT_EQ(text.size(), limit);

    kelvor::Recipe* pistol = kelvor::Recipe::create(item("tools/pistol"));
    // Without this check an empty ingredient list would let the last comparison pass as 0 == 0.
    ASSERT_FALSE(pistol->ingredients.empty());
    for (auto& [ingredient, count] : pistol->ingredients)
        ingredient->title = huge;
    lines.clear();
    CraftingItemSprite::create(pistol, true)->appendTooltipLines(lines);
    size_t titles = 0;
    for (const std::string& text : labelTexts(lines)) {
        EXPECT_LE(text.size(), limit);
        // Adds one for a text of exactly the limit, which here means a cut title. Other labels may
        // be shorter, hence the looser check above.
        titles += text.size() == limit;
    }
    EXPECT_EQ(titles, pistol->ingredients.size());
}

}
