#include "shell/wire/MsgpackWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "base/Log.h"

namespace kelvor::msgpack {

namespace {

using Type = ax::Value::Type;

// The longest scalar: a type byte and eight bytes of number.
constexpr size_t kMaxScalarBytes = 9;

// Writes into a buffer of its own that grows with realloc and is kept for the thread's next message,
// then appends to bytes in one copy: a growing vector would zero-fill, copy and fault in fresh pages
// at each doubling.
class Sink {
public:
    explicit Sink(std::vector<uint8_t>& bytes) : bytes(bytes), held(buffer()) {}
    ~Sink() { held.release(); }

    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Room for count bytes at the cursor; commit says how many were written there.
    uint8_t* room(size_t count)
    {
        if (held.capacity - used < count)
            held.grow(used + count);
        return held.data + used;
    }
    void commit(size_t count) { used += count; }

    void putBytes(const void* source, size_t count)
    {
        if (count == 0)
            return;
        std::memcpy(room(count), source, count);
        used += count;
    }

    // Appends what was written to the caller's bytes.
    void finish() { bytes.insert(bytes.end(), held.data, held.data + used); }

private:
    struct Buffer {
        // Larger buffers are returned to the heap after the message instead of being kept.
        static constexpr size_t kKeptBytes = size_t(4) << 20;

        ~Buffer() { std::free(data); }
        void grow(size_t needed)
        {
            const size_t wanted = std::max({capacity * 2, needed, size_t(4096)});
            auto* grown = static_cast<uint8_t*>(std::realloc(data, wanted));
            if (grown == nullptr)
                throw std::bad_alloc();
            data = grown;
            capacity = wanted;
        }
        void release()
        {
            if (capacity <= kKeptBytes)
                return;
            std::free(data);
            data = nullptr;
            capacity = 0;
        }

        uint8_t* data = nullptr;
        size_t capacity = 0;
    };

    static Buffer& buffer()
    {
        thread_local Buffer held;
        return held;
    }

    std::vector<uint8_t>& bytes;
    Buffer& held;
    size_t used = 0;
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

// How a 32-bit signed integer is written, by its sign and the bit width of its magnitude: the type
// byte, how many bytes of the number follow, and the mask that puts the number itself into the first
// byte for the fixint forms.
struct IntegerForm {
    uint8_t type;
    uint8_t byteCount;
    uint8_t fixMask;
};

constexpr std::array<IntegerForm, 64> makeIntegerForms()
{
    std::array<IntegerForm, 64> forms{};
    for (int width = 0; width < 32; ++width) {
        forms[size_t(width)] = width <= 7 ? IntegerForm{0, 0, 0xff}
            : width == 8                  ? IntegerForm{0xcc, 1, 0}
            : width <= 16                 ? IntegerForm{0xcd, 2, 0}
                                          : IntegerForm{0xce, 4, 0};
        forms[size_t(32 + width)] = width <= 5 ? IntegerForm{0, 0, 0xff}
            : width <= 7                       ? IntegerForm{0xd0, 1, 0}
            : width <= 15                      ? IntegerForm{0xd1, 2, 0}
                                               : IntegerForm{0xd2, 4, 0};
    }
    return forms;
}

constexpr std::array<IntegerForm, 64> kIntegerForms = makeIntegerForms();

// The same bytes as putSigned for a 32-bit value, without a branch on its size: chunk data is
// integers of random sizes, which would mispredict often. Writes eight bytes whatever it uses.
size_t putInteger(uint8_t* at, int32_t value)
{
    const auto bits = uint32_t(value);
    const uint32_t sign = uint32_t(value >> 31);
    // Negative values are measured by their complement: -1 needs no bits beyond the sign.
    const uint32_t magnitude = bits ^ sign;
    const auto width = uint32_t(32 - std::countl_zero(magnitude));
    const IntegerForm form = kIntegerForms[(sign & 32) | width];
    const uint64_t number = __builtin_bswap32(uint32_t(uint64_t(bits) << (32 - 8 * form.byteCount)));
    const uint64_t word = uint64_t(form.type | (bits & form.fixMask)) | number << 8;
    std::memcpy(at, &word, sizeof(word));
    return 1 + size_t(form.byteCount);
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
        for (; index < end && isScalar(values[index]); ++index) {
            const ax::Value& value = values[index];
            at += value.getType() == Type::INTEGER ? putInteger(at, value.asInt()) : putScalar(at, value);
        }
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
    sink.finish();
}

void packUInt32(std::vector<uint8_t>& bytes, uint32_t value)
{
    packUInt64(bytes, value);
}

void packUInt64(std::vector<uint8_t>& bytes, uint64_t value)
{
    Sink sink(bytes);
    sink.commit(putUnsigned(sink.room(kMaxScalarBytes), value));
    sink.finish();
}

void packString(std::vector<uint8_t>& bytes, const std::string& text)
{
    Sink sink(bytes);
    writeText(sink, text);
    sink.finish();
}

void packArray(std::vector<uint8_t>& bytes, const ax::ValueVector& values)
{
    Sink sink(bytes);
    writeArray(sink, values);
    sink.finish();
}

void packMap(std::vector<uint8_t>& bytes, const ax::ValueMap& map)
{
    Sink sink(bytes);
    writeMap(sink, map);
    sink.finish();
}

void packValue(std::vector<uint8_t>& bytes, const ax::Value& value)
{
    Sink sink(bytes);
    writeValue(sink, value);
    sink.finish();
}

}
