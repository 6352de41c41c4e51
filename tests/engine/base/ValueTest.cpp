/*
 * Pins down how ax::Value stores, converts, compares, copies and prints its kinds. Tables cover
 * the conversions, with one row per source value and one column per target type, while single
 * tests follow ownership through copies, moves and assignments from a value's own contents.
 * Container access depends on constness: a const read of the wrong kind yields shared empty
 * containers, a writable one a scratch container. The last tests fix the hash and key equality
 * that the string-keyed map uses for lookups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/Value.h"

using ax::Value;
using ax::ValueMap;
using ax::ValueMapIntKey;
using ax::ValueVector;
using Type = ax::Value::Type;

namespace {

// The reset must come first: on a value of another kind asIntKeyMap() hands out a scratch map, and
// the entries would be lost.
Value makeIntKeyMap(std::initializer_list<std::pair<const int, Value>> entries)
{
    Value value;
    value.reset(Type::INT_KEY_MAP);
    value.asIntKeyMap() = ValueMapIntKey(entries);
    return value;
}

}

TEST(Value, ConstructionSetsTheTypeWordOfItsSource)
{
    struct Case {
        Value value;
        Type type;
        uint32_t word;
    };
    // The four integer kinds share the low half-word 1 and differ in the bits above it: 0x20001 is
    // unsigned, 0x40001 is int64 and 0x60001 is uint64. An unsigned char is stored as UNSIGNED.
    const Case cases[] = {
        {Value(), Type::NONE, 0},
        {Value(static_cast<unsigned char>(200)), Type::UNSIGNED, 0x20001},
        {Value(-3), Type::INTEGER, 1},
        {Value(3u), Type::UNSIGNED, 0x20001},
        {Value(int64_t(-3)), Type::INT64, 0x40001},
        {Value(uint64_t(3)), Type::UINT64, 0x60001},
        {Value(1.5f), Type::FLOAT, 2},
        {Value(1.5), Type::DOUBLE, 3},
        {Value(true), Type::BOOLEAN, 4},
        {Value("text"), Type::STRING, 5},
        {Value(std::string_view("text")), Type::STRING, 5},
        {Value(std::string("text")), Type::STRING, 5},
        {Value(ValueVector{Value(1)}), Type::VECTOR, 6},
        {Value(ValueMap{{"a", Value(1)}}), Type::MAP, 7},
        {makeIntKeyMap({{1, Value(1)}}), Type::INT_KEY_MAP, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.getType(), c.type);
        EXPECT_EQ(uint32_t(c.value.getType()), c.word);
    }
    EXPECT_EQ(Value(static_cast<unsigned char>(200)).asUnsigned(), 200u);
}

TEST(Value, NullTextPointerGivesAnEmptyString)
{
    // The cast selects the text overloads. Building a std::string straight from a null pointer is
    // undefined, so the null has to be caught before that.
    const Value value(static_cast<const char*>(nullptr));
    EXPECT_EQ(value.getType(), Type::STRING);
    EXPECT_EQ(value.asString(), "");
    Value assigned(5);
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.getType(), Type::STRING);
    EXPECT_EQ(assigned.asStringView(), "");
}

TEST(Value, ConvertsBetweenKindsAsTheTableSays)
{
    struct Case {
        const char* name;
        Value value;
        int asInt;
        unsigned asUnsigned;
        int64_t asInt64;
        uint64_t asUInt64;
        double asDouble;
        bool asBool;
        const char* asString;
        unsigned char asByte;
    };
    // Integers narrow by dropping high bits: 2^32 + 7 becomes 7, and the byte of -5 is 251. Text
    // is parsed for the target type and clamps instead, so "12345678901" gives INT32_MAX as int
    // and 4294967295 as unsigned. A negative real becomes 0 as uint64, yet as unsigned it keeps
    // the low 32 bits of its signed value: -2.7 gives -2 and then 4294967294. The text 3.14159265
    // ends at 3.1415926, the cut that utils::atof makes.
    const Case cases[] = {
        {"int -5", Value(-5), -5, 4294967291u, -5, uint64_t(-5), -5.0, true, "-5", 251},
        {"int min", Value(INT32_MIN), INT32_MIN, 0x80000000u, INT32_MIN, uint64_t(int64_t(INT32_MIN)), -2147483648.0,
         true, "-2147483648", 0},
        {"unsigned max", Value(4294967295u), -1, 4294967295u, 4294967295, 4294967295u, 4294967295.0, true,
         "4294967295", 255},
        {"int64 2^32+7", Value(int64_t(4294967303)), 7, 7u, 4294967303, 4294967303u, 4294967303.0, true,
         "4294967303", 7},
        {"uint64 max", Value(UINT64_MAX), -1, 4294967295u, -1, UINT64_MAX, 18446744073709551615.0, true,
         "18446744073709551615", 255},
        {"float -2.7", Value(-2.7f), -2, 4294967294u, -2, 0, double(-2.7f), true, "-2.7", 254},
        {"float -1", Value(-1.0f), -1, 4294967295u, -1, 0, -1.0, true, "-1", 255},
        {"double 300.9", Value(300.9), 300, 300u, 300, 300, 300.9, true, "300.89999999999998", 44},
        {"bool true", Value(true), 1, 1u, 1, 1, 1.0, true, "true", 1},
        {"bool false", Value(false), 0, 0u, 0, 0, 0.0, false, "false", 0},
        {"text -5", Value("-5"), -5, 4294967291u, -5, uint64_t(-5), -5.0, true, "-5", 251},
        {"text long", Value("12345678901"), INT32_MAX, 4294967295u, 12345678901, 12345678901u, 12345678901.0, true,
         "12345678901", 255},
        {"text junk", Value("x12"), 0, 0u, 0, 0, 0.0, true, "x12", 0},
        {"text pi", Value("3.14159265"), 3, 3u, 3, 3, 3.1415926, true, "3.14159265", 3},
        {"text 0", Value("0"), 0, 0u, 0, 0, 0.0, false, "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUnsigned(), c.asUnsigned);
        EXPECT_EQ(c.value.asInt64(), c.asInt64);
        EXPECT_EQ(c.value.asUInt64(), c.asUInt64);
        EXPECT_EQ(c.value.asDouble(), c.asDouble);
        // The float column is derived from the double one. The float rows hold widened floats, so
        // narrowing them back gives the exact original.
        EXPECT_EQ(c.value.asFloat(), float(c.asDouble));
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
        EXPECT_EQ(c.value.asByte(), c.asByte);
    }
}

// Covers reals that a plain C++ cast may not convert, since casting an out-of-range value or NaN
// to an integer is undefined. The int, int64 and uint64 reads clamp to their own limits, while the
// unsigned read clamps to int64 and then keeps the low 32 bits. So 1e30 gives INT64_MAX and from
// that 4294967295, and -1e30 gives INT64_MIN and from that 0.
TEST(Value, RealsOutsideTheTargetRangeSaturateAndNanGivesZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double real;
        int asInt;
        unsigned asUnsigned;
        int64_t asInt64;
        uint64_t asUInt64;
    };
    const Case cases[] = {
        {nan, 0, 0u, 0, 0},
        {1e10, INT32_MAX, uint32_t(int64_t(1e10)), int64_t(1e10), uint64_t(1e10)},
        {-1e10, INT32_MIN, uint32_t(int64_t(-1e10)), int64_t(-1e10), 0},
        {1e30, INT32_MAX, uint32_t(INT64_MAX), INT64_MAX, UINT64_MAX},
        {-1e30, INT32_MIN, 0u, INT64_MIN, 0},
        {inf, INT32_MAX, uint32_t(INT64_MAX), INT64_MAX, UINT64_MAX},
        {-inf, INT32_MIN, 0u, INT64_MIN, 0},
        {2147483647.5, INT32_MAX, 2147483647u, 2147483647, 2147483647u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.real);
        // The other finite rows give the same results as float: 1e10 is 9765625 * 1024 and fits a
        // float exactly, and 1e30 stays far outside the 64-bit range.
        for (const Value& value : {Value(c.real), Value(float(c.real))}) {
            // As a float this rounds to 2147483648, so the unsigned and 64-bit columns would no
            // longer match.
            if (value.getType() == Type::FLOAT && c.real == 2147483647.5)
                continue;
            EXPECT_EQ(value.asInt(), c.asInt);
            EXPECT_EQ(value.asUnsigned(), c.asUnsigned);
            EXPECT_EQ(value.asInt64(), c.asInt64);
            EXPECT_EQ(value.asUInt64(), c.asUInt64);
        }
    }
    EXPECT_EQ(Value(nan).asByte(), 0);
    // The byte comes from the value clamped to int, INT32_MAX, whose low byte is 0xff. The low
    // byte of 10000000000 itself would be 0.
    EXPECT_EQ(Value(1e10).asByte(), 0xff);
    // NaN compares unequal to zero, and so counts as true.
    EXPECT_TRUE(Value(nan).asBool());
}

TEST(Value, TextToBoolIsFalseOnlyForZeroAndFalse)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // The comparison is exact and case-sensitive: "00" is not read as a number and "False" is not
    // folded to lower case.
    const Case cases[] = {{"0", false}, {"false", false}, {"", true}, {"False", true}, {"00", true}, {"no", true}};
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.text).asBool(true), c.expected) << '"' << c.text << '"';
}

TEST(Value, UnconvertibleKindsGiveTheCallersDefault)
{
    const Value map(ValueMap{{"a", Value(1)}});
    const Value vector(ValueVector{Value(1)});
    const Value none;
    // The default 7 could not come from the contents, which hold at most a 1. asString() takes no
    // default here and falls back to empty text.
    for (const Value* value : {&map, &vector, &none}) {
        EXPECT_EQ(value->asInt(7), 7);
        EXPECT_EQ(value->asUnsigned(7), 7u);
        EXPECT_EQ(value->asInt64(7), 7);
        EXPECT_EQ(value->asUInt64(7), 7u);
        EXPECT_EQ(value->asFloat(7.5f), 7.5f);
        EXPECT_EQ(value->asDouble(7.5), 7.5);
        EXPECT_TRUE(value->asBool(true));
        EXPECT_EQ(value->asByte(7), 7);
        EXPECT_EQ(value->asString(), "");
        EXPECT_TRUE(value->asStringView().empty());
    }
    // A view needs stored text to point into, and an int holds none, although asString() can build
    // its digits.
    EXPECT_TRUE(Value(5).asStringView().empty());
}

TEST(Value, RealsPrintWithSevenAndSeventeenDigits)
{
    struct Case {
        Value value;
        const char* text;
    };
    // Digits are significant ones, not decimals. 123456789.0f needs nine, so seven of them give
    // 1.234568 with an exponent. At 17 digits the double 0.1 shows its nearest binary value,
    // 0.10000000000000001.
    const Case cases[] = {
        {Value(0.1f), "0.1"},
        {Value(0.1), "0.10000000000000001"},
        {Value(1.0f / 3.0f), "0.3333333"},
        {Value(1e20f), "1e+20"},
        {Value(123456789.0f), "1.234568e+08"},
        {Value(2.5), "2.5"},
        {Value(-0.0), "-0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.asString(), c.text);
}

// Kinds must match before contents count, so 5 and 5u differ. Reals compare with a fixed tolerance
// of one epsilon: the float after 1 is about 1.2e-7 away and equal, the float after 1000 is about
// 6.1e-5 away and not. Equal infinities need an exact comparison as well, because their difference
// is NaN and passes no tolerance test.
TEST(Value, EqualityComparesTypeWordThenContents)
{
    const float nextAfterOne = std::nextafter(1.0f, 2.0f);
    const float nextAfterThousand = std::nextafter(1000.0f, 2000.0f);
    struct Case {
        const char* name;
        Value left;
        Value right;
        bool equal;
    };
    const Case cases[] = {
        {"none", Value(), Value(), true},
        {"int vs unsigned", Value(5), Value(5u), false},
        {"int vs float", Value(5), Value(5.0f), false},
        {"int64 vs uint64", Value(int64_t(5)), Value(uint64_t(5)), false},
        {"same int64", Value(int64_t(1) << 40), Value(int64_t(1) << 40), true},
        {"different int", Value(5), Value(6), false},
        {"float within epsilon", Value(1.0f), Value(nextAfterOne), true},
        {"float tolerance is absolute", Value(1000.0f), Value(nextAfterThousand), false},
        {"double within epsilon", Value(1.0), Value(1.0 + 2.220446049250313e-16), true},
        {"double apart", Value(1.0), Value(1.0 + 4.5e-16), false},
        {"same double infinity", Value(-HUGE_VAL), Value(-HUGE_VAL), true},
        {"same float infinity", Value(HUGE_VALF), Value(HUGE_VALF), true},
        {"opposite infinities", Value(HUGE_VAL), Value(-HUGE_VAL), false},
        {"NaN", Value(std::nan("")), Value(std::nan("")), false},
        {"bool", Value(true), Value(false), false},
        {"text", Value("ab"), Value("ab"), true},
        {"text prefix", Value("ab"), Value("abc"), false},
        {"vector", Value(ValueVector{Value(1), Value("x")}), Value(ValueVector{Value(1), Value("x")}), true},
        {"vector order", Value(ValueVector{Value(1), Value(2)}), Value(ValueVector{Value(2), Value(1)}), false},
        {"vector length", Value(ValueVector{Value(1)}), Value(ValueVector{Value(1), Value(2)}), false},
        {"map", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(1)}}), true},
        {"map value", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(2)}}), false},
        {"map key", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"b", Value(1)}}), false},
        {"empty map left", Value(ValueMap{}), Value(ValueMap{{"a", Value(1)}}), false},
        {"empty map right", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{}), false},
        {"map subset left", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), false},
        {"int-key map", makeIntKeyMap({{1, Value(1)}}), makeIntKeyMap({{1, Value(1)}}), true},
        {"int-key map count", makeIntKeyMap({}), makeIntKeyMap({{1, Value(1)}}), false},
        {"map vs int-key map", Value(ValueMap{}), makeIntKeyMap({}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are tried because a map comparison that walks one side alone would call a
        // subset equal in one direction.
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
    const Value nan(std::nan(""));
    // A value equals itself even when it holds NaN, while two separate NaN values differ.
    // Comparing an object with itself therefore does not look at the number.
    EXPECT_TRUE(nan == nan);
    EXPECT_FALSE(nan == Value(std::nan("")));
}

TEST(Value, CopiesAreDeepAndMovesLeaveTheSourceNone)
{
    Value original(ValueMap{{"list", Value(ValueVector{Value("a")})}});
    Value copy(original);
    // The change is made two levels down, so a copy that shared its inner vector would alter the
    // original as well.
    copy.asValueMap()["list"].asValueVector().push_back(Value("b"));
    EXPECT_EQ(original.asValueMap().at("list").asValueVector().size(), 1u);
    EXPECT_EQ(copy.asValueMap().at("list").asValueVector().size(), 2u);

    Value moved(std::move(copy));
    // Reading a moved-from value is deliberate: becoming NONE is part of the contract, for move
    // construction here and for move assignment below.
    EXPECT_EQ(copy.getType(), Type::NONE);
    EXPECT_EQ(moved.asValueMap().at("list").asValueVector().size(), 2u);

    Value target("old");
    target = std::move(moved);
    EXPECT_EQ(moved.getType(), Type::NONE);
    EXPECT_EQ(target.getType(), Type::MAP);
}

TEST(Value, SelfAssignmentLeavesTheValueUnchanged)
{
    Value value(ValueVector{Value("keep")});
    // Through the reference, source and destination are one object. An assignment that released
    // the old contents before reading the source would lose them.
    Value& alias = value;
    value = alias;
    EXPECT_EQ(value.asValueVector().at(0).asString(), "keep");
    value = std::move(alias);
    EXPECT_EQ(value.asValueVector().at(0).asString(), "keep");
}

// In these assignments the source lives inside the storage that the destination gives up. The part
// has to be taken out before the old container is released, or the assignment would read freed
// memory. The cases cover copying an element, moving one, viewing its text and moving a container
// out of one.
TEST(Value, AssigningAPartOfItselfKeepsThatPart)
{
    Value copied(ValueVector{Value(ValueMap{{"k", Value("v")}})});
    copied = copied.asValueVector()[0];
    EXPECT_EQ(copied, Value(ValueMap{{"k", Value("v")}}));

    Value nestedVector(ValueVector{Value(ValueVector{Value(1), Value(2)})});
    nestedVector = nestedVector.asValueVector()[0];
    EXPECT_EQ(nestedVector, Value(ValueVector{Value(1), Value(2)}));

    Value moved(ValueMap{{"k", Value("v")}});
    moved = std::move(moved.asValueMap()["k"]);
    EXPECT_EQ(moved.asString(), "v");

    Value text(ValueVector{Value("inner")});
    // The view owns nothing and points into the inner string, so its characters must be copied
    // before the vector goes away.
    text = text.asValueVector()[0].asStringView();
    EXPECT_EQ(text.asString(), "inner");

    Value elements(ValueMap{{"k", Value(ValueVector{Value(3)})}});
    elements = std::move(elements.asValueMap()["k"].asValueVector());
    EXPECT_EQ(elements, Value(ValueVector{Value(3)}));
}

TEST(Value, ScalarAndTextAssignmentSwitchesKind)
{
    Value value(ValueVector{Value(1)});
    value = 5;
    EXPECT_EQ(value.getType(), Type::INTEGER);
    EXPECT_EQ(value.asInt(), 5);
    value = true;
    EXPECT_EQ(value.getType(), Type::BOOLEAN);
    // A char pointer converts to bool by a built-in conversion, which C++ prefers over building a
    // string view. STRING here shows that text pointers are matched directly.
    value = "text";
    EXPECT_EQ(value.getType(), Type::STRING);
    value = std::string_view("other");
    EXPECT_EQ(value.asString(), "other");
}

TEST(Value, ContainerAssignmentTakesTheElementsAndEmptiesTheSource)
{
    Value value(5);
    ValueVector elements{Value(1), Value(2)};
    value = std::move(elements);
    // Standard containers generally promise just a valid, unspecified state after being moved
    // from; here an empty source is a rule of Value itself.
    EXPECT_TRUE(elements.empty());
    EXPECT_EQ(value.asValueVector().size(), 2u);

    ValueMap entries{{"a", Value(1)}};
    value = std::move(entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(value.asValueMap().size(), 1u);

    ValueMap more{{"b", Value(2)}};
    Value fromMap(std::move(more));
    EXPECT_TRUE(more.empty());
}

TEST(Value, ContainerAccessOnAnotherKindGivesTheSharedEmptyContainers)
{
    const Value text("not a container");
    // Addresses are compared, not contents: a const read of another kind returns the shared
    // objects themselves and makes no new container. Since they are shared, they have to stay
    // empty.
    EXPECT_EQ(&text.asValueVector(), &ax::ValueVectorNull);
    EXPECT_EQ(&text.asValueMap(), &ax::ValueMapNull);
    EXPECT_EQ(&text.asIntKeyMap(), &ax::ValueMapIntKeyNull);
    EXPECT_TRUE(ax::ValueVectorNull.empty());
    EXPECT_TRUE(ax::ValueMapNull.empty());
    EXPECT_EQ(ax::Value::Null.getType(), Type::NONE);

    EXPECT_TRUE(ax::ValueMapNull.empty());
}

TEST(Value, WritableContainerReadOfAnotherKindLeavesTheValueAsItWas)
{
    Value number(3);
    // The three writes land in scratch containers and not in the number. As the scratch is emptied
    // at the next read, a reference from an earlier read should not be kept for its contents.
    number.asValueMap()["x"] = 1;
    number.asValueVector().emplace_back(2);
    number.asIntKeyMap()[4] = 5;
    EXPECT_EQ(number, Value(3));
    EXPECT_TRUE(number.asValueMap().empty()) << "the scratch map is emptied at each read";
    EXPECT_TRUE(number.asValueVector().empty());
    EXPECT_TRUE(number.asIntKeyMap().empty());

    Value other("text");
    // Handing out the shared empty map for writing would let one caller's entries appear in later
    // const reads of other values.
    EXPECT_NE(&other.asValueMap(), &ax::ValueMapNull);
    EXPECT_EQ(other.asString(), "text");

    Value map(ValueMap{{"k", Value(1)}});
    map.asValueMap()["j"] = 2;
    EXPECT_EQ(map.asValueMap().size(), 2u) << "a value of the asked kind is still written in place";
}

TEST(Value, ResetAllocatesEmptyContainersAndClearGivesNone)
{
    Value value("text");
    // Resetting to the kind already held keeps the contents; a change of kind is what starts from
    // an empty or zero value.
    value.reset(Type::STRING);
    EXPECT_EQ(value.asString(), "text");
    // The order makes each reset change the kind, and ends on DOUBLE so that the zero can be
    // checked after the loop.
    for (Type type : {Type::VECTOR, Type::MAP, Type::INT_KEY_MAP, Type::STRING, Type::DOUBLE}) {
        value.reset(type);
        EXPECT_EQ(value.getType(), type);
    }
    EXPECT_EQ(value.asDouble(), 0.0);
    value.clear();
    EXPECT_EQ(value.getType(), Type::NONE);
}

TEST(Value, DescriptionPrintsTheTreeWithTabs)
{
    struct Case {
        Value value;
        const char* text;
    };
    // The text starts and ends with a newline. A nested container opens on its own line after "b:
    // ", one tab deeper, and vector elements carry their index as a label. The maps have one entry
    // at most, so the expected text does not depend on iteration order.
    const Case cases[] = {
        {Value(5), "\n5\n"},
        {Value(), "\n\n"},
        {Value(ValueVector{}), "\n[\n]\n"},
        {Value(ValueMap{{"a", Value(1)}}), "\n{\n\ta: 1\n}\n"},
        {Value(ValueMap{{"b", Value(ValueVector{Value(true)})}}), "\n{\n\tb: \n\t[\n\t\t0: true\n\t]\n}\n"},
        {Value(ValueVector{Value("x"), Value(0.5f)}), "\n[\n\t0: x\n\t1: 0.5\n]\n"},
        {makeIntKeyMap({{-4, Value("y")}}), "\n{\n\t-4: y\n}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.getDescription(), c.text);
}

TEST(Value, MapKeysHashWithFnv1a)
{
    EXPECT_EQ(hlookup::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(hlookup::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(hlookup::fnv1a64("foobar"), 0x85944171f73967e8ull);
    const ValueMap map{{"key", Value(1)}};
    EXPECT_EQ(map.hash_function()("key"), size_t(hlookup::fnv1a64("key")));
    // Looking up by string_view works without building a std::string, provided that a view and a
    // stored key with the same characters hash alike.
    EXPECT_EQ(map.find(std::string_view("key"))->second.asInt(), 1);
}

TEST(Value, MapHashAndKeyEqualityReadWordsExactlyAsBytes)
{
    // Every length around the eight- and four-byte steps, and a difference at every position.
    const std::string text = "entity.79183.name/with-a-longer-tail-0123456789";
    const hlookup::string_hash hash;
    const hlookup::equal_to equal;
    for (size_t length = 0; length <= 40; ++length) {
        const std::string key = text.substr(0, length);
        EXPECT_EQ(hash(key), size_t(hlookup::fnv1a64(key))) << length;
        // The second string has its own buffer, so equality has to come from the characters.
        EXPECT_TRUE(equal(key, std::string(key)));
        // The longer string starts with the whole key, so the lengths have to be compared too.
        // text has 47 characters, enough for the 41 needed at the last step.
        EXPECT_FALSE(equal(key, text.substr(0, length + 1)));
        for (size_t at = 0; at < length; ++at) {
            std::string other = key;
            // XOR with 0x20 flips one bit, so the byte is certain to change. Moving it along the
            // key also reaches the bytes left over after the last full word.
            other[at] = char(other[at] ^ 0x20);
            EXPECT_FALSE(equal(key, other)) << length << " " << at;
        }
    }
}
