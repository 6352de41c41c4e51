/*
 * Checks the MessagePack writer and reader against bytes written out by hand and against the
 * msgpack-c library. The table tests go through small helpers that turn values into hex text and
 * back, or return the message of a refused input. Malformed, cut off or too deeply nested input
 * has to end in a ParseException. The last test sends random trees both ways: our bytes are read
 * by msgpack-c and converted with fromObject(), and bytes made by packWithMsgpackC() are read by
 * our reader.
 */
#include <gtest/gtest.h>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include <bit>
#include <random>
#include <string>

#include "support/MsgpackTestValues.h"
#include "shell/wire/MsgpackReader.h"
#include "shell/wire/MsgpackWriter.h"

namespace {

using Type = ax::Value::Type;
using kelvor::test::fromHex;
using kelvor::test::sameValue;
using kelvor::test::toHex;
namespace mp = kelvor::msgpack;

// Gives the bytes as spaced hex text, so a failed comparison shows both byte strings in readable
// form.
std::string packed(const ax::Value& value)
{
    std::vector<uint8_t> bytes;
    mp::packValue(bytes, value);
    return toHex(bytes);
}

// Header plus the first few bytes only, for long containers.
std::string packedHead(const ax::Value& value, size_t count)
{
    std::vector<uint8_t> bytes;
    mp::packValue(bytes, value);
    // The minimum matters for short output: resize() with a larger count would append zero bytes
    // that were never written.
    bytes.resize(std::min(bytes.size(), count));
    return toHex(bytes);
}

ax::Value unpacked(std::string_view hex)
{
    // The reader is given only a pointer and a length, so the bytes stay in a local for as long as
    // it reads.
    std::vector<uint8_t> bytes = fromHex(hex);
    mp::Reader reader(bytes.data(), bytes.size());
    return mp::unpackValue(reader);
}

// Returns the text of the ParseException, or "no error", which matches none of the expected
// messages. An exception of another type is not caught and fails the test. asArray picks the entry
// point, since unpackArray() has its own message for a first byte that is no array.
std::string parseError(std::string_view hex, bool asArray)
{
    std::vector<uint8_t> bytes = fromHex(hex);
    mp::Reader reader(bytes.data(), bytes.size());
    try {
        if (asArray)
            mp::unpackArray(reader);
        else
            mp::unpackValue(reader);
    } catch (const mp::ParseException& error) {
        return error.what();
    }
    return "no error";
}

TEST(MsgpackWriter, WritesEachKindWithItsTypeBytes)
{
    struct Case {
        ax::Value value;
        const char* hex;
    };
    // The value's kind picks the form as well as its size: a signed 5 is the single byte 05, an
    // unsigned 5 is cc 05. Signed values from -32 to 127 fit in one byte, so -33 is the first to
    // need d0. Positive signed values above 127 take the unsigned forms, as 128 does with cc 80.
    const Case cases[] = {
        {ax::Value(), "c0"},
        {ax::Value(false), "c2"},
        {ax::Value(true), "c3"},
        {ax::Value(1.5f), "ca 3f c0 00 00"},
        {ax::Value(-2.25), "cb c0 02 00 00 00 00 00 00"},
        {ax::Value(5), "05"},
        {ax::Value(5u), "cc 05"},
        {ax::Value(int32_t(-32)), "e0"},
        {ax::Value(int32_t(-33)), "d0 df"},
        {ax::Value(int32_t(127)), "7f"},
        {ax::Value(int32_t(128)), "cc 80"},
        {ax::Value(int32_t(-129)), "d1 ff 7f"},
        {ax::Value(int32_t(-32768)), "d1 80 00"},
        {ax::Value(int32_t(-32769)), "d2 ff ff 7f ff"},
        {ax::Value(int32_t(70000)), "ce 00 01 11 70"},
        {ax::Value(int32_t(300)), "cd 01 2c"},
        {ax::Value(uint32_t(4294967295u)), "ce ff ff ff ff"},
        {ax::Value(int64_t(5)), "05"},
        {ax::Value(int64_t(-2147483648)), "d2 80 00 00 00"},
        {ax::Value(int64_t(-2147483649)), "d3 ff ff ff ff 7f ff ff ff"},
        {ax::Value(int64_t(4294967296)), "cf 00 00 00 01 00 00 00 00"},
        {ax::Value(uint64_t(7)), "cc 07"},
        {ax::Value(uint64_t(4294967296)), "cf 00 00 00 01 00 00 00 00"},
        {ax::Value(std::string()), "a0"},
        {ax::Value(std::string("ab")), "a2 61 62"},
        {ax::Value(ax::ValueVector{}), "90"},
        {ax::Value(ax::ValueMap{}), "80"},
        {ax::Value(ax::ValueVector{ax::Value(1), ax::Value(std::string("a"))}), "92 01 a1 61"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packed(c.value), c.hex) << c.value.getDescription();

    // One entry only, so the expected bytes do not depend on the map's order. a7 is a0 plus the
    // key's length of 7.
    ax::ValueMap map;
    map["initial"] = ax::Value(true);
    EXPECT_EQ(packed(ax::Value(map)), "81 a7 69 6e 69 74 69 61 6c c3");
}

TEST(MsgpackWriter, HeadersGrowAtTheirLimits)
{
    struct Case {
        ax::Value value;
        const char* head;
    };
    // Each pair sits on both sides of a limit. A length of 31 still fits in the type byte, a0 + 31
    // = bf, while 32 needs da and two length bytes. The writer goes straight to da here, without
    // the one-byte length form d9.
    const Case cases[] = {
        {ax::Value(std::string(31, 'x')), "bf"},
        {ax::Value(std::string(32, 'x')), "da 00 20"},
        {ax::Value(std::string(255, 'x')), "da 00 ff"},
        {ax::Value(std::string(65536, 'x')), "db 00 01 00 00"},
        {ax::Value(ax::ValueVector(15)), "9f"},
        {ax::Value(ax::ValueVector(16)), "dc 00 10"},
        {ax::Value(ax::ValueVector(65536)), "dd 00 01 00 00"},
    };
    for (const auto& c : cases) {
        std::string head = c.head;
        // n bytes print as 3n - 1 characters, two digits each with spaces between, so (size + 1) /
        // 3 recovers n. "da 00 20" has 8 characters and gives 3.
        EXPECT_EQ(packedHead(c.value, (head.size() + 1) / 3), head);
    }

    ax::ValueMap sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen[std::to_string(i)] = ax::Value(i);
    // Only the header is compared, because the order of the sixteen entries behind it is not
    // fixed.
    EXPECT_EQ(packedHead(ax::Value(sixteen), 3), "de 00 10");
}

TEST(MsgpackWriter, IntegersInArraysTakeTheFormsTheyTakeAlone)
{
    // Every boundary of every integer form, with its neighbours, packed alone and as one array.
    const int32_t edges[] = {0, 127, 128, 255, 256, 65535, 65536, INT32_MAX, -1, -32, -33, -128, -129, -32768,
        -32769, INT32_MIN};
    ax::ValueVector values;
    // The array header is written by hand: dc with the count 0x30, which is 16 edges times 3 steps
    // = 48. The values packed one by one are then appended to it.
    std::vector<uint8_t> alone = {0xdc, 0x00, 0x30};
    for (int32_t edge : edges) {
        for (int32_t step : {-1, 0, 1}) {
            // The sum is done in unsigned arithmetic because INT32_MAX + 1 and INT32_MIN - 1 would
            // overflow a signed int, which is undefined. Here they wrap to the opposite end, which
            // is another edge worth packing.
            const int32_t number = int32_t(uint32_t(edge) + uint32_t(step));
            values.emplace_back(number);
            mp::packValue(alone, ax::Value(number));
        }
    }
    // If the edges change, this stops the test before a wrong count in the hand-written header can
    // confuse the comparison.
    ASSERT_EQ(values.size(), 0x30u);
    std::vector<uint8_t> inArray;
    mp::packArray(inArray, values);
    EXPECT_EQ(toHex(inArray), toHex(alone));
}

TEST(MsgpackWriter, AppendsBehindWhatTheBytesHoldAcrossLargeAndSmallMessages)
{
    // A byte that is already there must stay in front: packing appends and does not clear.
    std::vector<uint8_t> bytes = {0xff};
    mp::packValue(bytes, ax::Value(std::string(5u << 20, 'x')));
    // One old byte, five header bytes and the text. 5 << 20 is 5242880, or 0x00500000, which is
    // the length that follows db in the next check.
    ASSERT_EQ(bytes.size(), 1 + 5 + (5u << 20));
    EXPECT_EQ(toHex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6)), "ff db 00 50 00 00");
    EXPECT_EQ(bytes.back(), 'x');

