#pragma once

// The engine's tagged variant: one scalar, a string, or a container of further values. Property
// lists, the configuration and the game's server data are trees of these. Every conversion between
// kinds is answered here, so callers read a value as the kind they need without checking how it
// was stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/HashLookup.h"

namespace ax {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = hlookup::string_map<Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

class Value {
public:
    // Low 16 bits: the kind; high 16 bits: integer flags (2 unsigned, 4 64-bit), used only with kind 1.
    enum class Type : uint32_t {
        NONE = 0,
        INTEGER = 1,
        UNSIGNED = 0x20001,
        INT64 = 0x40001,
        UINT64 = 0x60001,
        FLOAT = 2,
        DOUBLE = 3,
        BOOLEAN = 4,
        STRING = 5,
        VECTOR = 6,
        MAP = 7,
        INT_KEY_MAP = 8,
    };

    static const Value Null;

    constexpr Value() noexcept = default;
    Value(unsigned char v) : type(Type::UNSIGNED) { payload.uintVal = v; }
    Value(int v) : type(Type::INTEGER) { payload.intVal = v; }
    Value(unsigned int v) : type(Type::UNSIGNED) { payload.uintVal = v; }
    Value(int64_t v) : type(Type::INT64) { payload.int64Val = v; }
    Value(uint64_t v) : type(Type::UINT64) { payload.uint64Val = v; }
    Value(float v) : type(Type::FLOAT) { payload.floatVal = v; }
    Value(double v) : type(Type::DOUBLE) { payload.doubleVal = v; }
    Value(bool v) : type(Type::BOOLEAN) { payload.boolVal = v; }
    Value(const char* v);
    Value(std::string_view v);
    Value(std::string&& v);
    Value(const ValueVector& v);
    Value(ValueVector&& v);
    Value(const ValueMap& v);
    Value(ValueMap&& v);
    Value(const Value& other);
    // Inline: containers of values move and destroy them by the million.
    Value(Value&& other) noexcept : payload(other.payload), type(other.type)
    {
        other.payload.uint64Val = 0;
        other.type = Type::NONE;
    }
    ~Value()
    {
        if (ownsHeapBlock())
            clear();
    }

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(int v);
    Value& operator=(bool v);
    Value& operator=(const char* v);
    Value& operator=(std::string_view v);
    Value& operator=(ValueVector&& v);
    Value& operator=(ValueMap&& v);

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    Type getType() const { return type; }

    unsigned char asByte(unsigned char defaultValue = 0) const;
    // Inline when the value already is the asked kind, as server data and codecs read it by the million.
    int asInt(int defaultValue = 0) const
    {
        return type == Type::INTEGER ? payload.intVal : convertToInt(defaultValue);
    }
    unsigned int asUnsigned(unsigned int defaultValue = 0) const
    {
        return type == Type::UNSIGNED ? payload.uintVal : convertToUnsigned(defaultValue);
    }
    int64_t asInt64(int64_t defaultValue = 0) const
    {
        return type == Type::INT64 ? payload.int64Val : convertToInt64(defaultValue);
    }
    uint64_t asUInt64(uint64_t defaultValue = 0) const
    {
        return type == Type::UINT64 ? payload.uint64Val : convertToUInt64(defaultValue);
    }
    float asFloat(float defaultValue = 0.0f) const
    {
        return type == Type::FLOAT ? payload.floatVal : convertToFloat(defaultValue);
    }
    double asDouble(double defaultValue = 0.0) const
    {
        return type == Type::DOUBLE ? payload.doubleVal : convertToDouble(defaultValue);
    }
    bool asBool(bool defaultValue = false) const
    {
        return type == Type::BOOLEAN ? payload.boolVal : convertToBool(defaultValue);
    }
    std::string asString() const;
    std::string_view asStringView() const;

    // A value of another kind gives the shared empty container: server data arrives as values, so
    // the kind is never trusted.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    const ValueMapIntKey& asIntKeyMap() const;
    // Writable access; a value of another kind is left as it is and gives an empty scratch container
    // that belongs to no value (make the kind first with reset or an assignment).
    ValueVector& asValueVector();
    ValueMap& asValueMap();
    ValueMapIntKey& asIntKeyMap();

    void clear();
    void reset(Type newType);

    std::string getDescription() const;

private:
    bool isIntegerKind() const { return (uint32_t(type) & 0xffffu) == uint32_t(Type::INTEGER); }
    // Strings and the three containers, kinds 5 to 8, live in a heap block of their own.
    bool ownsHeapBlock() const
    {
        return uint32_t(type) - uint32_t(Type::STRING) <= uint32_t(Type::INT_KEY_MAP) - uint32_t(Type::STRING);
    }
    bool isRealKind() const;
    int convertToInt(int defaultValue) const;
    unsigned int convertToUnsigned(unsigned int defaultValue) const;
    int64_t convertToInt64(int64_t defaultValue) const;
    uint64_t convertToUInt64(uint64_t defaultValue) const;
    float convertToFloat(float defaultValue) const;
    double convertToDouble(double defaultValue) const;
    bool convertToBool(bool defaultValue) const;
    // An integer kind widened to 64 bits: signed kinds sign-extended, unsigned ones zero-extended.
    uint64_t integerBits() const;
    double realValue() const;

    template <typename Map>
    static bool mapsEqual(const Map& left, const Map& right);

    void describeInto(std::string& out, int depth) const;
    static void openBlock(std::string& out, int depth, std::string_view opening);
    static void closeBlock(std::string& out, int depth, std::string_view closing);
    static void describeEntry(std::string& out, int depth, std::string_view key, const Value& value);

    union Payload {
        int intVal;
        unsigned int uintVal;
        int64_t int64Val;
        uint64_t uint64Val;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    Payload payload{.uint64Val = 0};
    Type type = Type::NONE;
};

// Shared empty containers returned by reference by lookups that find nothing.
extern const ValueVector ValueVectorNull;
extern const ValueMap ValueMapNull;
extern const ValueMapIntKey ValueMapIntKeyNull;

}
