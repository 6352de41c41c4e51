/*
 * Checks how an Item turns the sprite keys of its definition into frames and continuity tables. A
 * test registers named frames, then loads a config and sets its biome, because frames are resolved
 * at setBiome and stay null before it. loadItem does this for a section with a single item, while
 * tests that need other connectors, many items or a change of biome build the config themselves.
 * Either way the config is kept in the test class for TearDown to release.
 */
#include <gtest/gtest.h>

#include "2d/sprites/SpriteFrame.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/GameFixture.h"
#include "support/LogCapture.h"
#include "support/RegisteredFrames.h"
#include "world/GameConfig.h"
#include "world/definitions/Item.h"

namespace {

using ax::SpriteFrame;
using ax::Value;
using ax::ValueMap;
using ax::ValueVector;
using kelvor::GameConfig;
using kelvor::Item;
using kelvor::test::RegisteredFrames;

class ItemSpritesTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (config)
            config->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // One item "thing" with the definition, in a section with the fixture's continuity maps.
    Item* loadItem(ValueMap definition, const std::string& biome = "plain")
    {
        ValueMap section = kelvor::test::loadGameFixture();
        section["items"] = Value(ValueMap{{"thing", Value(std::move(definition))}});
        // A test may call this several times, so the previous config is released before its
        // pointer is overwritten. Items from an earlier call should not be used afterwards.
        if (config)
            config->release();
        config = GameConfig::create(section);
        config->retain();
        config->setBiome(biome);
        return config->getItemByName("thing");
    }

    static ValueVector list(std::initializer_list<Value> values) { return ValueVector(values); }

    GameConfig* config = nullptr;
};

TEST_F(ItemSpritesTest, FrameListsRepeatEachNumberAndFallBackToTheBareBase)
{
    RegisteredFrames frames{"rock-1", "rock-2", "rock-3", "moss", "gem"};
    // The list holds base, count and repeat: 3 numbers shown 2 times each give 6 entries, in the
    // order 1, 1, 2, 2, 3, 3.
    Item* rock = loadItem({{"sprite", Value(list({Value("rock"), Value(3), Value(2)}))}});
    std::vector<SpriteFrame*> expected{frames.find("rock-1"), frames.find("rock-1"), frames.find("rock-2"),
                                       frames.find("rock-2"), frames.find("rock-3"), frames.find("rock-3")};
    EXPECT_EQ(rock->spriteFrames, expected);
    EXPECT_EQ(rock->spriteFrame, frames.find("rock-1"));
    // A frame list leaves the single sprite name empty, although spriteFrame is still set to the
    // first entry.
    EXPECT_EQ(rock->spriteName, "");

    // There is no moss-1, so the first entry falls back to moss itself. The second has no such
    // fallback and stays in the list as null, which keeps its length at 2.
    EXPECT_EQ(rock->buildFrameList("moss", 2, 1), (std::vector<SpriteFrame*>{frames.find("moss"), nullptr}));
    EXPECT_TRUE(rock->buildFrameList("moss", 0, 3).empty());
    // The length is held at 1024 entries. The plain product would be 2 to the power 80, which
    // wraps to 0 in 64 bits, so the limit cannot rest on multiplying first.
    EXPECT_EQ(rock->buildFrameList("moss", uint64_t(1) << 40, uint64_t(1) << 40).size(), 1024u);
}

TEST_F(ItemSpritesTest, TheSingleSpriteIsTheSpineSpriteTheSpriteOrTheName)
{
    RegisteredFrames frames{"gem", "gem-spine", "thing"};
    struct Case {
        ValueMap definition;
        const char* name;
    };
    // spine_sprite comes before sprite, and the item's own name is the last resort. The number 5
    // is not read as a frame name, so that row ends at thing, like the empty one.
    const Case cases[] = {
        {{{"sprite", Value("gem")}}, "gem"},
        {{{"sprite", Value("gem")}, {"spine_sprite", Value("gem-spine")}}, "gem-spine"},
        {{{"sprite", Value(5)}}, "thing"},
        {{}, "thing"},
    };
    for (const Case& c : cases) {
        Item* item = loadItem(c.definition);
        EXPECT_EQ(item->spriteName, c.name);
        EXPECT_EQ(item->spriteFrame, frames.find(c.name));
    }
}