    // A small message after the large one must land directly behind it. 300 is 0x012c and -1 is
    // the single byte ff, so the array takes the last five bytes.
    mp::packValue(bytes, ax::Value(ax::ValueVector{ax::Value(300), ax::Value(-1)}));
    EXPECT_EQ(toHex(std::vector<uint8_t>(bytes.end() - 5, bytes.end())), "92 cd 01 2c ff");
}

TEST(MsgpackWriter, IntegerKeyedMapBecomesNilSoTheArrayStaysWellFormed)
{
    ax::Value intKeyed;
    // An integer-keyed map is a kind the writer has no form for.
    intKeyed.reset(Type::INT_KEY_MAP);
    std::vector<uint8_t> bytes;
    mp::packArray(bytes, {intKeyed, ax::Value(1)});
    // The header promises two elements. If the map wrote nothing, a reader would take 01 as the
    // first and run out of input on the second, so c0 holds the place.
    EXPECT_EQ(toHex(bytes), "92 c0 01");
}

TEST(MsgpackReader, ReadsEachTypeByteIntoItsKind)
{
    struct Case {
        const char* hex;
        Type type;
        ax::Value value;
    };
    // The kind follows the type byte, not the number: 5 is UNSIGNED as 05 or cc 05 but INTEGER as
    // cd 00 05. The string and container rows use longer headers than their sizes need, and the
    // reader must accept those too.
    const Case cases[] = {
        {"05", Type::UNSIGNED, ax::Value(5u)},
        {"7f", Type::UNSIGNED, ax::Value(127u)},
        {"ff", Type::INTEGER, ax::Value(-1)},
        {"e0", Type::INTEGER, ax::Value(-32)},
        {"c0", Type::NONE, ax::Value()},
        {"c2", Type::BOOLEAN, ax::Value(false)},
        {"c3", Type::BOOLEAN, ax::Value(true)},
        {"ca 3f c0 00 00", Type::FLOAT, ax::Value(1.5f)},
        {"cb c0 02 00 00 00 00 00 00", Type::DOUBLE, ax::Value(-2.25)},
        {"cc 05", Type::UNSIGNED, ax::Value(5u)},
        {"cd 00 05", Type::INTEGER, ax::Value(5)},
        {"cd ff ff", Type::INTEGER, ax::Value(65535)},
        {"ce ff ff ff ff", Type::UNSIGNED, ax::Value(4294967295u)},
        {"cf 00 00 00 01 00 00 00 00", Type::UINT64, ax::Value(uint64_t(4294967296))},
        {"d0 80", Type::INTEGER, ax::Value(-128)},
        {"d1 ff 7f", Type::INTEGER, ax::Value(-129)},
        {"d2 80 00 00 00", Type::INTEGER, ax::Value(int32_t(INT32_MIN))},
        {"d3 ff ff ff ff 7f ff ff ff", Type::INT64, ax::Value(int64_t(-2147483649))},
        {"a3 61 62 63", Type::STRING, ax::Value(std::string("abc"))},
        {"da 00 01 61", Type::STRING, ax::Value(std::string("a"))},
        {"db 00 00 00 01 61", Type::STRING, ax::Value(std::string("a"))},
        {"dc 00 01 01", Type::VECTOR, ax::Value(ax::ValueVector{ax::Value(1u)})},
        {"dd 00 00 00 00", Type::VECTOR, ax::Value(ax::ValueVector{})},
        {"de 00 00", Type::MAP, ax::Value(ax::ValueMap{})},
        {"df 00 00 00 00", Type::MAP, ax::Value(ax::ValueMap{})},
    };
    for (const auto& c : cases) {
        ax::Value value = unpacked(c.hex);
        // Checked apart from the value, so a failure shows which kind came back.
        EXPECT_EQ(value.getType(), c.type) << c.hex;
        EXPECT_TRUE(value == c.value) << c.hex;
    }
}

