/*
 * Checks how an Item reads the keys of its definition, which flags it derives from them and when
 * two items connect. Apart from the last test, items are made with no config behind them, so the
 * results depend on the definition, the name and, for inventory frames, the registered frames. The
 * enumeration checks pin plain numbers, some of which matter elsewhere, such as the bit an unknown
 * use sets. The last test loads the game fixture, because connecting depends on codes and
 * continuity names.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/GameFixture.h"
#include "support/RegisteredFrames.h"
#include "world/GameConfig.h"
#include "world/definitions/Item.h"

namespace {

using ax::Value;
using ax::ValueMap;
using ax::ValueVector;
using kelvor::Item;

class ItemTest : public testing::Test {
protected:
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // The null first argument leaves the item without a config, so nothing has to be loaded or
    // released beyond the pool.
    static Item* make(ValueMap definition, const std::string& name = "thing")
    {
        return Item::create(nullptr, definition, name);
    }
};

TEST_F(ItemTest, EveryEnumerationTableHasItsNamesAndItsFallback)
{
    EXPECT_EQ(Item::parseAction(""), kelvor::ItemAction::None);
    EXPECT_EQ(Item::parseAction("mine"), kelvor::ItemAction::Mine);
    EXPECT_EQ(Item::parseAction("melee"), kelvor::ItemAction::Melee);
    EXPECT_EQ(Item::parseAction("skill reset"), kelvor::ItemAction::SkillReset);
    EXPECT_EQ(Item::parseAction("name change"), kelvor::ItemAction::NameChange);
    EXPECT_EQ(int(Item::parseAction("name change")), 14);
    // Unknown text gives 15, one past name change, so it can be told apart from the None of an
    // empty action. Case counts, as Mine shows.
    EXPECT_EQ(int(Item::parseAction("Mine")), 15);

    EXPECT_EQ(int(Item::parseDamageType("none")), 0);
    EXPECT_EQ(int(Item::parseDamageType("sonic")), 10);
    EXPECT_EQ(int(Item::parseDamageType("stink")), 13);
    // Unlike the actions, an unknown damage type shares its number with none.
    EXPECT_EQ(int(Item::parseDamageType("lava")), 0);

    const std::pair<const char*, int> mods[] = {{"tiling", 1}, {"rotation", 4}, {"decay", 5}, {"field", 6},
                                                {"change", 7}, {"sprite", 8}, {"stack", 9}, {"height", 10},
                                                {"Tiling", 0}, {"", 0}};
    for (const auto& [text, value] : mods)
        EXPECT_EQ(int(Item::parseMod(text)), value) << text;

    EXPECT_EQ(int(Item::parseUse("change")), 1);
    EXPECT_EQ(int(Item::parseUse("zone teleport")), 7);
    EXPECT_EQ(int(Item::parseUse("field_display")), 22);
    EXPECT_EQ(int(Item::parseUse("afterburner")), 23);
    // With a space instead of the underscore the name is unknown. The fallback is 24, one past
    // afterburner, and it serves as a bit number in the use mask.
    EXPECT_EQ(int(Item::parseUse("field display")), 24);

    EXPECT_EQ(int(Item::parseLayer("liquid")), 4);
    EXPECT_EQ(int(Item::parseLayer("Front")), 0);
    EXPECT_EQ(int(Item::parseSpecialPlacement("unique")), 5);
    EXPECT_EQ(int(Item::parseSpecialPlacement("framed")), 1);
    EXPECT_EQ(int(Item::parseSpecialPlacement("wall")), 0);
    EXPECT_EQ(int(Item::parseShapeKind("polygonal")), 2);
    EXPECT_EQ(int(Item::parseShapeKind("circle")), 0);
}

TEST_F(ItemTest, KeysAreReadWithTheirDefaults)
{
    Item* plain = make({});
    EXPECT_EQ(plain->width, 1);
    EXPECT_EQ(plain->height, 1);
    EXPECT_TRUE(plain->visible);
    EXPECT_EQ(plain->craftingQuantity, 1);
    EXPECT_EQ(plain->fieldable, kelvor::Fieldable::Always);
    EXPECT_EQ(plain->lightColor, ax::Color3B::WHITE);
    EXPECT_EQ(plain->color, ax::Color3B::WHITE);
    EXPECT_FALSE(plain->isPlaceable);
    EXPECT_EQ(plain->getRandomSound(), "");

    // Numbers too large for their field wrap: 65537 - 65536 leaves code 1, and 258 - 256 leaves
    // placeMod 2. The placing skill has one element of the two needed and is dropped, while the
    // mining pair is read.
    ValueMap definition{{"title", Value("Lamp")}, {"code", Value(65537)}, {"layer", Value("front")},
                        {"size", Value(ValueVector{Value(2), Value(3)})}, {"inventory_position", Value(ValueVector{Value(4), Value(7)})},
                        {"shape", Value("polygonal")}, {"light_color", Value("#102030")}, {"rotation", Value("mirror")},
                        {"light_position", Value(ValueVector{Value(0.5), Value(0.25)})}, {"place_mod", Value(258)},
                        {"mining_skill", Value(ValueVector{Value("mining"), Value(3)})}, {"field", Value(2)},
                        {"placing_skill", Value(ValueVector{Value("building")})}, {"attack_interval", Value(0.5)}};
    Item* lamp = make(definition, "lamp");
    EXPECT_EQ(lamp->title, "Lamp");
    EXPECT_EQ(lamp->code, 1);
    EXPECT_EQ(lamp->layer, kelvor::BlockLayer::Front);
    // Follows from the recognised layer; no key in the definition sets it.
    EXPECT_TRUE(lamp->isPlaceable);
    EXPECT_EQ(lamp->width, 2);
    EXPECT_EQ(lamp->height, 3);
    EXPECT_EQ(lamp->inventoryPosition[0], 4);
    EXPECT_EQ(lamp->inventoryPosition[1], 7);
    EXPECT_EQ(lamp->shapeKind, kelvor::ShapeKind::Polygonal);
    // The definition gives no separate name for the polygonal shape, so the item's own name is
    // used.
    EXPECT_EQ(lamp->shapeDefinition, "lamp");
    EXPECT_EQ(lamp->lightColor, ax::Color3B(0x10, 0x20, 0x30));
    EXPECT_FLOAT_EQ(lamp->lightPosition[1], 0.25f);
    EXPECT_TRUE(lamp->isMirrored);
    EXPECT_EQ(lamp->placeMod, 2);
    EXPECT_EQ(lamp->miningSkill, "mining");
    EXPECT_EQ(lamp->miningSkillLevel, 3);
    EXPECT_EQ(lamp->placingSkill, "");
    EXPECT_EQ(lamp->fieldRadius, 2);
    EXPECT_DOUBLE_EQ(lamp->attackInterval, 0.5);
}

TEST_F(ItemTest, ALightPositionThatIsNoFiniteOffsetInBlocksIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad element refuses the pair: 0.5 beside a NaN is not kept, and both offsets stay 0.
    // Infinity, a nested list and -40000 are refused too.
    const ValueVector refused[] = {
        {Value(1e10), Value(nan)}, {Value(0.5), Value(nan)}, {Value(-40000), Value(0)},
        {Value(std::numeric_limits<double>::infinity()), Value(1)}, {Value(ValueVector{}), Value(1)},
    };
    for (const ValueVector& position : refused) {
        Item* lamp = make({{"light_position", Value(position)}});
        EXPECT_EQ(lamp->lightPosition[0], 0.0f) << Value(position).getDescription();
        EXPECT_EQ(lamp->lightPosition[1], 0.0f) << Value(position).getDescription();
    }
    // The range is wide but limited: -32767 still passes, while -40000 above does not.
    Item* far = make({{"light_position", Value(ValueVector{Value(-32767), Value(2.5)})}});
    EXPECT_EQ(far->lightPosition[0], -32767.0f);
    EXPECT_EQ(far->lightPosition[1], 2.5f);
}

TEST_F(ItemTest, ListsThatNeedTwoElementsAreIgnoredWhenShorter)
{
    struct Case {
        const char* what;
        ValueMap definition;
        int width;
        int damage;
        std::string craftingSkill;
    };
    ValueVector sonic{Value("sonic"), Value(5)};
    ValueVector skill{Value("building"), Value(2)};
    ValueVector ingredients{Value("earth")};
    // An item's size needs both numbers, so a lone 2 leaves the width at 1, whereas an
    // EntityConfig accepts such a list. A crafting skill is read only when ingredients are present
    // as well. The damage 10 is the number of sonic.
    const Case cases[] = {
        {"short size", {{"size", Value(ValueVector{Value(2)})}}, 1, 0, ""},
        {"one-element damage", {{"field_damage", Value(ValueVector{Value("sonic")})}}, 1, 0, ""},
        {"damage pair", {{"field_damage", Value(sonic)}}, 1, 10, ""},
        {"skill without ingredients", {{"crafting_skill", Value(skill)}}, 1, 0, ""},
        {"skill with ingredients", {{"crafting_skill", Value(skill)}, {"ingredients", Value(ingredients)}}, 1, 0, "building"},
    };
    for (const Case& c : cases) {
        Item* item = make(c.definition);
        EXPECT_EQ(item->width, c.width) << c.what;
        EXPECT_EQ(int(item->fieldDamageType), c.damage) << c.what;
        EXPECT_EQ(item->craftingSkill, c.craftingSkill) << c.what;
    }
}

TEST_F(ItemTest, FieldableReadsPlacedNeverOrAlways)
{
    // Both false and the text natural give Never, while a null value counts like an absent key and
    // gives Always.
    const std::pair<Value, kelvor::Fieldable> cases[] = {
        {Value("placed"), kelvor::Fieldable::Placed}, {Value("natural"), kelvor::Fieldable::Never},
        {Value(false), kelvor::Fieldable::Never},     {Value(true), kelvor::Fieldable::Always},
        {Value(), kelvor::Fieldable::Always},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(make({{"fieldable", value}})->fieldable, expected) << value.getDescription();
}

TEST_F(ItemTest, FlagsAreDerivedAfterEveryKeyIsRead)
{
    struct Case {
        ValueMap definition;
        bool tool, consumable, accessory, placeable, equippable;
    };
    // A known layer makes the block row placeable, but not a tool, consumable or accessory, and
    // Front with a capital is no layer. An accessory by category is equippable only with an action
    // or a use, whereas one by inventory_type needs neither. The flags combine several keys, so
    // they can be worked out only once the map has been read.
    const Case cases[] = {
        {{{"category", Value("tools")}, {"layer", Value("front")}}, true, false, false, false, false},
        {{{"category", Value("consumables")}, {"layer", Value("base")}}, false, true, false, false, false},
        {{{"category", Value("accessories")}}, false, false, true, false, false},
        {{{"category", Value("accessories")}, {"action", Value("heal")}}, false, false, true, false, true},
        {{{"category", Value("accessories")}, {"use", Value(ValueMap{{"fly", Value(true)}})}}, false, false, true, false, true},
        {{{"inventory_type", Value("accessory")}, {"layer", Value("front")}}, false, false, true, false, true},
        {{{"category", Value("blocks")}, {"layer", Value("back")}}, false, false, false, true, false},
        {{{"layer", Value("Front")}}, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        Item* item = make(c.definition);
        std::string what = Value(c.definition).getDescription();
        EXPECT_EQ(item->isTool, c.tool) << what;
        EXPECT_EQ(item->isConsumable, c.consumable) << what;
        EXPECT_EQ(item->isAccessory, c.accessory) << what;
        EXPECT_EQ(item->isPlaceable, c.placeable) << what;
        EXPECT_EQ(item->isEquippableAccessory(), c.equippable) << what;
    }
}

TEST_F(ItemTest, UsesSetTheirBitsAndActionsTheirPredicates)
{
    Item* ladder = make({{"use", Value(ValueMap{{"climb", Value(true)}, {"dance", Value(1)}})}});
    // climb is bit 2 and the unknown dance sets the fallback bit 24, which gives 4 + 16777216 =
    // 16777220.
    EXPECT_EQ(ladder->useMask, (uint64_t(1) << 2) | (uint64_t(1) << 24));
    EXPECT_TRUE(ladder->isClimbable());
    // The number is taken modulo 64, so 88 asks for bit 24. Shifting a 64-bit value by 64 or more
    // is undefined in C++, so the reduction has to come before the shift.
    EXPECT_TRUE(ladder->hasUse(24u + 64u));
    EXPECT_FALSE(ladder->hasUse(0u));

    struct Case {
        const char* action;
        bool mining, swing, gun;
    };
    // The mining actions count as swinging too, melee swings without mining, and a gun does
    // neither.
    const Case cases[] = {{"mine", true, true, false}, {"dig", true, true, false}, {"smash", true, true, false},
                          {"melee", false, true, false}, {"gun", false, false, true}, {"heal", false, false, false}};
    for (const Case& c : cases) {
        Item* item = make({{"action", Value(c.action)}});
        EXPECT_EQ(item->isMiningTool(), c.mining) << c.action;
        EXPECT_EQ(item->isSwingTool(), c.swing) << c.action;
        EXPECT_EQ(item->isGun(), c.gun) << c.action;
    }
}

TEST_F(ItemTest, SoundsComeFromAStringOrAList)
{
    EXPECT_EQ(make({{"sound", Value("thud")}})->sounds, std::vector<std::string>{"thud"});
    // The number becomes text, but the map is dropped rather than kept as an empty sound that
    // getRandomSound could draw.
    Item* item = make({{"sound", Value(ValueVector{Value("a"), Value(7), Value(ValueMap{})})}});
    EXPECT_EQ(item->sounds, (std::vector<std::string>{"a", "7"}));
    std::set<std::string> drawn;
    // If both sounds are equally likely, 64 draws miss one of them with a chance of 2 to the power
    // -63, so a failure here points to a sound that is not being drawn.
    for (int i = 0; i < 64; ++i)
        drawn.insert(item->getRandomSound());
    EXPECT_EQ(drawn, (std::set<std::string>{"a", "7"}));
}

TEST_F(ItemTest, TheInventoryFrameFallsBackToTheUnknownFrameUnlessNamedEmpty)
{
    kelvor::test::RegisteredFrames frames{"inventory/unknown", "inventory/lamp", "icons/lamp"};
    // The frame named by the key comes first, then inventory/ with the item's name, then
    // inventory/unknown. A key that is present but empty asks for no frame and gives null,
    // although inventory/lamp and inventory/unknown are both registered.
    EXPECT_EQ(make({}, "lamp")->inventoryFrame, frames.find("inventory/lamp"));
    EXPECT_EQ(make({{"inventory_frame", Value("icons/lamp")}})->inventoryFrame, frames.find("icons/lamp"));
    EXPECT_EQ(make({}, "candle")->inventoryFrame, frames.find("inventory/unknown"));
    EXPECT_EQ(make({{"inventory_frame", Value("")}}, "lamp")->inventoryFrame, nullptr);
}

TEST_F(ItemTest, BaseNeighboursOfTheJoiningCodesConnectElseContinuityNamesDecide)
{
    kelvor::GameConfig* config = kelvor::GameConfig::create(kelvor::test::loadGameFixture());
    config->retain();
    // Continuity names depend on the biome, so this call has to come before connectsTo.
    config->setBiome("temperate");
    Item* sand = config->getItem(5);
    Item* earthFront = config->getItem(3);
    Item* earthBase = config->getItem(2);
    Item* brick = config->getItem(10);
    Item* air = config->getItem(0);

    EXPECT_TRUE(earthFront->connectsTo(sand));
    EXPECT_TRUE(brick->connectsTo(earthBase));
    EXPECT_FALSE(earthFront->connectsTo(brick));
    // A null neighbour is accepted and simply does not connect.
    EXPECT_FALSE(earthFront->connectsTo(nullptr));
    // Code 0 is below 2: only the continuity names decide.
    EXPECT_FALSE(air->connectsTo(sand));
    EXPECT_TRUE(earthFront->connectsTo(earthFront));
    // The stone's code 15 joins; the clay's 6 too; a back-layer neighbour never by code.
    EXPECT_TRUE(brick->connectsTo(config->getItem(15)));
    EXPECT_FALSE(sand->connectsTo(brick));
    // ItemTest has no config member, so the retain above is undone here. The checks are EXPECTs,
    // which carry on after a failure; an ASSERT would return early and skip this release.
    config->release();
}

}
