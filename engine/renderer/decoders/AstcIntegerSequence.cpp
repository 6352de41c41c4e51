/*
 * Unpacks ASTC integer sequences, expands their values to weights or 8-bit colours, and finds the
 * finest colour quantisation that fits a number of bits. A level is a row of kIse, and the bit
 * counts, unpacking and expansion all follow that row. The lookup tables are computed at compile
 * time, so the unquantise functions and colourQuantLevel only index them. decode_astc_ise stores a
 * trit or quint above its low bits, and that packed form is what the unquantise functions expect.
 */
#include "renderer/decoders/AstcIntegerSequence.h"

#include <array>
#include <string_view>

namespace ax::astc {

namespace {

struct IseParams {
    uint8_t bits;
    uint8_t trits;
    uint8_t quints;
};

// Sorted by number of values, from 2 through 3, 4, 5, 6, 8 and so on to 256. A row has 2^bits
// values, times 3 with a trit or 5 with a quint.
constexpr IseParams kIse[kQuantLevelCount]{
    {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, 1}, {1, 1, 0}, {3, 0, 0}, {1, 0, 1}, {2, 1, 0}, {4, 0, 0}, {2, 0, 1}, {3, 1, 0},
    {5, 0, 0}, {3, 0, 1}, {4, 1, 0}, {6, 0, 0}, {4, 0, 1}, {5, 1, 0}, {7, 0, 0}, {5, 0, 1}, {6, 1, 0}, {8, 0, 0},
};

constexpr uint32_t bit(uint32_t value, int n)
{
    return (value >> n) & 1;
}

// Both ends are inclusive: bits(22, 4, 2) takes 101 out of 10110 and gives 5.
constexpr uint32_t bits(uint32_t value, int high, int low)
{
    return (value >> low) & ((1u << (high - low + 1)) - 1);
}

// The five trits that an 8-bit trit block encodes.
constexpr std::array<std::array<uint8_t, 5>, 256> makeTritTable()
{
    std::array<std::array<uint8_t, 5>, 256> table{};
    for (uint32_t t = 0; t < 256; ++t) {
        uint32_t c = 0, t4 = 0, t3 = 0;
        // Five trits have 243 combinations, so some of the 256 codes repeat one. This marker must
        // be tested first, since it occupies bits that c would otherwise use. Code 97 fails it but
        // has bits 5 and 6 set, so t4 = 2, t3 = 0 and c = 1, giving trits 1, 0, 0, 0, 2 from t0 to
        // t4.
        if (bits(t, 4, 2) == 7) {
            c = bits(t, 7, 5) << 2 | bits(t, 1, 0);
            t4 = 2, t3 = 2;
        } else if (bits(t, 6, 5) == 3) {
            c = bits(t, 4, 0);
            t4 = 2, t3 = bit(t, 7);
        } else {
            c = bits(t, 4, 0);
            t4 = bit(t, 7), t3 = bits(t, 6, 5);
        }
        uint32_t t2 = 0, t1 = 0, t0 = 0;
        if (bits(c, 1, 0) == 3) {
            // The masking turns a bit pair of 3 into 2, so t0 stays a valid trit.
            t2 = 2, t1 = bit(c, 4), t0 = bit(c, 3) << 1 | (bit(c, 2) & ~bit(c, 3) & 1);
        } else if (bits(c, 3, 2) == 3) {
            t2 = 2, t1 = 2, t0 = bits(c, 1, 0);
        } else {
            t2 = bit(c, 4), t1 = bits(c, 3, 2), t0 = bit(c, 1) << 1 | (bit(c, 0) & ~bit(c, 1) & 1);
        }
        table[t] = {uint8_t(t0), uint8_t(t1), uint8_t(t2), uint8_t(t3), uint8_t(t4)};
    }
    return table;
}

// The three quints that a 7-bit quint block encodes.
constexpr std::array<std::array<uint8_t, 3>, 128> makeQuintTable()
{
    std::array<std::array<uint8_t, 3>, 128> table{};
    for (uint32_t q = 0; q < 128; ++q) {
        uint32_t q0 = 0, q1 = 0, q2 = 0;
        // Marks q0 and q1 both as 4: code 6 gives 4, 4, 0.
        if (bits(q, 2, 1) == 3 && bits(q, 6, 5) == 0) {
            q2 = bit(q, 0) << 2 | (bit(q, 4) & ~bit(q, 0) & 1) << 1 | (bit(q, 3) & ~bit(q, 0) & 1);
            q1 = 4, q0 = 4;
        } else {
            uint32_t c = 0;
            if (bits(q, 2, 1) == 3) {
                q2 = 4;
                c = bits(q, 4, 3) << 3 | (~bits(q, 6, 5) & 3) << 1 | bit(q, 0);
            } else {
                q2 = bits(q, 6, 5);
                c = bits(q, 4, 0);
            }
            // q0 is at most 4, so a low field of 5 is free to mean q1 = 4. Code 5 thus gives 0, 4,
            // 0. Fields 6 and 7 cannot arrive here, because the branches above take out those
            // patterns.
            if (bits(c, 2, 0) == 5) {
                q1 = 4, q0 = bits(c, 4, 3);
            } else {
                q1 = bits(c, 4, 3), q0 = bits(c, 2, 0);
            }
        }
        table[q] = {uint8_t(q0), uint8_t(q1), uint8_t(q2)};
    }
    return table;
}

constexpr auto kTrits = makeTritTable();
constexpr auto kQuints = makeQuintTable();

// Value B of the unquantisation: layout letters name bits of the stored low bits (a = bit 0, which
// is not in B, b = bit 1, ...), written most significant first; '0' is a zero bit.
constexpr uint32_t layoutValue(std::string_view layout, uint32_t low)
{
    // For layout "cb000cb" and low = 6, b and c are both 1 and the result is 1100011, or 99.
    uint32_t value = 0;
    for (char letter : layout)
        value = value << 1 | (letter == '0' ? 0 : bit(low, letter - 'a'));
    return value;
}

struct TritQuintRule {
    std::string_view layout;
    uint32_t c;
};

// Repeats the bit pattern until the target width is filled, then drops the excess: 5 from 3 bits
// to 8 becomes 101101101, cut to 10110110 = 182. from must not be zero, or the loop would not end.
constexpr uint32_t replicate(uint32_t value, int from, int to)
{
    uint32_t out = 0;
    int filled = 0;
    while (filled < to) {
        out = (out << from) | value;
        filled += from;
    }
    return out >> (filled - to);
}

constexpr uint32_t unquantiseTritQuint(const IseParams& p, uint32_t value, TritQuintRule rule, int width)
{
    const uint32_t low = value & ((1u << p.bits) - 1);
    const uint32_t d = value >> p.bits;
    // Bit 0 selects the mirrored half of the range by inverting all bits. At weight level 10, d =
    // 2 with low = 6 gives (22 + 99) >> 2 = 30. With low = 7 the sum 121 is inverted to 6, shifted
    // to 1 and joined with the top bit to 33, which the weight step then raises to 34, as far
    // above 32 as 30 is below.
    const uint32_t a = (low & 1) ? (1u << width) - 1 : 0;
    const uint32_t b = layoutValue(rule.layout, low);
    const uint32_t t = (d * rule.c + b) ^ a;
    return (a & (1u << (width - 2))) | (t >> 2);
}

// Covers the weight levels that combine a trit or quint with low bits; the default is level 10.
// Levels 1 and 3 have no low bits and are expanded from fixed lists instead.
constexpr TritQuintRule weightRule(int level)
{
    switch (level) {
    case 4: return {"0000000", 50};
    case 6: return {"0000000", 28};
    case 7: return {"b000b0b", 23};
    case 9: return {"b0000b0", 13};
    default: return {"cb000cb", 11};
    }
}

constexpr TritQuintRule colourRule(int level)
{
    switch (level) {
    case 4: return {"000000000", 204};
    case 6: return {"000000000", 113};
    case 7: return {"b000b0bb0", 93};
    case 9: return {"b0000bb00", 54};
    case 10: return {"cb000cbcb", 44};
    case 12: return {"cb0000cbc", 26};
    case 13: return {"dcb000dcb", 22};
    case 15: return {"dcb0000dc", 13};
    case 16: return {"edcb000ed", 11};
    case 18: return {"edcb0000e", 6};
    // Level 19, the last one with a trit.
    default: return {"fedcb000f", 5};
    }
}

// Values are stored so that a trit or quint sits above the low bits: d << bits | low.
constexpr uint32_t unquantiseWeightValue(int level, uint32_t value)
{
    const IseParams& p = kIse[level];
    uint32_t out = 0;
    if (level == 1)
        out = std::array<uint32_t, 3>{0, 32, 63}[value];
    else if (level == 3)
        out = std::array<uint32_t, 5>{0, 16, 32, 47, 63}[value];
    else if (!p.trits && !p.quints)
        out = replicate(value, p.bits, 6);
    else
        out = unquantiseTritQuint(p, value, weightRule(level), 7);
    // Stretches 0..63 to 0..64, so that the largest weight is a full 64. 33 is never produced.
    return out > 32 ? out + 1 : out;
}

constexpr uint32_t unquantiseColourValue(int level, uint32_t value)
{
    const IseParams& p = kIse[level];
    if (level == 1)
        return std::array<uint32_t, 3>{0, 128, 255}[value];
    if (level == 3)
        return std::array<uint32_t, 5>{0, 64, 128, 191, 255}[value];
    if (!p.trits && !p.quints)
        return replicate(value, p.bits, 8);
    return unquantiseTritQuint(p, value, colourRule(level), 9);
}

// Fills the reachable packed values of each level and leaves the other entries zero. Width must
// exceed the largest packed value: colour level 19 reaches 2 << 6 | 63 = 191.
template <int Levels, int Width, uint32_t (*Unquantise)(int, uint32_t)>
constexpr std::array<std::array<uint8_t, Width>, Levels> makeUnquantiseTable()
{
    std::array<std::array<uint8_t, Width>, Levels> table{};
    for (int level = 0; level < Levels; ++level) {
        const IseParams& p = kIse[level];
        for (uint32_t d = 0; d < (p.trits ? 3u : p.quints ? 5u : 1u); ++d)
            for (uint32_t low = 0; low < (1u << p.bits); ++low)
                table[size_t(level)][d << p.bits | low] = uint8_t(Unquantise(level, d << p.bits | low));
    }
    return table;
}

constexpr auto kWeightTable = makeUnquantiseTable<kMaxWeightLevel + 1, 32, unquantiseWeightValue>();
constexpr auto kColourTable = makeUnquantiseTable<kQuantLevelCount, 256, unquantiseColourValue>();

// A last partial group costs only the packed bits it needs, rounded up. Sixteen values at level 4
// take 16 low bits plus (128 + 4) / 5 = 26, so 42.
constexpr int bitCount(int level, int count)
{
    const IseParams& p = kIse[level];
    int total = p.bits * count;
    if (p.trits)
        total += (8 * count + 4) / 5;
    if (p.quints)
        total += (7 * count + 2) / 3;
    return total;
}

// By pairs of colour values (1 to 9) and bits left (0 to 127).
constexpr std::array<std::array<int8_t, 128>, 10> makeColourLevelTable()
{
    std::array<std::array<int8_t, 128>, 10> table{};
    for (int pairs = 0; pairs < 10; ++pairs) {
        for (int available = 0; available < 128; ++available) {
            table[size_t(pairs)][size_t(available)] = -1;
            // Searches from the finest level down, so the first fit is the best. Eight values in
            // 50 bits get level 14 with 48 bits, as level 15 needs 51. The entry stays -1 when
            // even one bit per value is too much, such as 18 values in 17 bits.
            for (int level = kQuantLevelCount - 1; level >= 0; --level) {
                if (bitCount(level, 2 * pairs) <= available) {
                    table[size_t(pairs)][size_t(available)] = int8_t(level);
                    break;
                }
            }
        }
    }
    return table;
}

constexpr auto kColourLevels = makeColourLevelTable();

// Trit blocks interleave their 8 packed bits after each value's low bits in runs of 2, 2, 1, 2, 1;
// quint blocks their 7 bits in runs of 3, 2, 2.
constexpr int kTritRuns[5]{2, 2, 1, 2, 1};
constexpr int kQuintRuns[3]{3, 2, 2};

// Reads whole groups and a shorter last one. Packed bits that a short group does not store stay
// zero, and the bits consumed match bitCount: the trit runs add up to 2, 4, 5, 7 and 8.
template <int GroupSize>
void decodeGroups(const IseParams& p, int count, const uint8_t block[16], int start, uint8_t* values)
{
    const int* runs = GroupSize == 5 ? kTritRuns : kQuintRuns;
    int position = start;
    for (int first = 0; first < count; first += GroupSize) {
        uint32_t low[GroupSize]{};
        uint32_t packed = 0;
        int packedBits = 0;
        const int inGroup = count - first < GroupSize ? count - first : GroupSize;
        for (int i = 0; i < inGroup; ++i) {
            low[i] = readBits(block, position, p.bits);
            position += p.bits;
            packed |= readBits(block, position, runs[i]) << packedBits;
            position += runs[i];
            packedBits += runs[i];
        }
        // A separate pass, because no trit or quint can be looked up before all packed bits of the
        // group are gathered.
        for (int i = 0; i < inGroup; ++i) {
            const uint32_t high = GroupSize == 5 ? kTrits[packed][size_t(i)] : kQuints[packed][size_t(i)];
            values[first + i] = uint8_t(high << p.bits | low[i]);
        }
    }
}

}

int iseBitCount(int level, int count)
{
    return bitCount(level, count);
}

// start is a bit position, level must be a row of kIse, and values needs room for count entries.
void decode_astc_ise(int level, int count, const uint8_t block[16], int start, uint8_t* values)
{
    const IseParams& p = kIse[level];
    if (p.trits) {
        decodeGroups<5>(p, count, block, start, values);
        return;
    }
    if (p.quints) {
        decodeGroups<3>(p, count, block, start, values);
        return;
    }
    for (int i = 0; i < count; ++i)
        values[i] = uint8_t(readBits(block, start + i * p.bits, p.bits));
}

uint8_t unquantiseWeight(int level, uint8_t value)
{
    // The mask keeps the index inside the 32-entry row whatever byte is passed.
    return kWeightTable[size_t(level)][value & 31];
}

uint8_t unquantiseColour(int level, uint8_t value)
{
    return kColourTable[size_t(level)][value];
}

int colourQuantLevel(int count, int bits)
{
    // Colour values come in pairs, so odd counts give -1, as do counts outside 2 to 18 and
    // negative bit budgets. Budgets above 127 use the last column.
    if (count < 2 || count > 18 || (count & 1) || bits < 0)
        return -1;
    return kColourLevels[size_t(count / 2)][size_t(bits > 127 ? 127 : bits)];
}

}