// Standard encoders write str 8 for strings of 32 to 255 bytes, so the reader takes it though the writer
// never uses it: as a value and as a map key.
TEST(MsgpackReader, AcceptsStr8AsStandardEncodersWriteIt)
{
    EXPECT_TRUE(unpacked("d9 03 61 62 63") == ax::Value(std::string("abc")));
    // c8 is 200 and 7a is 'z'. A length above 127 would turn negative if it were read as a signed
    // byte.
    std::string hex = "d9 c8";
    for (int i = 0; i < 200; ++i)
        hex += " 7a";
    ax::Value text = unpacked(hex);
    ASSERT_EQ(text.getType(), Type::STRING);
    EXPECT_EQ(text.asString(), std::string(200, 'z'));
    // A map with one entry whose key "k" has the d9 header, since keys are read apart from values.
    ax::Value map = unpacked("81 d9 01 6b 05");
    ASSERT_EQ(map.getType(), Type::MAP);
    EXPECT_EQ(map.asValueMap().at("k").asInt(), 5);
}

TEST(MsgpackReader, MapKeepsTheLaterValueOfARepeatedKey)
{
    // Two entries with the same key "a", first 1 and then 2. The count in the header is 2, yet the
    // map ends up with one entry.
    ax::Value value = unpacked("82 a1 61 01 a1 61 02");
    ASSERT_EQ(value.getType(), Type::MAP);
    ASSERT_EQ(value.asValueMap().size(), 1u);
    EXPECT_EQ(value.asValueMap().at("a").asInt(), 2);
}

