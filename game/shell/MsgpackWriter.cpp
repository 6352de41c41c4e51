#include "shell/MsgpackWriter.h"

#include <bit>
#include <string_view>

#include "base/Log.h"

namespace kelvor::msgpack {

namespace {

using Type = ax::Value::Type;

void packHeader(std::vector<uint8_t>& bytes, uint32_t count, uint8_t fixBase, uint32_t fixLimit, uint8_t type16, uint8_t type32)
{
    if (count < fixLimit)
        bytes.push_back(uint8_t(fixBase + count));
    else if (count < 65536)
        packTypedBytes(bytes, type16, count, 2);
    else
        packTypedBytes(bytes, type32, count, 4);
}

void packText(std::vector<uint8_t>& bytes, std::string_view text)
{
    packHeader(bytes, uint32_t(text.size()), 0xa0, 32, 0xda, 0xdb);
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void packSigned(std::vector<uint8_t>& bytes, int64_t value, bool wide)
{
    if (value > 127) {
        if (wide)
            packUInt64(bytes, uint64_t(value));
        else
            packUInt32(bytes, uint32_t(value));
    } else if (value >= -32) {
        bytes.push_back(uint8_t(value));
    } else if (value >= -128) {
        packTypedBytes(bytes, 0xd0, uint32_t(value), 1);
    } else if (value >= -32768) {
        packTypedBytes(bytes, 0xd1, uint32_t(value), 2);
    } else if (!wide || value >= INT32_MIN) {
        packTypedBytes(bytes, 0xd2, uint32_t(value), 4);
    } else {
        packTypedBytes(bytes, 0xd3, uint64_t(value), 8);
    }
}

}

void packTypedBytes(std::vector<uint8_t>& bytes, uint8_t type, uint32_t number, int byteCount)
{
    packTypedBytes(bytes, type, uint64_t(number), byteCount);
}

void packTypedBytes(std::vector<uint8_t>& bytes, uint8_t type, uint64_t number, int byteCount)
{
    bytes.push_back(type);
    for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(number >> shift));
}

void packUInt32(std::vector<uint8_t>& bytes, uint32_t value)
{
    packUInt64(bytes, value);
}

void packUInt64(std::vector<uint8_t>& bytes, uint64_t value)
{
    if (value < 256)
        packTypedBytes(bytes, 0xcc, value, 1);
    else if (value < 65536)
        packTypedBytes(bytes, 0xcd, value, 2);
    else if (value <= UINT32_MAX)
        packTypedBytes(bytes, 0xce, value, 4);
    else
        packTypedBytes(bytes, 0xcf, value, 8);
}

void packString(std::vector<uint8_t>& bytes, const std::string& text)
{
    packText(bytes, text);
}

void packArray(std::vector<uint8_t>& bytes, const ax::ValueVector& values)
{
    packHeader(bytes, uint32_t(values.size()), 0x90, 16, 0xdc, 0xdd);
    for (const auto& value : values)
        packValue(bytes, value);
}

void packMap(std::vector<uint8_t>& bytes, const ax::ValueMap& map)
{
    packHeader(bytes, uint32_t(map.size()), 0x80, 16, 0xde, 0xdf);
    for (const auto& [key, value] : map) {
        packString(bytes, key);
        packValue(bytes, value);
    }
}

void packValue(std::vector<uint8_t>& bytes, const ax::Value& value)
{
    switch (value.getType()) {
    case Type::NONE:
        bytes.push_back(0xc0);
        break;
    case Type::BOOLEAN:
        bytes.push_back(value.asBool() ? 0xc3 : 0xc2);
        break;
    case Type::FLOAT:
        packTypedBytes(bytes, 0xca, std::bit_cast<uint32_t>(value.asFloat()), 4);
        break;
    case Type::DOUBLE:
        packTypedBytes(bytes, 0xcb, std::bit_cast<uint64_t>(value.asDouble()), 8);
        break;
    case Type::STRING:
        packText(bytes, value.asStringView());
        break;
    case Type::VECTOR:
        packArray(bytes, value.asValueVector());
        break;
    case Type::MAP:
        packMap(bytes, value.asValueMap());
        break;
    case Type::INTEGER:
        packSigned(bytes, value.asInt(), false);
        break;
    case Type::UNSIGNED:
        packUInt32(bytes, value.asUnsigned());
        break;
    case Type::INT64:
        packSigned(bytes, value.asInt64(), true);
        break;
    case Type::UINT64:
        packUInt64(bytes, value.asUInt64());
        break;
    case Type::INT_KEY_MAP:
        // No msgpack form here; a nil keeps the enclosing array's element count true.
        ax::logWarn("{}[msgpack] Integer-keyed map written as nil\n");
        bytes.push_back(0xc0);
        break;
    }
}

}