TEST_F(ItemSpritesTest, ContinuityTablesHaveSeventeenListsOfPiecesFromTheMaps)
{
    RegisteredFrames frames{"stone-solo", "stone-straight-1", "stone", "stone-c3", "borders/stone-edge",
                            "borders/stone-corner"};
    Item* item = loadItem({{"sprite_continuity", Value("stone")}, {"border_continuity", Value("stone")}});
    const kelvor::ContinuityTable& pieces = item->spriteContinuity;
    ASSERT_EQ(pieces.size(), 17u);
    ASSERT_EQ(pieces[0].size(), 1u);
    EXPECT_EQ(pieces[0][0].frame, frames.find("stone-solo"));
    // "straight" exists only as its first numbered frame.
    ASSERT_EQ(pieces[5].size(), 2u);
    EXPECT_EQ(pieces[5][0].frame, frames.find("stone-straight-1"));
    EXPECT_EQ(pieces[5][0].rotation, 90);
    EXPECT_TRUE(pieces[5][0].flipX);
    EXPECT_FALSE(pieces[5][0].flipY);
    EXPECT_FALSE(pieces[5][1].flipX);
    EXPECT_TRUE(pieces[5][1].flipY);
    EXPECT_EQ(pieces[3][0].frame, frames.find("stone-c3"));
    EXPECT_EQ(pieces[3][0].rotation, 270);
    // A null suffix names the bare base; the connectors have no list 16.
    ASSERT_EQ(pieces[15].size(), 1u);
    EXPECT_EQ(pieces[15][0].frame, frames.find("stone"));
    EXPECT_TRUE(pieces[16].empty());
    EXPECT_TRUE(pieces[15][0].frames.empty());

    // The name stone serves both tables, but the border pieces are found under the borders/
    // prefix. Their maps also fill other lists: 0 is empty and 16 has three pieces, the reverse of
    // the table above.
    const kelvor::ContinuityTable& borders = item->borderContinuity;
    EXPECT_TRUE(borders[0].empty());
    ASSERT_EQ(borders[16].size(), 3u);
    EXPECT_EQ(borders[16][1].frame, frames.find("borders/stone-corner"));
    EXPECT_EQ(borders[16][1].rotation, 90);
    EXPECT_EQ(borders[1][0].frame, frames.find("borders/stone-edge"));
    EXPECT_TRUE(item->borderWholeness[16].empty());
}

TEST_F(ItemSpritesTest, PieceSuffixesAndAnimatedPieces)
{
    RegisteredFrames frames{"glow-", "glow-x-1", "glow-x-2", "glow-x-2-1"};
    // loadItem reads the fixture's connectors afresh, so replacing them means building the section
    // by hand.
    ValueMap section = kelvor::test::loadGameFixture();
    // A piece is a list of suffix, rotation and horizontal flip, and the later elements may be
    // left out.
    ValueVector nullPiece{Value(), Value(90), Value(true)};
    // In list 0 the empty suffix still gets its hyphen and names glow-, unlike a null suffix. List
    // 1 mixes a piece with an empty list and a number; those two are skipped, which leaves one
    // piece.
    ValueMap connectors{{"0", Value(list({Value(list({Value("")})), Value(list({Value("x"), Value(-90)}))}))},
                        {"1", Value(list({Value(nullPiece), Value(ValueVector{}), Value(7)}))}};
    section["connectors"] = Value(connectors);
    ValueMap definition{{"sprite_continuity_animation", Value(list({Value("glow"), Value(2)}))},
                        {"sprite_continuity_animation_opacity", Value(128)}};
    section["items"] = Value(ValueMap{{"thing", Value(definition)}});
    config = GameConfig::create(section);
    config->retain();
    config->setBiome("plain");
    Item* item = config->getItemByName("thing");

    const kelvor::ContinuityTable& table = item->animationContinuity;
    ASSERT_EQ(table[0].size(), 2u);
    EXPECT_EQ(table[0][0].frame, frames.find("glow-"));
    EXPECT_EQ(table[0][1].frame, frames.find("glow-x-1"));
    // The count of 2 in the definition gives glow-x-1 and glow-x-2, the first of which is also the
    // still frame. The registered glow-x-2-1 must not slip in.
    EXPECT_EQ(table[0][1].frames, (std::vector<SpriteFrame*>{frames.find("glow-x-1"), frames.find("glow-x-2")}));
    // The rotation is held in 16 unsigned bits, so -90 is stored as 65446.
    EXPECT_EQ(table[0][1].rotation, uint16_t(-90));
    ASSERT_EQ(table[1].size(), 1u);
    EXPECT_EQ(table[1][0].rotation, 90);
    EXPECT_TRUE(table[1][0].flipX);
    EXPECT_EQ(item->animationContinuityOpacity, 128u);
}

