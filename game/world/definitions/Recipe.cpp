/*
 * Turns an item's raw ingredient and helper lists into item pointers with counts, looking names up
 * in the current GameConfig. This happens once, at creation, so the named items must be registered
 * by then; entries that don't resolve are dropped.
 */
#include "world/definitions/Recipe.h"

#include "world/GameConfig.h"
#include "world/definitions/DefinitionReader.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

Item* itemNamed(const ax::Value& name)
{
    GameConfig* config = GameConfig::getCurrent();
    if (!config || !DefinitionReader::isScalar(name))
        return nullptr;
    return config->getItemByName(name.asString());
}

// A [name, count] list of an item that exists.
bool readPart(const ax::Value& element, Recipe::Part& part)
{
    if (element.getType() != ax::Value::Type::VECTOR || element.asValueVector().size() < 2)
        return false;
    const ax::ValueVector& pair = element.asValueVector();
    part = {itemNamed(pair[0]), pair[1].asInt64(0)};
    return part.first != nullptr;
}

}

Recipe* Recipe::create(Item* item)
{
    auto* recipe = new Recipe();
    if (!recipe->initWithItem(item)) {
        delete recipe;
        return nullptr;
    }
    recipe->autorelease();
    return recipe;
}

Recipe::~Recipe() = default;

bool Recipe::initWithItem(Item* madeItem)
{
    // An item without ingredients has no recipe, so create returns null for it.
    if (!madeItem || madeItem->ingredients.empty())
        return false;
    item = madeItem;
    quantity = madeItem->craftingQuantity;
    for (const ax::Value& element : madeItem->ingredients) {
        Part part;
        // A bare name means one piece: "x" gives {x, 1}, while ["x", 3] gives {x, 3}.
        if (element.getType() == ax::Value::Type::STRING)
            part = {itemNamed(element), 1};
        else if (!readPart(element, part))
            continue;
        if (!part.first)
            continue;
        ingredients.push_back(part);
        // One ingredient of rarity 3 or more is enough; helpers don't count.
        hasRareIngredient = hasRareIngredient || part.first->rarity > 2;
    }
    for (const ax::Value& element : madeItem->craftingHelpers) {
        Part part;
        if (readPart(element, part))
            helpers.push_back(part);
    }
    // Succeeds even if no entry resolved, so ingredients may be empty.
    return true;
}

}
