#pragma once

// Reads msgpack into ax::Value trees. Integers keep the widths the server relies on: positive fixint,
// uint 8 and uint 32 read as uint32, uint 16 and the signed forms up to int 32 as int32. bin, ext and
// fixext are refused. Every failure is a ParseException; the partly read result is simply dropped.
// Hostile counts cannot reserve more than the payload could hold, and the decoded values of one payload
// are estimated as they are built, so a tiny input cannot decode huge.

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/Value.h"

namespace kelvor::msgpack {

class ParseException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cursor over a payload that it does not own; never reads at or beyond size.
struct Reader {
    // Nested arrays and maps beyond this depth are refused, so hostile input cannot exhaust the stack.
    static constexpr uint32_t kMaxDepth = 128;
    // Estimated bytes the decoded values of one payload may occupy before it is refused.
    static constexpr uint64_t kMaxDecodedBytes = 64ull << 20;

    Reader(const uint8_t* data, uint64_t size) : data(data), size(size) {}

    // Inline: every value read goes through these.
    uint8_t readUInt8()
    {
        require(1);
        return data[position++];
    }
    uint16_t readUInt16() { return readBigEndian<uint16_t>(); }
    uint32_t readUInt32() { return readBigEndian<uint32_t>(); }
    uint64_t readUInt64() { return readBigEndian<uint64_t>(); }

    uint8_t peekUInt8() const
    {
        require(1);
        return data[position];
    }
    uint64_t remaining() const { return size - position; }
    // Throws unless count more bytes lie before the end.
    void require(uint64_t count) const
    {
        if (count > size - position)
            throwEndOfInput();
    }
    // Throws unless every element announced and not yet begun, over all open levels, can still take one byte.
    void announce(uint64_t elements);
    // Throws once the values decoded so far are estimated beyond kMaxDecodedBytes.
    void addDecodedBytes(uint64_t bytes);

    const uint8_t* data;
    uint64_t size;
    uint64_t position = 0;
    uint32_t depth = 0;
    uint64_t announcedElements = 0;
    uint64_t decodedBytes = 0;

private:
    [[noreturn]] static void throwEndOfInput();

    // msgpack numbers are big-endian.
    template <typename Int>
    Int readBigEndian()
    {
        require(sizeof(Int));
        Int value;
        std::memcpy(&value, data + position, sizeof(Int));
        position += sizeof(Int);
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof(Int) == 2)
                value = Int(__builtin_bswap16(value));
            else if constexpr (sizeof(Int) == 4)
                value = Int(__builtin_bswap32(value));
            else
                value = Int(__builtin_bswap64(value));
        }
        return value;
    }
};

ax::ValueVector unpackArray(Reader& reader);
ax::Value unpackValue(Reader& reader);
ax::ValueMap unpackMap(Reader& reader);
std::string unpackString(Reader& reader);

}