TEST(MsgpackReader, ArrayLeavesThePositionBehindItself)
{
    // The array is 91 01, and the 02 behind it is not part of it. Bytes left over are no error,
    // and the position tells the caller where to go on.
    std::vector<uint8_t> bytes = fromHex("91 01 02");
    mp::Reader reader(bytes.data(), bytes.size());
    ax::ValueVector values = mp::unpackArray(reader);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].asInt(), 1);
    EXPECT_EQ(reader.position, 2u);
}

TEST(MsgpackReader, RejectsMalformedInputWithItsMessage)
{
    struct Case {
        const char* hex;
        bool asArray;
        const char* message;
    };
    // c4, c7, d4 and d8 start binary and extension types, which the reader does not take, and c1
    // is unused in the format. The rows with ff ff ff ff claim 4294967295 elements or bytes with
    // next to nothing behind them, and they must fail as cut-off input. The token in a message has
    // no leading zero, as in 0x1.
    const Case cases[] = {
        {"d9 03 61 62", false, "Unexpected end of input"},
        {"c4 00", false, "Unexpected token: 0xC4"},
        {"c1", false, "Unexpected token: 0xC1"},
        {"c7 00 00", false, "Unexpected token: 0xC7"},
        {"d4 00 00", false, "Unexpected token: 0xD4"},
        {"d8 00", false, "Unexpected token: 0xD8"},
        {"81 a1 61 01", true, "Encountered unexpected token 0x81 while trying to unpack ARRAY"},
        {"01", true, "Encountered unexpected token 0x1 while trying to unpack ARRAY"},
        {"81 01 01", false, "Encountered unexpected token 0x1 while trying to unpack STRING"},
        {"92 01", true, "Unexpected end of input"},
        {"dd ff ff ff ff", true, "Unexpected end of input"},
        {"df ff ff ff ff", false, "Unexpected end of input"},
        {"db ff ff ff ff 61", false, "Unexpected end of input"},
        {"", true, "Unexpected end of input"},
        {"cd 01", false, "Unexpected end of input"},
        {"cf 00 00 00 00 00 00 00", false, "Unexpected end of input"},
        {"ca 00", false, "Unexpected end of input"},
        {"dc 00", true, "Unexpected end of input"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.hex, c.asArray), c.message) << c.hex;
}

