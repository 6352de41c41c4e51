/*
 * Checks how an EntityConfig is built from a ValueMap: the defaults of absent keys, the conversion
 * of odd values and the lookup of animations by name. Most tests build a lone entity through make
 * and read its fields; the emitter test loads the game fixture instead, since its emitters are
 * looked up in a GameConfig. That config is kept in the test class, so TearDown can release it
 * even when a check ends the test early.
 */
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/GameFixture.h"
#include "world/GameConfig.h"
#include "world/definitions/EntityConfig.h"
#include "world/definitions/MutableEntityConfig.h"

namespace {

using ax::Value;
using ax::ValueMap;
using ax::ValueVector;
using kelvor::EntityConfig;
using kelvor::GameConfig;

class EntityConfigTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Null unless a test retained a config, so tests that only use make skip the release.
        // Clearing the pool drops the autoreleased objects, as no main loop does it between tests.
        if (config)
            config->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Takes the map by value so a test can pass a braced list. The result is not retained, so use
    // it only before TearDown clears the pool.
    static EntityConfig* make(ValueMap definition) { return EntityConfig::create(definition); }

    GameConfig* config = nullptr;
};

TEST_F(EntityConfigTest, AnEmptyDefinitionHasEveryDefault)
{
    EntityConfig* entity = make({});
    EXPECT_EQ(entity->code, -1);
    EXPECT_EQ(entity->size, ax::Vec2(0, 0));
    EXPECT_FLOAT_EQ(entity->scaleBase, 1.0f);
    EXPECT_TRUE(entity->flips);
    EXPECT_TRUE(entity->collides);
    EXPECT_FALSE(entity->ghostly);
    EXPECT_FALSE(entity->circleShape);
    EXPECT_TRUE(entity->animations.empty());
    EXPECT_EQ(entity->getAnimationIndex(""), -1);
    EXPECT_EQ(entity->getAnimationIndex("idle"), -1);
    EXPECT_EQ(entity->deathEmitter, nullptr);
    EXPECT_TRUE(entity->sounds.empty());
}

