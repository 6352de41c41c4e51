/*
 * Checks the helpers that read values out of nested maps by dotted path, merge maps, pick weighted
 * keys and mix colours. The getters share one lookup, which walks the path map by map and tries
 * other spellings of a key, and they return the caller's default when nothing suitable is found.
 * The random helpers draw from the engine's global generator, so the tests first seed it to make
 * the next draw known.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/Random.h"
#include "base/ValueHelpers.h"

namespace {

namespace util = kelvor::ax_util;
using ax::Value;
using ax::ValueMap;
using ax::ValueVector;

// Seeds the generator so that its next draw is exactly `draw` (inverting its linear step).
void seedForNextDraw(int draw)
{
    // Newton's iteration for the inverse of an odd number modulo 2^32. An odd number is its own
    // inverse in the lowest 3 bits, and each round doubles the correct bits: 6, 12, 24, 48. Four
    // rounds would cover 32 bits, so five are enough.
    uint32_t inverse = 214013u;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // Solves the generator's step backwards, so that after the next step the state is draw << 16,
    // whose upper half is the draw. The unsigned wrap-around is part of the arithmetic.
    ax::srand(((uint32_t(draw) << 16) - 2531011u) * inverse);
}

ValueMap nestedMap()
{
    ValueMap inner{{"b", Value(5)}, {"text", Value("12")}};
    ValueMap burning{{"level", Value(2)}};
    return ValueMap{{"a", Value(inner)},
                    {"n", Value(3)},
                    {"list", Value(ValueVector{Value(1), Value(2)})},
                    {"fire resistance", Value(burning)},
                    {"cold-resistance", Value(7)},
                    {"_hidden", Value(1)},
                    {" hidden", Value(2)}};
}

// The default comes back when the path ends on a map or a list, has an empty part, or tries to go
// on below a number, as "a.b.c" does below 5. Numeric text such as "12" is converted.
TEST(ValueHelpers, PathLookupDescendsOnlyThroughMaps)
{
    ValueMap map = nestedMap();
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"a.b", 5}, {"a.c", -1}, {"a", -1}, {"a.b.c", -1}, {"", -1}, {"a.", -1}, {".a", -1},
        {"a.text", 12}, {"n", 3}, {"list", -1}, {"missing.b", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::getInt(map, c.path, -1), c.expected) << c.path;
}

TEST(ValueHelpers, KeyVariantsPreferBlanksThenDashesButNotForLeadingUnderscore)
{
    ValueMap map = nestedMap();
    ValueMap none;
    EXPECT_EQ(util::getInt(util::getValueMap(map, "fire_resistance", none), "level", 0), 2);
    EXPECT_EQ(util::getInt(map, "fire_resistance.level", 0), 2);
    EXPECT_EQ(util::getInt(map, "cold_resistance", 0), 7);
    EXPECT_EQ(util::getInt(map, "_hidden", 0), 1);
    EXPECT_EQ(util::getInt(map, "_ghost", 0), 0);
    // " hidden" is still in the map with the value 2, so a result of 0 shows that the underscore
    // was not replaced by a blank.
    map.erase("_hidden");
    EXPECT_EQ(util::getInt(map, "_hidden", 0), 0) << "a leading underscore is only tried as written";

    // With both spellings present the blank one wins. The dashed one is found once the other is
    // gone.
    ValueMap both{{"a b", Value(1)}, {"a-b", Value(2)}};
    EXPECT_EQ(util::getInt(both, "a_b", 0), 1);
    both.erase("a b");
    EXPECT_EQ(util::getInt(both, "a_b", 0), 2);
}

TEST(ValueHelpers, TypedGettersConvertOrFallBackToTheDefault)
{
    ValueMap map = nestedMap();
    EXPECT_EQ(util::getString(map, "n", "d"), "3");
    EXPECT_EQ(util::getString(map, "list", "d"), "d");
    EXPECT_EQ(util::getString(map, "a", "d"), "d");
    EXPECT_EQ(util::getString(map, "missing", "d"), "d");
    EXPECT_EQ(util::getString(map, "a.text", "d"), "12");
    EXPECT_TRUE(util::getBool(map, "n", false));
    EXPECT_TRUE(util::getBool(map, "missing", true));
    EXPECT_EQ(util::getUnsigned(map, "a.b", 9u), 5u);
    EXPECT_EQ(util::getInt64(map, "a.text", 0), 12);
    EXPECT_EQ(util::getUInt64(map, "missing", 44u), 44u);
    EXPECT_FLOAT_EQ(util::getFloat(map, "a.b", 0.0f), 5.0f);
    EXPECT_DOUBLE_EQ(util::getDouble(map, "list", 1.5), 1.5);

    // The container getters return references, and the default is handed back the same way. It
    // must therefore outlive the result, which is why named locals are passed and addresses are
    // compared.
    ValueVector fallbackVector;
    ValueMap fallbackMap;
    const ValueVector& list = util::getValueVector(map, "list", fallbackVector);
    EXPECT_EQ(&list, &map.at("list").asValueVector()) << "a reference into the tree, not a copy";
    EXPECT_EQ(&util::getValueVector(map, "a", fallbackVector), &fallbackVector);
    EXPECT_EQ(&util::getValueMap(map, "n", fallbackMap), &fallbackMap);
    EXPECT_EQ(&util::getValueMap(map, "a", fallbackMap), &map.at("a").asValueMap());
    Value fallback(99);
    EXPECT_EQ(&util::getValueAtPath(map, "a.zz", fallback), &fallback);
}

TEST(ValueHelpers, MergeReplacesSharedKeysAndKeepsTheRest)
{
    ValueMap destination{{"keep", Value(1)}, {"shared", Value(2)}};
    // The source comes first and the destination second. A shared key takes over the new value
    // with its type, here text in place of a number.
    util::mergeValueMap(ValueMap{{"shared", Value("new")}, {"added", Value(3)}}, destination);
    EXPECT_EQ(destination.size(), 3u);
    EXPECT_EQ(destination.at("keep").asInt(), 1);
    EXPECT_EQ(destination.at("shared").asString(), "new");
    EXPECT_EQ(destination.at("added").asInt(), 3);
}

TEST(ValueHelpers, WeightedPickFollowsTheDrawAndGivesEmptyWhenNothingIsPicked)
{
    EXPECT_EQ(util::pickWeightedRandomKey(ValueMap{}), "");
    seedForNextDraw(100);
    // Proves the seeding helper itself before the picks below rely on it.
    EXPECT_EQ(ax::rand(), 100);

    seedForNextDraw(100);
    EXPECT_EQ(util::pickWeightedRandomKey(ValueMap{{"only", Value(1)}}), "only");
    seedForNextDraw(100);
    EXPECT_EQ(util::pickWeightedRandomKey(ValueMap{{"zero", Value(0)}}), "");
    // The highest draw scales to the full sum of the weights. A key is picked only while the draw
    // lies strictly below its running sum, so even a single key is missed here.
    seedForNextDraw(ax::randMax);
    EXPECT_EQ(util::pickWeightedRandomKey(ValueMap{{"only", Value(1)}}), "");

    // A one-in-four weight is picked for draws below a quarter of the range, whatever the map order.
    ValueMap weights{{"rare", Value(1)}, {"common", Value(3)}};
    // The map has no fixed order, so the expected key is worked out from whichever entry comes
    // first. With a sum of 4, the draws 8000 and 8200 scale to 0.98 and 1.001, and 24000 and 24700
    // to 2.93 and 3.02. They lie close around the limit whether the first weight is 1 or 3.
    std::string firstKey = weights.begin()->first;
    double firstWeight = weights.begin()->second.asDouble();
    for (int draw : {0, 8000, 8200, 24000, 24700, 32766}) {
        seedForNextDraw(draw);
        std::string expected = float(draw) / 32767.0f * 4.0 < firstWeight
                                   ? firstKey
                                   : (firstKey == "rare" ? "common" : "rare");
        EXPECT_EQ(util::pickWeightedRandomKey(weights), expected) << draw;
    }
}

TEST(ValueHelpers, ColoursFromIntegersAndHexText)
{
    // The four-channel form reads red from the top byte and alpha from the lowest. The
    // three-channel form ignores the top byte and starts with red one byte lower.
    auto c4 = util::color4BFromInt(0x11223344);
    EXPECT_EQ((std::array<int, 4>{c4.r, c4.g, c4.b, c4.a}), (std::array<int, 4>{17, 34, 51, 68}));
    auto c3 = util::color3BFromInt(0x11223344);
    EXPECT_EQ((std::array<int, 3>{c3.r, c3.g, c3.b}), (std::array<int, 3>{34, 51, 68}));
    // The top bit makes this a negative int, and red must still come out as 255.
    auto top = util::color4BFromInt(int(0xFF0000FFu));
    EXPECT_EQ(top.r, 255);
    EXPECT_EQ(top.a, 255);

    // Text that is not six digits long after an optional "#" gives white. Within six digits each
    // pair is read up to its first bad character: "zz" gives 0, "2g" gives 2 and "3h" gives 3.
    struct Case {
        const char* text;
        std::array<int, 3> expected;
    } cases[] = {
        {"#FF8000", {255, 128, 0}}, {"ff8000", {255, 128, 0}}, {"#FFF", {255, 255, 255}},
        {"12345", {255, 255, 255}}, {"", {255, 255, 255}},    {"FF8000FF", {255, 255, 255}},
        {"zz8000", {0, 128, 0}},    {"#0a0B0c", {10, 11, 12}}, {"1f2g3h", {31, 2, 3}},
    };
    for (const auto& c : cases) {
        auto color = util::color3BFromHexString(c.text);
        EXPECT_EQ((std::array<int, 3>{color.r, color.g, color.b}), c.expected) << c.text;
    }
}

// From 10 to 20 at 0.05 the change is 0.5, which is lost as an integer. With stepping on, the
// value still moves by one towards its goal, up to 11 or down to 19, so repeated small steps do
// not stall. Equal ends stay as they are.
TEST(ValueHelpers, InterpolationClampsAndStepsAtLeastOneUnit)
{
    struct Case {
        int a, b;
        float t;
        bool step;
        int expected;
    } cases[] = {
        {10, 20, 0.05f, true, 11}, {10, 20, 0.05f, false, 10}, {20, 10, 0.05f, true, 19},
        {10, 20, 2.0f, false, 20},  {10, 20, -1.0f, false, 10}, {10, 20, 0.5f, true, 15},
        {10, 10, 0.5f, true, 10},   {0, 255, 1.0f, true, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::lerpByte(c.a, c.b, c.t, c.step), c.expected) << c.a << "->" << c.b << " t=" << c.t;
    EXPECT_FLOAT_EQ(util::lerpClamped(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(util::lerpClamped(2.0f, 4.0f, 7.0f), 4.0f);

    auto stepped = util::lerpColor3B({10, 20, 30}, {20, 10, 30}, 0.05f, true);
    EXPECT_EQ((std::array<int, 3>{stepped.r, stepped.g, stepped.b}), (std::array<int, 3>{11, 19, 30}));
    // Full desaturation gives the mean of the channels: 255 / 3 = 85.
    auto grey = util::desaturateColor3B({255, 0, 0}, 1.0f);
    EXPECT_EQ((std::array<int, 3>{grey.r, grey.g, grey.b}), (std::array<int, 3>{85, 85, 85}));
    auto kept = util::desaturateColor3B({255, 0, 0}, 0.0f);
    EXPECT_EQ((std::array<int, 3>{kept.r, kept.g, kept.b}), (std::array<int, 3>{255, 0, 0}));
}

TEST(ValueHelpers, RandomColourStaysWithinHalfTheRangeAndClamps)
{
    // The seed fixes only the next draw, and red is expected to follow it: 250 + 20 is cut to 255.
    // Green is therefore checked against its bounds, 100 plus or minus half of 40.
    seedForNextDraw(ax::randMax);
    auto high = util::randomColor4B({250, 100, 100, 100}, {40, 40, 0, 255});
    EXPECT_EQ(high.r, 255) << "clamped above";
    EXPECT_GE(high.g, 80);
    EXPECT_LE(high.g, 120);
    EXPECT_EQ(high.b, 100) << "no range, no change";

    seedForNextDraw(0);
    auto low = util::randomColor4B({5, 100, 100, 100}, {40, 0, 0, 0});
    EXPECT_EQ(low.r, 0) << "the lowest draw takes off half the range, clamped at 0";
    // Leaves the shared generator at a plain seed instead of the crafted one.
    ax::srand(1);
}

}