TEST(MsgpackReader, RefusesNestingDeeperThanTheLimit)
{
    // Builds depth arrays of one element each, one inside the other, around the number 1. The
    // bytes are well formed, so depth is the only reason to refuse them.
    auto nested = [](uint32_t depth) {
        std::vector<uint8_t> bytes(depth, 0x91);
        bytes.push_back(0x01);
        return bytes;
    };
    // Both sides of the limit: 128 levels are read, 129 are refused.
    std::vector<uint8_t> deepest = nested(128);
    mp::Reader ok(deepest.data(), deepest.size());
    EXPECT_NO_THROW(mp::unpackArray(ok));
    std::vector<uint8_t> oneTooDeep = nested(129);
    mp::Reader refused(oneTooDeep.data(), oneTooDeep.size());
    EXPECT_THROW(mp::unpackArray(refused), mp::ParseException);

    // With recursion and no limit, this many levels could exhaust the stack and end the whole test
    // run instead of throwing.
    std::vector<uint8_t> tooDeep = nested(100000);
    mp::Reader reader(tooDeep.data(), tooDeep.size());
    EXPECT_THROW(mp::unpackArray(reader), mp::ParseException);
    std::vector<uint8_t> maps(100000, 0x81);
    // Every second byte becomes an empty string key, so the input is 81 a0 repeated: 50000 maps,
    // each one the value inside the map before it.
    for (size_t i = 1; i < maps.size(); i += 2)
        maps[i] = 0xa0;
    mp::Reader mapReader(maps.data(), maps.size());
    EXPECT_THROW(mp::unpackValue(mapReader), mp::ParseException);
}

