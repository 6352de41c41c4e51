/*
 * Builds configurations from ValueMap sections, either the shared game fixture or small ones
 * written inline, and checks the items, emitters, entities, shapes, decay frames and biomes that
 * GameConfig derives from them. A test goes through load(), which keeps one configuration alive
 * and current, and then compares what the lookups return, mostly by pointer, because different
 * lookups must lead to the same object. Most tests that check log lines create their LogCapture
 * before load(), since counts and warnings are written while the section is read. The unknown-item
 * test creates it afterwards, to leave those lines out of its count.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>

#include "2d/sprites/SpriteFrame.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/GameFixture.h"
#include "support/LogCapture.h"
#include "support/RegisteredFrames.h"
#include "world/GameConfig.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/EntityConfig.h"
#include "world/definitions/Item.h"

namespace {

using ax::Value;
using ax::ValueMap;
using ax::ValueVector;
using kelvor::GameConfig;
using kelvor::Item;

class GameConfigTest : public testing::Test {
protected:
    // A configuration is released only if the test still has one: it is null when nothing was
    // loaded or when the test has already destroyed it.
    void TearDown() override
    {
        if (config)
            config->release();
        // Drops whatever the test body left in the autorelease pool, so that it does not live on
        // into the next test.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Replaces the configuration under test. On return the fixture holds the only reference left
    // from creation, so a single release() destroys the object; the returned pointer is borrowed.
    GameConfig* load(const ValueMap& section)
    {
        // The old configuration goes before the new one is created, because destroying a
        // configuration also clears the current one. In this order that cannot touch what create()
        // sets up.
        if (config)
            config->release();
        config = GameConfig::create(section);
        // create() hands back an autoreleased object. Without this retain, clearing the pool on
        // the next line would destroy it and leave config dangling.
        config->retain();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        return config;
    }

    // Wraps item definitions, keyed by item name, into a section that has nothing but items.
    static ValueMap withItems(ValueMap items) { return ValueMap{{"items", Value(std::move(items))}}; }

    // Null until load() runs; afterwards the fixture owns one reference to it.
    GameConfig* config = nullptr;
};

// Matches the beginning only, so the text after "in " or "took " is left unchecked.
bool hasLineStartingWith(const ax::test::LogCapture& log, const std::string& start)
{
    for (const std::string& line : log.texts()) {
        if (line.starts_with(start))
            return true;
    }
    return false;
}

TEST_F(GameConfigTest, TheFixtureSectionLoadsWithItsCountsAndEveryLookup)
{
    ax::test::LogCapture log;
    const ax::ValueMap fixture = kelvor::test::loadGameFixture();
    load(fixture);
    // Every task adds its own entries to the shared fixture: the counts follow its sections.
    const size_t emitters = fixture.at("emitters").asValueMap().size();
    const size_t items = fixture.at("items").asValueMap().size();

    EXPECT_TRUE(hasLineStartingWith(log, fmt::format("[GameConfig] Configured {} emitters in ", emitters)));
    // The fixture's items and the door's two change items; the lever's use-change item is not counted.
    EXPECT_TRUE(hasLineStartingWith(log, fmt::format("[GameConfig] Configured {} items in ", items + 2)));
    EXPECT_TRUE(hasLineStartingWith(log, "[GameConfig] Configured 6 entities in "));
    EXPECT_TRUE(hasLineStartingWith(log, "[GameConfig] Configuration took "));
    EXPECT_EQ(GameConfig::getCurrent(), config);

    Item* earth = config->getItemByName("base/earth");
    ASSERT_NE(earth, nullptr);
    EXPECT_EQ(config->getItem(2), earth);
    // Code 0 is an ordinary, valid code here, while a code without an item, such as 4, gives null.
    EXPECT_EQ(config->getItem(0), config->getItemByName("air"));
    EXPECT_EQ(config->getItem(4), nullptr);
    EXPECT_EQ(config->getItemByName("no-such-item"), nullptr);
    // One more than the logged count, because the lever's use-change item is stored with the
    // others even though the log line leaves it out.
    EXPECT_EQ(config->getItems().size(), items + 3);
    // Derived items take codes after the highest configured one, so this fixed number moves when
    // the fixture gets a higher code or another derived item. The counts above adapt by
    // themselves.
    EXPECT_EQ(config->getLastItemCode(), 1197);

    ASSERT_NE(config->getEmitter("dust"), nullptr);
    EXPECT_EQ(config->getEmitter(""), nullptr);
    EXPECT_EQ(config->getEmitter("nothing"), nullptr);
    // Emitter names in the section are resolved to the very objects that getEmitter() returns, for
    // items as well as for other emitters.
    EXPECT_EQ(config->getItemByName("liquid/water")->emitter, config->getEmitter("splash"));
    EXPECT_EQ(config->getEmitter("rain")->getCollisionEmitter(), config->getEmitter("splash"));

    ASSERT_NE(config->getEntityConfig(10), nullptr);
    EXPECT_EQ(config->getEntityConfig(10), config->getEntityConfigByName("crab"));
    EXPECT_EQ(config->getEntityConfig(-1), nullptr);
    EXPECT_NE(config->getEntityConfigByName("marker"), nullptr);

    // An item that is not derived from another can be its own inventory item, so the pointer is
    // set rather than null.
    EXPECT_EQ(config->getItemByName("ground/earth")->inventoryItem, config->getItemByName("ground/earth"));
    EXPECT_EQ(config->getDecaySingle().size(), 2u);
    EXPECT_EQ(config->getDecaySingle()[0], (std::vector<std::string>{"decay/single-1", "decay/single-2"}));
}

TEST_F(GameConfigTest, AnEmptySectionReportsNoDefinitions)
{
    ax::test::LogCapture log;
    load({});
    std::vector<std::string> lines = log.texts();
    // Exactly four lines: absent sections are read as empty without any warning.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("[GameConfig] Configured 0 emitters in "));
    EXPECT_TRUE(lines[1].starts_with("[GameConfig] Configured 0 items in "));
    EXPECT_TRUE(lines[2].starts_with("[GameConfig] Configured 0 entities in "));
    EXPECT_TRUE(lines[3].starts_with("[GameConfig] Configuration took "));
    // Not even code 0 is built in; it exists only when the section defines it.
    EXPECT_EQ(config->getItem(0), nullptr);
    EXPECT_TRUE(config->getShape("anything").empty());
    EXPECT_TRUE(config->getDecayFrames("earth").empty());
}

TEST_F(GameConfigTest, ChangeItemsTakeTheCodesAfterTheLastAndInheritOnlyWhenAsked)
{
    ValueMap inherited{{"inherit", Value(true)}, {"title", Value("Open")}};
    ValueMap plain{{"title", Value("Broken")}};
    // The 7 in the change list is not a map. It makes no item and uses up neither a code nor a
    // number in the names, so the plain map after it becomes door-change-2 and not door-change-3.
    ValueMap door{{"code", Value(5)}, {"title", Value("Door")}, {"layer", Value("front")}, {"material", Value("wood")},
                  {"size", Value(ValueVector{Value(1), Value(2)})},
                  {"change", Value(ValueVector{Value(inherited), Value(7), Value(plain)})}};
    // The second item has the highest code, 9, so the door's derived items start at 10 and not at
    // 6, right after the door's own 5.
    load(withItems({{"door", Value(door)}, {"other", Value(ValueMap{{"code", Value(9)}})}}));

    EXPECT_EQ(config->getLastItemCode(), 11);
    Item* base = config->getItemByName("door");
    ASSERT_EQ(base->changeItems.size(), 2u);
    Item* open = config->getItemByName("door-change-1");
    Item* broken = config->getItemByName("door-change-2");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(base->changeItems[0], open);
    EXPECT_EQ(open->code, 10);
    EXPECT_EQ(broken->code, 11);
    EXPECT_EQ(config->getItem(11), broken);
    EXPECT_EQ(open->baseItem, base);

    EXPECT_EQ(open->title, "Open");
    EXPECT_EQ(open->material, "wood");
    EXPECT_EQ(open->layer, kelvor::BlockLayer::Front);
    // The door has no "sprite" entry, so the inheriting item is given the base's name as its
    // sprite. The item that does not inherit has no such entry at all.
    EXPECT_EQ(open->config.at("sprite").asString(), "door");

    EXPECT_EQ(broken->title, "Broken");
    // Without "inherit" the material stays empty, yet the size and the inventory item still come
    // from the base.
    EXPECT_EQ(broken->material, "");
    EXPECT_EQ(broken->height, 2);
    EXPECT_EQ(broken->inventoryItem, base);
    EXPECT_EQ(broken->config.count("sprite"), 0u);
}

TEST_F(GameConfigTest, AUseChangeMapBecomesAnItemThatChangesBack)
{
    ValueMap onState{{"name", Value("lever-on")}, {"title", Value("Lever (on)")}, {"layer", Value("front")}};
    ValueMap lever{{"code", Value(3)}, {"size", Value(ValueVector{Value(1), Value(2)})},
                   {"use", Value(ValueMap{{"change", Value(onState)}, {"switch", Value(ValueMap{})}})}};
    // This change map has no "name" but still produces an item, which takes a code like any other.
    ValueMap nameless{{"code", Value(4)}, {"use", Value(ValueMap{{"change", Value(ValueMap{{"title", Value("x")}})}})}};
    load(withItems({{"lever", Value(lever)}, {"nameless", Value(nameless)}}));

    Item* base = config->getItemByName("lever");
    Item* on = config->getItemByName("lever-on");
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(base->useChangeItem, on);
    EXPECT_EQ(on->baseItem, base);
    // Codes 3 and 4 are configured, so the two change items get 5 and 6. Which one gets which is
    // left open, as the order of a ValueMap is not fixed; only the last code, 6, is certain.
    EXPECT_GT(on->code, 4);
    EXPECT_EQ(on->title, "Lever (on)");
    EXPECT_EQ(on->height, 2);
    EXPECT_EQ(on->inventoryItem, base);
    // The derived item gets a change use of its own that names the lever, which makes the switch
    // reversible. The base's switch use is not passed on.
    EXPECT_TRUE(on->hasUse(kelvor::ItemUse::Change));
    EXPECT_FALSE(on->hasUse(kelvor::ItemUse::Switch));
    EXPECT_EQ(ax::ValueMap(on->use.at("change").asValueMap()).at("name").asString(), "lever");
    EXPECT_NE(config->getItemByName(""), nullptr);
    EXPECT_EQ(config->getLastItemCode(), 6);
}

TEST_F(GameConfigTest, DerivedItemsStopWhenTheCodesRunOut)
{
    // The base has code 65534, so the first change item takes 65535, the largest 16-bit code. The
    // second has none left and is dropped; had the counter wrapped, it would have landed on code
    // 0, which is why getItem(0) must stay null.
    ValueVector changes{Value(ValueMap{}), Value(ValueMap{})};
    ax::test::LogCapture log;
    load(withItems({{"last", Value(ValueMap{{"code", Value(65534)}, {"change", Value(changes)}})}}));

    EXPECT_EQ(config->getLastItemCode(), 65535);
    EXPECT_EQ(config->getItemByName("last")->changeItems.size(), 1u);
    EXPECT_EQ(config->getItem(0), nullptr);
    EXPECT_TRUE(log.contains("No item code is left"));
}

TEST_F(GameConfigTest, AnItemReplacedUnderBothKeysStaysValidForItsDerivedItems)
{
    // The change item takes the name "a" from its own base, and b repeats code 5. The original can
    // therefore be displaced from both the name and the code lookup, and then be reachable only
    // through the derived item's baseItem.
    ValueMap self{{"code", Value(5)}, {"use", Value(ValueMap{{"change", Value(ValueMap{{"name", Value("a")}})}})}};
    load(withItems({{"a", Value(self)}, {"b", Value(ValueMap{{"code", Value(5)}})}}));

    // The name now leads to the derived item, not to the configured one.
    Item* derived = config->getItemByName("a");
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(derived->baseItem, nullptr);
    // Whichever of a and b came first, the original a is still a live object.
    EXPECT_EQ(derived->baseItem->name, "a");
    EXPECT_EQ(derived->baseItem->code, 5);
    EXPECT_EQ(derived->baseItem->useChangeItem, derived);
}

TEST_F(GameConfigTest, BiomesSubstituteSpriteNamesAndShapes)
{
    load(kelvor::test::loadGameFixture());
    ValueMap plain = config->getBiomeConfig("temperate");
    EXPECT_EQ(plain.at("precipitation").asString(), "rain");
    EXPECT_EQ(config->getBiomeConfig("plain").at("precipitation").asString(), "rain");
    // An unknown biome gives an empty map rather than failing.
    EXPECT_TRUE(config->getBiomeConfig("volcano").empty());

    EXPECT_EQ(config->getSpriteName("ground/earth"), "ground/earth");
    // Names are substituted only once a biome is set. The substitution also covers numbered
    // variants, which keep their suffix, while names the biome does not mention pass through
    // unchanged.
    config->setBiome("arctic");
    EXPECT_EQ(config->getSpriteName("ground/earth"), "ground/snow");
    EXPECT_EQ(config->getSpriteName("ground/earth-1"), "ground/snow-1");
    EXPECT_EQ(config->getSpriteName("tools/pickaxe"), "tools/pickaxe");

    // "building/ramp" and "ramp" are separate shapes, with two and three points, so this fails if
    // the lookup ignores the part before the slash.
    ASSERT_EQ(config->getShape("building/ramp").size(), 1u);
    EXPECT_EQ(config->getShape("building/ramp")[0].size(), 2u);
    ASSERT_EQ(config->getShape("ramp").size(), 1u);
    EXPECT_EQ(config->getShape("ramp")[0].size(), 3u);
    EXPECT_EQ(config->getShape("ramp")[0][2], ax::Vec2(80.0f, 80.0f));
    EXPECT_TRUE(config->getShape("missing").empty());

    ValueVector tabs = config->getCraftingCategories();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].asValueMap().at("name").asString(), "Building");
    EXPECT_EQ(tabs[1].asValueMap().at("name").asString(), "Tools");
}

TEST_F(GameConfigTest, ShapePointsAreScaledAndShortPointsSkipped)
{
    // Both axes are scaled by 0.8: (10, 20) becomes (8, 16), and x = -5.5 becomes -4.4. The second
    // point has one coordinate and the third has text where a number belongs; both are dropped,
    // and the outline goes on with the remaining two.
    ValueVector polygon{Value(ValueVector{Value(10), Value(20)}), Value(ValueVector{Value(5)}),
                        Value(ValueVector{Value("nan"), Value(1)}), Value(ValueVector{Value(-5.5), Value(0)})};
    load(ValueMap{{"shapes", Value(ValueMap{{"s", Value(ValueVector{Value(polygon)})}})}});
    const auto& shape = config->getShape("s");
    ASSERT_EQ(shape.size(), 1u);
    ASSERT_EQ(shape[0].size(), 2u);
    EXPECT_EQ(shape[0][0], ax::Vec2(8.0f, 16.0f));
    EXPECT_FLOAT_EQ(shape[0][1].x, -4.4f);
}

TEST_F(GameConfigTest, ShapeOutlinesPastTheVertexAndOutlineLimitsAreLeftOut)
{
    auto outline = [](size_t vertices) {
        ValueVector points;
        for (size_t i = 0; i < vertices; ++i)
            points.emplace_back(ValueVector{Value(double(i)), Value(double(i % 7))});
        return Value(std::move(points));
    };
    // The first outline is over the vertex limit and the second exactly on it. The limit is
    // inclusive, and the long outline is left out whole: had it been cut short, two outlines would
    // remain.
    ValueVector huge{outline(5000), outline(kelvor::GameConfig::kMaxShapeVertices)};
    // Three outlines more than allowed, each short enough by itself, so only the number of
    // outlines is tested here.
    ValueVector many(kelvor::GameConfig::kMaxShapeOutlines + 3, outline(3));
    ax::test::LogCapture capture;
    load(ValueMap{{"shapes", Value(ValueMap{{"huge", Value(huge)}, {"many", Value(many)}})}});
    ASSERT_EQ(config->getShape("huge").size(), 1u);
    EXPECT_EQ(config->getShape("huge")[0].size(), kelvor::GameConfig::kMaxShapeVertices);
    EXPECT_EQ(config->getShape("many").size(), kelvor::GameConfig::kMaxShapeOutlines);
    EXPECT_TRUE(capture.contains("shapes.huge"));
}

TEST_F(GameConfigTest, DecayMaterialsKeepOnlyTheFramesThatExist)
{
    // decay/rock-2 is absent on purpose. "rock" with a count of 3 asks for frames 1 to 3 and gets
    // the two that exist, in order and without a null in the gap.
    kelvor::test::RegisteredFrames frames{"decay/rock-1", "decay/rock-3", "decay/moss-1"};
    ValueVector rock{Value(ValueVector{Value("rock"), Value(3)}), Value(ValueVector{Value("short")})};
    // The moss entry is a bare name without a count, and still finds decay/moss-1.
    ValueMap materials{{"rock", Value(rock)}, {"moss", Value(ValueVector{Value("moss")})}};
    load(ValueMap{{"decay", Value(ValueMap{{"materials", Value(materials)}})}});

    const auto& rockFrames = config->getDecayFrames("rock");
    ASSERT_EQ(rockFrames.size(), 2u);
    EXPECT_EQ(rockFrames[0], frames.find("decay/rock-1"));
    EXPECT_EQ(rockFrames[1], frames.find("decay/rock-3"));
    EXPECT_EQ(config->getDecayFrames("moss").size(), 1u);
}

TEST_F(GameConfigTest, ACodeWithoutAnItemGivesTheSharedUnknownItemLoggedOnce)
{
    load(kelvor::test::loadGameFixture());
    // Starts after load(), so that the two lines expected below come from the lookups alone.
    ax::test::LogCapture log;
    Item* unknown = config->getItemOrUnknown(4000);
    EXPECT_EQ(config->getItemOrUnknown(4000), unknown);
    EXPECT_EQ(config->getItemOrUnknown(4001), unknown);
    EXPECT_EQ(config->getItemOrUnknown(2), config->getItem(2));
    ASSERT_NE(unknown, nullptr);
    // Callers get a real object instead of null, one that is invisible and has no shape, layer or
    // icon.
    EXPECT_FALSE(unknown->visible);
    EXPECT_EQ(unknown->shapeKind, kelvor::ShapeKind::None);
    EXPECT_EQ(unknown->layer, kelvor::BlockLayer::None);
    EXPECT_EQ(unknown->inventoryFrame, nullptr);
    EXPECT_EQ(config->getItemByName("unknown"), nullptr);
    // Three lookups missed, but with two different codes: 4000 is logged once although it was
    // asked for twice, and 4001 once.
    EXPECT_EQ(log.texts().size(), 2u);
    EXPECT_TRUE(log.contains("4000"));
}

TEST_F(GameConfigTest, ValuesOfTheWrongKindTakeTheirDefaultsWithAWarning)
{
    ValueMap badItem{{"code", Value("twelve")}, {"size", Value(ValueMap{})}, {"title", Value(ValueVector{})},
                     {"power", Value("nan")}};
    // 70000 does not fit into 16 bits and is cut to 70000 - 65536 = 4464, with a warning, instead
    // of falling back to 0. A width of 1000 is refused, and the height of 2 goes with it, so the
    // size becomes 1 by 1.
    ValueMap huge{{"code", Value(70000)}, {"size", Value(ValueVector{Value(1000), Value(2)})}};
    // Whole sections and entries of the wrong kind are left out: "x" is a number instead of a map
    // and gives no item, while the two valid maps beside it still load.
    ValueMap section{{"items", Value(ValueMap{{"bad", Value(badItem)}, {"huge", Value(huge)}, {"x", Value(3)}})},
                     {"emitters", Value(ValueVector{Value(1)})},
                     {"entities", Value("none")},
                     {"decay", Value(ValueMap{{"single", Value(ValueVector{Value(5)})}})}};
    ax::test::LogCapture log;
    load(section);

    Item* bad = config->getItemByName("bad");
    EXPECT_EQ(bad->code, 0);
    EXPECT_EQ(bad->width, 1);
    EXPECT_EQ(bad->title, "");
    EXPECT_EQ(bad->power, 0.0f);
    Item* big = config->getItemByName("huge");
    EXPECT_EQ(big->code, uint16_t(70000));
    EXPECT_EQ(big->width, 1);
    EXPECT_EQ(big->height, 1);
    EXPECT_EQ(config->getItemByName("x"), nullptr);
    EXPECT_TRUE(config->getEmitters().empty());
    EXPECT_TRUE(config->getEntities().empty());
    EXPECT_TRUE(config->getDecaySingle().empty());
    for (const char* fragment : {"item bad: \"code\"", "item bad: \"size\"", "item bad: \"title\"", "item bad: \"power\"",
                                 "item huge: \"code\"", "item huge: \"size\"", "\"items.x\"", "\"emitters\"",
                                 "\"entities\""})
        EXPECT_TRUE(log.contains(fragment)) << fragment;
}

TEST_F(GameConfigTest, DestroyingTheConfigurationClearsTheCurrentOne)
{
    load({});
    EXPECT_EQ(GameConfig::getCurrent(), config);
    // After load() the fixture's reference is the last one, so this destroys the configuration at
    // once.
    config->release();
    // Keeps TearDown() from releasing the destroyed object a second time.
    config = nullptr;
    EXPECT_EQ(GameConfig::getCurrent(), nullptr);
}

}
