#include "shell/wire/MsgpackReader.h"

#include <bit>
#include <string_view>

#include <fmt/format.h>

namespace kelvor::msgpack {

namespace {

[[noreturn]] void throwUnexpected(uint8_t type, const char* expected)
{
    throw ParseException(fmt::format("Encountered unexpected token 0x{:X} while trying to unpack {}", type, expected));
}

// Counts one level of nesting for as long as a container is being read.
class DepthGuard {
public:
    explicit DepthGuard(Reader& reader) : reader(reader)
    {
        if (++reader.depth > Reader::kMaxDepth)
            throw ParseException(fmt::format("Nesting deeper than {} levels", Reader::kMaxDepth));
    }
    ~DepthGuard() { --reader.depth; }

    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    Reader& reader;
};

// What one heap block costs beyond its contents (the allocator's header and alignment).
constexpr uint64_t kAllocationOverhead = 16;
// Longer strings leave the small-string buffer for a heap block of their own.
constexpr uint64_t kInlineStringBytes = 15;

uint64_t arrayBytes(uint64_t count)
{
    uint64_t elements = count == 0 ? 0 : count * sizeof(ax::Value) + kAllocationOverhead;
    return sizeof(ax::ValueVector) + kAllocationOverhead + elements;
}

uint64_t mapBytes(uint64_t count)
{
    // At most half of the power-of-two buckets are filled; a bucket holds a key, its value and a distance.
    constexpr uint64_t kBucketBytes = sizeof(ax::ValueMap::value_type) + sizeof(uint64_t);
    uint64_t buckets = count == 0 ? 0 : std::bit_ceil(count * 2) * kBucketBytes + kAllocationOverhead;
    return sizeof(ax::ValueMap) + kAllocationOverhead + buckets;
}

uint64_t stringBytes(uint64_t length)
{
    return length > kInlineStringBytes ? length + 1 + kAllocationOverhead : 0;
}

uint32_t readContainerCount(Reader& reader, uint8_t type, uint8_t fixBase, uint8_t type16, uint8_t type32, const char* name)
{
    if (type >= fixBase && type <= fixBase + 0x0f)
        return type & 0x0f;
    if (type == type16)
        return reader.readUInt16();
    if (type == type32)
        return reader.readUInt32();
    throwUnexpected(type, name);
}

// The bytes of a string, left in the payload.
std::string_view readStringBytes(Reader& reader)
{
    uint8_t type = reader.readUInt8();
    uint32_t length;
    if (type >= 0xa0 && type <= 0xbf)
        length = type & 0x1f;
    else if (type == 0xd9)
        length = reader.readUInt8();
    else if (type == 0xda)
        length = reader.readUInt16();
    else if (type == 0xdb)
        length = reader.readUInt32();
    else
        throwUnexpected(type, "STRING");
    reader.require(length);
    reader.addDecodedBytes(stringBytes(length));
    std::string_view text(reinterpret_cast<const char*>(reader.data + reader.position), length);
    reader.position += length;
    return text;
}

}

void Reader::throwEndOfInput()
{
    throw ParseException("Unexpected end of input");
}

void Reader::announce(uint64_t elements)
{
    require(announcedElements + elements);
    announcedElements += elements;
}

void Reader::addDecodedBytes(uint64_t bytes)
{
    decodedBytes += bytes;
    if (decodedBytes > kMaxDecodedBytes)
        throw ParseException(fmt::format("Decoded values exceed {} bytes", kMaxDecodedBytes));
}

ax::ValueVector unpackArray(Reader& reader)
{
    uint8_t type = reader.readUInt8();
    uint32_t count = readContainerCount(reader, type, 0x90, 0xdc, 0xdd, "ARRAY");
    // Every element takes at least one byte, so a larger count cannot be true.
    reader.announce(count);
    reader.addDecodedBytes(arrayBytes(count));
    DepthGuard guard(reader);
    ax::ValueVector values;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        --reader.announcedElements;
        // Positive fixints, most of what chunk data holds, are built in place.
        uint8_t type = reader.peekUInt8();
        if (type <= 0x7f) {
            ++reader.position;
            values.emplace_back(uint32_t(type));
            continue;
        }
        values.push_back(unpackValue(reader));
    }
    return values;
}

ax::ValueMap unpackMap(Reader& reader)
{
    uint8_t type = reader.readUInt8();
    uint32_t count = readContainerCount(reader, type, 0x80, 0xde, 0xdf, "MAP");
    // A key and a value take at least two bytes.
    reader.announce(uint64_t(count) * 2);
    reader.addDecodedBytes(mapBytes(count));
    DepthGuard guard(reader);
    ax::ValueMap map;
    map.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        --reader.announcedElements;
        std::string key(readStringBytes(reader));
        --reader.announcedElements;
        // A repeated key keeps its later value.
        map.insert_or_assign(std::move(key), unpackValue(reader));
    }
    return map;
}

std::string unpackString(Reader& reader)
{
    return std::string(readStringBytes(reader));
}

ax::Value unpackValue(Reader& reader)
{
    uint8_t type = reader.peekUInt8();
    if (type <= 0x7f || (type >= 0xe0)) {
        reader.position++;
        return type <= 0x7f ? ax::Value(uint32_t(type)) : ax::Value(int32_t(int8_t(type)));
    }
    if (type <= 0x8f || type == 0xde || type == 0xdf)
        return ax::Value(unpackMap(reader));
    if (type <= 0x9f || type == 0xdc || type == 0xdd)
        return ax::Value(unpackArray(reader));
    if (type <= 0xbf || type == 0xd9 || type == 0xda || type == 0xdb) {
        // The value holds its string in a heap block of its own.
        reader.addDecodedBytes(sizeof(std::string) + kAllocationOverhead);
        return ax::Value(readStringBytes(reader));
    }
    reader.position++;
    switch (type) {
    case 0xc0:
        return ax::Value();
    case 0xc2:
        return ax::Value(false);
    case 0xc3:
        return ax::Value(true);
    case 0xca:
        return ax::Value(std::bit_cast<float>(reader.readUInt32()));
    case 0xcb:
        return ax::Value(std::bit_cast<double>(reader.readUInt64()));
    case 0xcc:
        return ax::Value(uint32_t(reader.readUInt8()));
    case 0xcd:
        return ax::Value(int32_t(reader.readUInt16()));
    case 0xce:
        return ax::Value(reader.readUInt32());
    case 0xcf:
        return ax::Value(reader.readUInt64());
    case 0xd0:
        return ax::Value(int32_t(int8_t(reader.readUInt8())));
    case 0xd1:
        return ax::Value(int32_t(int16_t(reader.readUInt16())));
    case 0xd2:
        return ax::Value(int32_t(reader.readUInt32()));
    case 0xd3:
        return ax::Value(int64_t(reader.readUInt64()));
    default:
        throw ParseException(fmt::format("Unexpected token: 0x{:X}", type));
    }
}

}