// msgpack-c's object as a value tree, so its reading of our bytes can be compared with what we wrote.
ax::Value fromObject(const msgpack::object& object)
{
    switch (object.type) {
    case msgpack::type::NIL:
        return ax::Value();
    case msgpack::type::BOOLEAN:
        return ax::Value(object.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
        // Integers come back in 64-bit kinds whatever their width was in the original tree, so
        // results are compared with sameValue() and not by kind.
        return ax::Value(uint64_t(object.via.u64));
    case msgpack::type::NEGATIVE_INTEGER:
        return ax::Value(int64_t(object.via.i64));
    case msgpack::type::FLOAT32:
        // msgpack-c keeps 32-bit floats in its double field as well. Narrowing gives back the
        // exact float, since a double holds every float value.
        return ax::Value(float(object.via.f64));
    case msgpack::type::FLOAT64:
        return ax::Value(object.via.f64);
    case msgpack::type::STR:
        return ax::Value(std::string(object.via.str.ptr, object.via.str.size));
    case msgpack::type::ARRAY: {
        ax::ValueVector values;
        for (uint32_t i = 0; i < object.via.array.size; ++i)
            values.push_back(fromObject(object.via.array.ptr[i]));
        return ax::Value(std::move(values));
    }
    case msgpack::type::MAP: {
        ax::ValueMap map;
        for (uint32_t i = 0; i < object.via.map.size; ++i) {
            const auto& entry = object.via.map.ptr[i];
            // The key is read as a string without looking at its type, which holds because the
            // trees are built from maps with string keys.
            map[std::string(entry.key.via.str.ptr, entry.key.via.str.size)] = fromObject(entry.val);
        }
        return ax::Value(std::move(map));
    }
    default:
        // ADD_FAILURE notes the failure and goes on. FAIL returns without a value and cannot be
        // used in a function that returns one.
        ADD_FAILURE() << "unexpected msgpack-c type " << int(object.type);
        return ax::Value();
    }
}

// msgpack-c writes integral floats as integers, which this protocol never does; floats go in raw.
void packRawFloat(msgpack::sbuffer& buffer, uint8_t type, uint64_t bits, int byteCount)
{
    std::vector<uint8_t> bytes;
    // Writes the type byte and then the low byteCount bytes of bits, highest first. 1.5f has the
    // bits 3fc00000, so 0xca with 4 bytes gives ca 3f c0 00 00.
    mp::packTypedBytes(bytes, type, bits, byteCount);
    buffer.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The buffer must be the one the packer writes to. Floats go into it directly between the packer's
// own calls, and they land in the right place only because both append to the same bytes.
void packWithMsgpackC(msgpack::sbuffer& buffer, msgpack::packer<msgpack::sbuffer>& packer, const ax::Value& value)
{
    switch (value.getType()) {
    case Type::NONE:
        packer.pack_nil();
        break;
    case Type::BOOLEAN:
        value.asBool() ? packer.pack_true() : packer.pack_false();
        break;
    case Type::INTEGER:
        // msgpack-c picks the shortest form for the number, so an unsigned 5 leaves as 05 where
        // our writer gives cc 05. The two byte strings may differ for the same tree, which is why
        // the test compares values and not bytes.
        packer.pack_int32(value.asInt());
        break;
    case Type::UNSIGNED:
        packer.pack_uint32(value.asUnsigned());
        break;
    case Type::INT64:
        packer.pack_int64(value.asInt64());
        break;
    case Type::UINT64:
        packer.pack_uint64(value.asUInt64());
        break;
    case Type::FLOAT:
        // Takes the bits as they are, with no conversion, so special values and the sign of zero
        // survive.
        packRawFloat(buffer, 0xca, std::bit_cast<uint32_t>(value.asFloat()), 4);
        break;
    case Type::DOUBLE:
        packRawFloat(buffer, 0xcb, std::bit_cast<uint64_t>(value.asDouble()), 8);
        break;
    case Type::STRING: {
        std::string text = value.asString();
        packer.pack_str(uint32_t(text.size()));
        packer.pack_str_body(text.data(), uint32_t(text.size()));
        break;
    }
    case Type::VECTOR:
        // The count goes first and nothing marks the end, so exactly that many elements have to
        // follow, each packed by a recursive call.
        packer.pack_array(uint32_t(value.asValueVector().size()));
        for (const auto& element : value.asValueVector())
            packWithMsgpackC(buffer, packer, element);
        break;
    case Type::MAP:
        packer.pack_map(uint32_t(value.asValueMap().size()));
        for (const auto& [key, element] : value.asValueMap()) {
            packer.pack_str(uint32_t(key.size()));
            packer.pack_str_body(key.data(), uint32_t(key.size()));
            packWithMsgpackC(buffer, packer, element);
        }
        break;
    default:
        // FAIL leaves only this call; the callers above it carry on, but the test is already
        // marked as failed.
        FAIL() << "unexpected kind";
    }
}


TEST(MsgpackCodec, RandomTreesRoundTripAgainstMsgpackC)
{
    // The fixed seed gives the same trees on each run, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 random(20261221);
    for (int round = 0; round < 300; ++round) {
        ax::Value original(kelvor::test::randomArray(random, 0));

        std::vector<uint8_t> ours;
        mp::packArray(ours, original.asValueVector());
        // The handle owns the memory its object tree points into, so it has to live until
        // fromObject() has copied the values out.
        msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(ours.data()), ours.size());
        ASSERT_TRUE(sameValue(fromObject(handle.get()), original)) << "msgpack-c reading ours, round " << round;

        msgpack::sbuffer theirs;
        // The packer keeps a reference to the buffer, so the buffer is declared first and outlives
        // it.
        msgpack::packer<msgpack::sbuffer> packer(theirs);
        packWithMsgpackC(theirs, packer, original);
        mp::Reader reader(reinterpret_cast<const uint8_t*>(theirs.data()), theirs.size());
        ax::Value read(mp::unpackArray(reader));
        ASSERT_TRUE(sameValue(read, original)) << "ours reading msgpack-c, round " << round;
        // The tree can compare equal even if the reader stopped early or ran on, so the position
        // has to match the end of the bytes as well.
        EXPECT_EQ(reader.position, theirs.size());
    }
}

}
