#include "shell/MsgpackWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "base/Log.h"

namespace kelvor::msgpack {

namespace {

using Type = ax::Value::Type;

// The longest scalar: a type byte and eight bytes of number.
constexpr size_t kMaxScalarBytes = 9;

// Appends to a byte vector through a cursor: the vector grows by doubling and is cut to the bytes
// written when the sink ends, so no byte pays for its own capacity check and growth.
class Sink {
public:
    explicit Sink(std::vector<uint8_t>& bytes) : bytes(bytes), used(bytes.size()) {}
    ~Sink() { bytes.resize(used); }

    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Room for count bytes at the cursor; commit says how many were written there.
    uint8_t* room(size_t count)
    {
        if (bytes.size() - used < count)
            bytes.resize(std::max(bytes.size() * 2, used + count + 256));
        return bytes.data() + used;
    }
    void commit(size_t count) { used += count; }

    void putBytes(const void* source, size_t count)
    {
        if (count == 0)
            return;
        std::memcpy(room(count), source, count);
        used += count;
    }

private:
    std::vector<uint8_t>& bytes;
    size_t used;
};

// Each put writes at a cursor with room for kMaxScalarBytes and returns how many bytes it wrote.
// The type byte, then the low byteCount bytes of number, most significant first.
size_t putTyped(uint8_t* at, uint8_t type, uint64_t number, int byteCount)
{
    at[0] = type;
    uint64_t bigEndian = __builtin_bswap64(number << (64 - 8 * byteCount));
    std::memcpy(at + 1, &bigEndian, sizeof(bigEndian));
    return 1 + size_t(byteCount);
}

size_t putHeader(uint8_t* at, uint32_t count, uint8_t fixBase, uint32_t fixLimit, uint8_t type16, uint8_t type32)
{
    if (count < fixLimit) {
        at[0] = uint8_t(fixBase + count);
        return 1;
    }
    if (count < 65536)
        return putTyped(at, type16, count, 2);
    return putTyped(at, type32, count, 4);
}

size_t putUnsigned(uint8_t* at, uint64_t value)
{
    if (value < 256)
        return putTyped(at, 0xcc, value, 1);
    if (value < 65536)
        return putTyped(at, 0xcd, value, 2);
    if (value <= UINT32_MAX)
        return putTyped(at, 0xce, value, 4);
    return putTyped(at, 0xcf, value, 8);
}

size_t putSigned(uint8_t* at, int64_t value, bool wide)
{
    if (value > 127)
        return putUnsigned(at, wide ? uint64_t(value) : uint64_t(uint32_t(value)));
    if (value >= -32) {
        at[0] = uint8_t(value);
        return 1;
    }
    if (value >= -128)
        return putTyped(at, 0xd0, uint32_t(value), 1);
    if (value >= -32768)
        return putTyped(at, 0xd1, uint32_t(value), 2);
    if (!wide || value >= INT32_MIN)
        return putTyped(at, 0xd2, uint32_t(value), 4);
    return putTyped(at, 0xd3, uint64_t(value), 8);
}

// Any kind but a string or a container.
size_t putScalar(uint8_t* at, const ax::Value& value)
{
    switch (value.getType()) {
    case Type::INTEGER:
        return putSigned(at, value.asInt(), false);
    case Type::UNSIGNED:
        return putUnsigned(at, value.asUnsigned());
    case Type::INT64:
        return putSigned(at, value.asInt64(), true);
    case Type::UINT64:
        return putUnsigned(at, value.asUInt64());
    case Type::FLOAT:
        return putTyped(at, 0xca, std::bit_cast<uint32_t>(value.asFloat()), 4);
    case Type::DOUBLE:
        return putTyped(at, 0xcb, std::bit_cast<uint64_t>(value.asDouble()), 8);
    case Type::BOOLEAN:
        at[0] = value.asBool() ? 0xc3 : 0xc2;
        return 1;
    case Type::INT_KEY_MAP:
        // No msgpack form here; a nil keeps the enclosing array's element count true.
        ax::logWarn("{}[msgpack] Integer-keyed map written as nil\n");
        at[0] = 0xc0;
        return 1;
    default:
        // Nil; strings and containers are written by writeValue.
        at[0] = 0xc0;
        return 1;
    }
}

void writeHeader(Sink& sink, uint32_t count, uint8_t fixBase, uint32_t fixLimit, uint8_t type16, uint8_t type32)
{
    sink.commit(putHeader(sink.room(kMaxScalarBytes), count, fixBase, fixLimit, type16, type32));
}

void writeText(Sink& sink, std::string_view text)
{
    writeHeader(sink, uint32_t(text.size()), 0xa0, 32, 0xda, 0xdb);
    sink.putBytes(text.data(), text.size());
}

bool isScalar(const ax::Value& value)
{
    Type type = value.getType();
    return type != Type::STRING && type != Type::VECTOR && type != Type::MAP;
}

void writeContainer(Sink& sink, const ax::Value& value);

void writeValue(Sink& sink, const ax::Value& value)
{
    if (isScalar(value))
        sink.commit(putScalar(sink.room(kMaxScalarBytes), value));
    else if (value.getType() == Type::STRING)
        writeText(sink, value.asStringView());
    else
        writeContainer(sink, value);
}

void writeArray(Sink& sink, const ax::ValueVector& values)
{
    writeHeader(sink, uint32_t(values.size()), 0x90, 16, 0xdc, 0xdd);
    // Runs of scalars, the bulk of chunk data, go in blocks with one capacity check per block.
    constexpr size_t kBlockValues = 256;
    for (size_t index = 0; index < values.size();) {
        if (!isScalar(values[index])) {
            writeValue(sink, values[index++]);
            continue;
        }
        size_t end = std::min(values.size(), index + kBlockValues);
        uint8_t* start = sink.room((end - index) * kMaxScalarBytes);
        uint8_t* at = start;
        for (; index < end && isScalar(values[index]); ++index)
            at += putScalar(at, values[index]);
        sink.commit(size_t(at - start));
    }
}

void writeMap(Sink& sink, const ax::ValueMap& map)
{
    writeHeader(sink, uint32_t(map.size()), 0x80, 16, 0xde, 0xdf);
    for (const auto& [key, value] : map) {
        writeText(sink, key);
        writeValue(sink, value);
    }
}

void writeContainer(Sink& sink, const ax::Value& value)
{
    if (value.getType() == Type::VECTOR)
        writeArray(sink, value.asValueVector());
    else
        writeMap(sink, value.asValueMap());
}

}

void packTypedBytes(std::vector<uint8_t>& bytes, uint8_t type, uint32_t number, int byteCount)
{
    packTypedBytes(bytes, type, uint64_t(number), byteCount);
}

void packTypedBytes(std::vector<uint8_t>& bytes, uint8_t type, uint64_t number, int byteCount)
{
    Sink sink(bytes);
    sink.commit(putTyped(sink.room(kMaxScalarBytes), type, number, byteCount));
}

void packUInt32(std::vector<uint8_t>& bytes, uint32_t value)
{
    packUInt64(bytes, value);
}

void packUInt64(std::vector<uint8_t>& bytes, uint64_t value)
{
    Sink sink(bytes);
    sink.commit(putUnsigned(sink.room(kMaxScalarBytes), value));
}

void packString(std::vector<uint8_t>& bytes, const std::string& text)
{
    Sink sink(bytes);
    writeText(sink, text);
}

void packArray(std::vector<uint8_t>& bytes, const ax::ValueVector& values)
{
    Sink sink(bytes);
    writeArray(sink, values);
}

void packMap(std::vector<uint8_t>& bytes, const ax::ValueMap& map)
{
    Sink sink(bytes);
    writeMap(sink, map);
}

void packValue(std::vector<uint8_t>& bytes, const ax::Value& value)
{
    Sink sink(bytes);
    writeValue(sink, value);
}

}