TEST_F(EntityConfigTest, ValuesAndTheirDerivedDefaults)
{
    struct Case {
        const char* what;
        ValueMap definition;
        float scaleBase;
        ax::Vec2 size;
        ax::Vec2 offset;
        bool circle;
    };
    // The size is cut to whole numbers, so 2.7 becomes 2, while the offset keeps its fraction and
    // has its y negated, so 0.5 becomes -0.5. A list with one element leaves y at 0. The shape is
    // compared with its case, so Circle is no circle.
    const Case cases[] = {
        {"scale base alone", {{"scale base", Value(2)}}, 2.0f, {0, 0}, {0, 0}, false},
        {"spine scale wins", {{"scale base", Value(2)}, {"spine_scale_base", Value(0.5)}}, 0.5f, {0, 0}, {0, 0}, false},
        {"size truncated", {{"size", Value(ValueVector{Value(2.7), Value(1)})}}, 1.0f, {2, 1}, {0, 0}, false},
        {"one-element size", {{"size", Value(ValueVector{Value(3)})}}, 1.0f, {3, 0}, {0, 0}, false},
        {"offset flipped", {{"spine_offset", Value(ValueVector{Value(0.25), Value(0.5)})}}, 1.0f, {0, 0}, {0.25f, -0.5f}, false},
        {"one-element offset", {{"spine_offset", Value(ValueVector{Value(1)})}}, 1.0f, {0, 0}, {1, 0}, false},
        {"circle", {{"shape", Value("circle")}}, 1.0f, {0, 0}, {0, 0}, true},
        {"Circle", {{"shape", Value("Circle")}}, 1.0f, {0, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        EntityConfig* entity = make(c.definition);
        EXPECT_FLOAT_EQ(entity->scaleBase, c.scaleBase) << c.what;
        EXPECT_EQ(entity->size, c.size) << c.what;
        EXPECT_EQ(entity->spineOffset, c.offset) << c.what;
        EXPECT_EQ(entity->circleShape, c.circle) << c.what;
    }
}

TEST_F(EntityConfigTest, SoundKeysBecomeListsOfStrings)
{
    // A lone value becomes a list of one, with the number 7 turned into text, but a null value
    // gives an empty list rather than one empty string.
    EntityConfig* entity = make({{"sound", Value("a")},
                                 {"ambient sound", Value(ValueVector{Value("b"), Value("c")})},
                                 {"death sound", Value(7)},
                                 {"power on", Value()},
                                 {"slots", Value(ValueVector{Value("head"), Value(2)})}});
    EXPECT_EQ(entity->sounds, std::vector<std::string>{"a"});
    EXPECT_EQ(entity->ambientSounds, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(entity->deathSounds, std::vector<std::string>{"7"});
    EXPECT_TRUE(entity->powerOnSounds.empty());
    EXPECT_EQ(entity->slots, (std::vector<std::string>{"head", "2"}));
}

TEST_F(EntityConfigTest, AnimationsComeFromEitherListAndTheLastOfANameIsFound)
{
    // The text entry is skipped without leaving a gap, so four elements give three animations and
    // the second walk lands at index 2. The sequence is taken from sequence_name, then spine_name,
    // then name: leap beats x, and the last entry falls back to walk.
    ValueVector animations{Value(ValueMap{{"name", Value("walk")}, {"spine_name", Value("walking")}}),
                           Value(ValueMap{{"name", Value("jump")}, {"sequence_name", Value("leap")},
                                          {"spine_name", Value("x")}, {"after", Value("fall")}, {"rotation", Value(15)}}),
                           Value("not-a-map"),
                           Value(ValueMap{{"name", Value("walk")}})};
    EntityConfig* entity = make({{"spine_animations", Value(animations)}});
    ASSERT_EQ(entity->animations.size(), 3u);
    EXPECT_EQ(entity->animations[0].sequence, "walking");
    EXPECT_EQ(entity->animations[1].sequence, "leap");
    EXPECT_EQ(entity->animations[1].after, "fall");
    EXPECT_FLOAT_EQ(entity->animations[1].rotation, 15.0f);
    EXPECT_EQ(entity->animations[2].sequence, "walk");
    EXPECT_EQ(entity->getAnimationIndex("walk"), 2);
    EXPECT_EQ(entity->getAnimationIndex("jump"), 1);

    // With both keys present the animations list replaces the spine list instead of adding to it,
    // hence one entry and not four.
    EntityConfig* preferred = make({{"spine_animations", Value(animations)},
                                    {"animations", Value(ValueVector{Value(ValueMap{{"name", Value("idle")}})})}});
    ASSERT_EQ(preferred->animations.size(), 1u);
    EXPECT_EQ(preferred->getAnimationIndex("idle"), 0);
}

TEST_F(EntityConfigTest, TheDeathEmitterFallsBackToTheDamageEmitter)
{
    config = GameConfig::create(kelvor::test::loadGameFixture());
    config->retain();
    EntityConfig* crab = config->getEntityConfig(10);
    ASSERT_NE(crab, nullptr);
    // Pointers are compared, so both fields must hold the very emitter object the config hands
    // out, not an equal copy.
    EXPECT_EQ(crab->damageEmitter, config->getEmitter("blood"));
    EXPECT_EQ(crab->deathEmitter, config->getEmitter("blood"));
    EXPECT_FLOAT_EQ(crab->scaleBase, 0.5f);
    EXPECT_EQ(crab->getAnimationIndex("walk"), 1);
    EXPECT_EQ(crab->animations[1].sequence, "scuttle");
    EXPECT_EQ(config->getEntityConfig(0)->entityClass, "avatar");
    EXPECT_TRUE(config->getEntityConfig(1)->ghostly);
}

TEST_F(EntityConfigTest, AMutableDefinitionTakesOnlyNonEmptySkins)
{
    kelvor::MutableEntityConfig* own = kelvor::MutableEntityConfig::create();
    EXPECT_EQ(own->code, -1);
    EXPECT_TRUE(own->collides);
    // Only the skin crosses over: the code 4 given here is not taken, so code is still -1 below.
    // The next merge has no skin and must leave A in place.
    own->merge(make({{"spine_skin", Value("A")}, {"code", Value(4)}}));
    own->merge(make({}));
    EXPECT_EQ(own->spineSkin, "A");
    EXPECT_EQ(own->code, -1);
    own->merge(make({{"spine_skin", Value("B")}}));
    EXPECT_EQ(own->spineSkin, "B");
    own->merge(nullptr);
    EXPECT_EQ(own->spineSkin, "B");
}

}