TEST_F(ItemSpritesTest, BackgroundAnimationMaskAndExternalBorders)
{
    RegisteredFrames frames{"wall-1", "wall-2", "fire-1", "fire-2", "masks/round", "masks/border-external-1",
                            "masks/border-external-12", "edge-1"};
    Item* item = loadItem({{"background", Value(list({Value("wall"), Value(2)}))},
                           {"sprite_animation", Value(list({Value("fire"), Value(2)}))},
                           {"sprite_animation_color", Value("ff0000")},
                           {"mask", Value("masks/round")},
                           {"border_continuity_external", Value(true)}});
    EXPECT_EQ(item->backgroundFrames.size(), 2u);
    EXPECT_EQ(item->backgroundFrame, frames.find("wall-1"));
    EXPECT_EQ(item->animationFrames, (std::vector<SpriteFrame*>{frames.find("fire-1"), frames.find("fire-2")}));
    EXPECT_EQ(item->animationColor, ax::Color3B(255, 0, 0));
    EXPECT_EQ(item->maskFrame, frames.find("masks/round"));
    // The value true asks for twelve numbered frames. Missing ones stay as null in their place, so
    // index 11 is still frame 12.
    ASSERT_EQ(item->borderExternalFrames.size(), 12u);
    EXPECT_EQ(item->borderExternalFrames[0], frames.find("masks/border-external-1"));
    EXPECT_EQ(item->borderExternalFrames[1], nullptr);
    EXPECT_EQ(item->borderExternalFrames[11], frames.find("masks/border-external-12"));

    Item* listed = loadItem({{"border_continuity_external", Value(list({Value("edge"), Value(1)}))},
                             {"mask", Value(list({Value("masks/round")}))}});
    EXPECT_EQ(listed->borderExternalFrames, std::vector<SpriteFrame*>{frames.find("edge-1")});
    // A mask list with one element is ignored, even though the frame it names is registered.
    EXPECT_TRUE(listed->maskFrames.empty());
    EXPECT_EQ(listed->maskFrame, nullptr);
}

TEST_F(ItemSpritesTest, TheBiomeSubstitutesFramesAndContinuityNames)
{
    RegisteredFrames frames{"ground/earth-1", "ground/snow", "ground/snow-1", "ground/earth"};
    config = GameConfig::create(kelvor::test::loadGameFixture());
    config->retain();
    Item* earth = config->getItemByName("ground/earth");
    EXPECT_EQ(earth->spriteFrame, nullptr) << "no sprites before a biome is set";

    // The Item stays the same object while setBiome swaps its frames and continuity name, so a
    // frame pointer read earlier belongs to the old biome.
    config->setBiome("temperate");
    EXPECT_EQ(earth->spriteFrames[0], frames.find("ground/earth-1"));
    EXPECT_EQ(earth->continuityName, "ground/earth");

    config->setBiome("arctic");
    EXPECT_EQ(earth->spriteFrames[0], frames.find("ground/snow-1"));
    EXPECT_EQ(earth->spriteFrame, frames.find("ground/snow-1"));
    EXPECT_EQ(earth->continuityName, "ground/snow");
}

TEST_F(ItemSpritesTest, OneBiomesFramesStopAtTheBudgetWithOneWarning)
{
    ValueMap items;
    // Each item asks for 1024 entries, in total 1100 * 1024 = 1126400, to run into the budget. No
    // frame x is registered, so the entries are null and still count.
    for (int i = 0; i < 1100; ++i)
        items["item" + std::to_string(i)] = Value(ValueMap{{"code", Value(i)}, {"sprite", Value(list({Value("x"), Value(1024)}))}});
    config = GameConfig::create(ValueMap{{"items", Value(items)}});
    config->retain();
    // Capturing starts after the load, so the single text expected below comes from setBiome.
    ax::test::LogCapture log;
    config->setBiome("plain");
    size_t entries = 0;
    for (const auto& entry : config->getItems())
        entries += entry.second->spriteFrames.size();
    EXPECT_EQ(entries, GameConfig::kFrameBudget);
    EXPECT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.contains("sprite frames"));

    // The next biome starts with the whole budget again.
    config->setBiome("arctic");
    entries = 0;
    for (const auto& entry : config->getItems())
        entries += entry.second->spriteFrames.size();
    EXPECT_EQ(entries, GameConfig::kFrameBudget);
}

}
