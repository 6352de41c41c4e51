/*
 * Decodes base64 text by looking up each character in a 256-entry table built at compile time and
 * packing every four 6-bit values into three bytes. base64Decode allocates the block and leaves
 * the decoding to base64DecodeInto.
 */
#include "base/Base64.h"

#include <array>
#include <climits>
#include <cstdlib>

#include "base/Log.h"

namespace ax::utils {

namespace {

constexpr uint8_t kSkip = 0xFE;
constexpr uint8_t kEnd = 0xFF;

constexpr std::array<uint8_t, 256> makeClassTable()
{
    std::array<uint8_t, 256> table{};
    table.fill(kEnd);
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = uint8_t(i);
        table['a' + i] = uint8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = uint8_t(52 + i);
    table['+'] = 62;
    table['/'] = 63;
    for (char c : {'\t', '\n', '\r', ' '})
        table[uint8_t(c)] = kSkip;
    return table;
}

constexpr std::array<uint8_t, 256> kClassTable = makeClassTable();

}

int64_t base64DecodeInto(uint8_t* destination, const char* source, int64_t sourceLength)
{
    uint8_t* out = destination;
    uint8_t group[4];
    int filled = 0;
    for (int64_t i = 0; i < sourceLength; ++i) {
        const uint8_t symbol = kClassTable[uint8_t(source[i])];
        if (symbol == kSkip)
            continue;
        if (symbol == kEnd)
            break;
        // For example "TWFu" gives 19, 22, 5, 46, which pack into the bytes 77, 97, 110.
        group[filled++] = symbol;
        if (filled < 4)
            continue;
        *out++ = uint8_t(group[0] << 2 | group[1] >> 4);
        *out++ = uint8_t((group[1] & 0x0F) << 4 | group[2] >> 2);
        *out++ = uint8_t((group[2] & 0x03) << 6 | group[3]);
        filled = 0;
    }
    // An unfinished group still yields its whole bytes: two symbols hold 12 bits and give one
    // byte, three give two. A single symbol holds only 6 bits and is dropped.
    if (filled >= 2)
        *out++ = uint8_t(group[0] << 2 | group[1] >> 4);
    if (filled == 3)
        *out++ = uint8_t((group[1] & 0x0F) << 4 | group[2] >> 2);
    return out - destination;
}

int base64Decode(const char* source, uint32_t sourceLength, uint8_t** outBlock)
{
    *outBlock = nullptr;
    if (sourceLength <= 3)
        return 0;
    // Rounds up to whole groups, so 5 characters reserve 6 bytes. The 64-bit sum can't wrap for
    // lengths near the 32-bit limit.
    const uint64_t capacity = (uint64_t(sourceLength) + 3) / 4 * 3;
    auto* block = static_cast<uint8_t*>(std::malloc(capacity));
    if (!block)
        return 0;
    const int64_t written = base64DecodeInto(block, source, sourceLength);
    if (written > INT_MAX)
        logWarn("{}[Base64] Decoded length {} does not fit the result\n", written);
    // Freed here, so a caller gets a block only together with a positive length.
    if (written == 0 || written > INT_MAX) {
        std::free(block);
        return 0;
    }
    *outBlock = block;
    return int(written);
}

}
