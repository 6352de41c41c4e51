/*
 * Checks how Recipe::create turns an item's ingredient and helper data into parts, each pairing an
 * item with a count. A fixture config supplies the items, and recipeOf looks one up by name and
 * builds its recipe. The cases cover bare names, counted pairs, the rare mark, items that yield no
 * recipe and entries of the wrong shape. The config stays retained for the whole test, since the
 * expectations compare against the very items it holds.
 */
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/GameFixture.h"
#include "world/GameConfig.h"
#include "world/definitions/Item.h"
#include "world/definitions/Recipe.h"

namespace {

using kelvor::GameConfig;
using kelvor::Recipe;

class RecipeTest : public testing::Test {
protected:
    void SetUp() override
    {
        config = GameConfig::create(kelvor::test::loadGameFixture());
        config->retain();
    }

    void TearDown() override
    {
        config->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    Recipe* recipeOf(const char* name) { return Recipe::create(config->getItemByName(name)); }

    GameConfig* config = nullptr;
};

TEST_F(RecipeTest, IngredientsAreNamesOrNameAndCountPairsOfKnownItems)
{
    Recipe* brick = recipeOf("building/brick");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->item, config->getItemByName("building/brick"));
    EXPECT_EQ(brick->quantity, 4);
    ASSERT_EQ(brick->ingredients.size(), 2u);
    EXPECT_EQ(brick->ingredients[0], Recipe::Part(config->getItemByName("base/earth"), 1));
    EXPECT_EQ(brick->ingredients[1], Recipe::Part(config->getItemByName("ground/earth"), 3));
    ASSERT_EQ(brick->helpers.size(), 1u);
    EXPECT_EQ(brick->helpers[0], Recipe::Part(config->getItemByName("building/workbench"), 1));
    EXPECT_FALSE(brick->hasRareIngredient);
    EXPECT_EQ(config->getItemByName("building/brick")->craftingSkill, "building");
}

TEST_F(RecipeTest, ARareIngredientMarksTheRecipe)
{
    Recipe* pistol = recipeOf("tools/pistol");
    ASSERT_NE(pistol, nullptr);
    EXPECT_TRUE(pistol->hasRareIngredient);
    EXPECT_EQ(pistol->quantity, 1);
    EXPECT_TRUE(pistol->helpers.empty());
}

TEST_F(RecipeTest, AnItemWithoutIngredientsHasNoRecipe)
{
    // An item without ingredients and a null item both give null, not an empty recipe, so a caller
    // has to test the pointer.
    EXPECT_EQ(recipeOf("base/earth"), nullptr);
    EXPECT_EQ(Recipe::create(nullptr), nullptr);
}

TEST_F(RecipeTest, MalformedIngredientsAreSkipped)
{
    // Three of the four entries are dropped: a list with a name but no count, a plain number and a
    // map. The last pair stays although its count is text: "2" is read as 2, which leaves one
    // part.
    ax::ValueVector ingredients{ax::Value(ax::ValueVector{ax::Value("base/earth")}), ax::Value(3),
                                ax::Value(ax::ValueMap{}), ax::Value(ax::ValueVector{ax::Value("base/sand"), ax::Value("2")})};
    kelvor::Item* odd = config->addItem("odd", ax::ValueMap{{"code", ax::Value(3000)},
                                                           {"ingredients", ax::Value(ingredients)},
                                                           {"crafting_helpers", ax::Value(ax::ValueVector{ax::Value("base/sand")})}});
    Recipe* recipe = Recipe::create(odd);
    ASSERT_NE(recipe, nullptr);
    ASSERT_EQ(recipe->ingredients.size(), 1u);
    EXPECT_EQ(recipe->ingredients[0], Recipe::Part(config->getItemByName("base/sand"), 2));
    EXPECT_TRUE(recipe->helpers.empty());
}

}
