/*
 * Stores, converts, compares and prints the tagged variant. The type tag decides which payload
 * member is live, and for strings and containers that member is a heap block the value alone owns:
 * clear() frees it and reset() makes an empty one of the asked kind. The inline getters of the
 * header answer a matching kind themselves and come to the convertTo functions for the rest, which
 * fall back on the caller's default when the kind has no conversion. Comparison, copying and the
 * text dump descend through nested containers by recursion.
 */
#include "base/Value.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/Utils.h"

namespace ax {

const Value Value::Null;
const ValueVector ValueVectorNull;
const ValueMap ValueMapNull;
const ValueMapIntKey ValueMapIntKeyNull;

namespace {

// A writable read of the wrong kind gets a container that belongs to no value; it is emptied at
// each such read, so whatever a caller wrote into it before is gone and the value stays as it was.
template <typename Container>
Container& scratch()
{
    // One per thread and container type, so two wrong-kind reads of the same type on one thread
    // return the same object, and the second empties what the first handed out.
    thread_local Container container;
    container.clear();
    return container;
}

// Both tolerances are absolute, not scaled to the operands: 1.0f matches the next larger float,
// but from 2.0f upward the next larger float is already too far away.
constexpr float kFloatTolerance = 1.1920929e-7f;
constexpr double kDoubleTolerance = 2.220446049250313e-16;

// Equal infinities are a NaN apart, so they are compared directly first.
template <typename Real>
bool withinTolerance(Real left, Real right, Real tolerance)
{
    return left == right || std::fabs(right - left) <= tolerance;
}

// Truncation toward zero that saturates at the target's limits; NaN gives 0.
template <typename Int>
Int saturatingTruncate(double real)
{
    using Limits = std::numeric_limits<Int>;
    // NaN fails both comparisons below and would reach the cast, which is undefined for values the
    // target cannot hold.
    if (std::isnan(real))
        return 0;
    if (real <= double(Limits::min()))
        return Limits::min();
    // Compares with 2^31, 2^63 or 2^64, which a double holds exactly; the 64-bit maximum itself
    // would be rounded on its way to double.
    if (real >= std::ldexp(1.0, Limits::digits))
        return Limits::max();
    return Int(real);
}

// Reads leading digits and ignores the rest: "12ab" gives 12, text without a number gives 0, and
// "3000000000" is clamped to 2147483647.
int parseInt(const std::string& text)
{
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    return int(parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : parsed);
}

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// strtoul with a 32-bit unsigned long: a leading '-' negates modulo 2^32, too large saturates.
unsigned int parseUnsigned32(const std::string& text)
{
    const char* position = text.c_str();
    while (isSpace(*position))
        ++position;
    // The sign is taken off by hand because strtoull would negate in 64 bits. "-1" has magnitude 1
    // and ends as 4294967295; "-5000000000" fails the range check first and saturates to the same
    // number.
    const bool negative = *position == '-';
    if (*position == '-' || *position == '+')
        ++position;
    // strtoull accepts blanks and a sign of its own, so without this check "+-5" would be read as
    // a number instead of giving 0.
    if (*position < '0' || *position > '9')
        return 0;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(position, nullptr, 10);
    if (errno == ERANGE || magnitude > UINT_MAX)
        return UINT_MAX;
    const auto value = static_cast<unsigned int>(magnitude);
    return negative ? 0u - value : value;
}

void appendTabs(std::string& out, int count)
{
    out.append(size_t(count), '\t');
}

}

// A null pointer becomes an empty string, not a NONE value.
Value::Value(const char* v) : Value(std::string_view(v ? v : "")) {}

Value::Value(std::string_view v) : type(Type::STRING)
{
    payload.strVal = new std::string(v);
}

Value::Value(std::string&& v) : type(Type::STRING)
{
    payload.strVal = new std::string(std::move(v));
}

Value::Value(const ValueVector& v) : type(Type::VECTOR)
{
    payload.vectorVal = new ValueVector(v);
}

Value::Value(ValueVector&& v) : type(Type::VECTOR)
{
    payload.vectorVal = new ValueVector(std::move(v));
}

Value::Value(const ValueMap& v) : type(Type::MAP)
{
    payload.mapVal = new ValueMap(v);
}

Value::Value(ValueMap&& v) : type(Type::MAP)
{
    payload.mapVal = new ValueMap(std::move(v));
    // A moved-from map is valid but its content is unspecified; clearing it leaves the caller a
    // map that is surely empty.
    v.clear();
}

// The member initializers have already made this a NONE value, so the assignment finds no old
// block to free and goes straight to its switch.
Value::Value(const Value& other)
{
    *this = other;
}

Value& Value::operator=(const Value& other)
{
    if (this == &other)
        return *this;
    // The source may live inside this container; copy it out before this one is rebuilt.
    if (type == Type::VECTOR || type == Type::MAP || type == Type::INT_KEY_MAP) {
        // The copy starts as NONE and therefore skips this branch, which keeps the two functions
        // from calling each other without end.
        Value copy(other);
        return *this = std::move(copy);
    }
    // From here on the payload has a block of the right kind to copy into. A string assigned to a
    // string keeps its existing block.
    reset(other.type);
    switch (other.type) {
    case Type::STRING: *payload.strVal = *other.payload.strVal; break;
    case Type::VECTOR: *payload.vectorVal = *other.payload.vectorVal; break;
    case Type::MAP: *payload.mapVal = *other.payload.mapVal; break;
    case Type::INT_KEY_MAP: *payload.intKeyMapVal = *other.payload.intKeyMapVal; break;
    default: payload = other.payload; break;
    }
    return *this;
}

// Takes over the source's block without copying what is in it; the source is left as NONE and no
// longer owns anything.
Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other)
        return *this;
    // Detach the source first: it may live inside the payload that clear() frees.
    const Payload taken = other.payload;
    const Type takenType = other.type;
    other.payload.uint64Val = 0;
    other.type = Type::NONE;
    clear();
    payload = taken;
    type = takenType;
    return *this;
}

// The old block is released only when the kind changes, since an integer payload has nothing to
// free.
Value& Value::operator=(int v)
{
    if (type != Type::INTEGER) {
        clear();
        type = Type::INTEGER;
    }
    payload.intVal = v;
    return *this;
}

Value& Value::operator=(bool v)
{
    if (type != Type::BOOLEAN) {
        clear();
        type = Type::BOOLEAN;
    }
    payload.boolVal = v;
    return *this;
}

Value& Value::operator=(const char* v)
{
    return *this = std::string_view(v ? v : "");
}

Value& Value::operator=(std::string_view v)
{
    // A value that already is a string takes the text in its own block, so pointers to that
    // std::string stay valid, though views of its characters may not.
    if (type == Type::STRING) {
        payload.strVal->assign(v);
        return *this;
    }
    // Built before clear(): the text may belong to a string inside this container.
    auto* text = new std::string(v);
    clear();
    payload.strVal = text;
    type = Type::STRING;
    return *this;
}

Value& Value::operator=(ValueVector&& v)
{
    // The argument may be a vector nested in this value. Moving its content out first keeps it
    // alive while the old elements are destroyed.
    ValueVector taken(std::move(v));
    reset(Type::VECTOR);
    *payload.vectorVal = std::move(taken);
    return *this;
}

Value& Value::operator=(ValueMap&& v)
{
    ValueMap taken(std::move(v));
    v.clear();
    reset(Type::MAP);
    // The former map ends up in the local and is destroyed on return, after the new content is in
    // place.
    payload.mapVal->swap(taken);
    return *this;
}

// Kinds must match before contents are looked at, so an INTEGER 1 and an INT64 1 differ. A NaN
// equals nothing but the very same object, which the identity test accepts.
bool Value::operator==(const Value& other) const
{
    if (this == &other)
        return true;
    if (type != other.type)
        return false;
    switch (type) {
    case Type::NONE: return true;
    case Type::INTEGER: return payload.intVal == other.payload.intVal;
    case Type::UNSIGNED: return payload.uintVal == other.payload.uintVal;
    case Type::INT64: return payload.int64Val == other.payload.int64Val;
    case Type::UINT64: return payload.uint64Val == other.payload.uint64Val;
    case Type::BOOLEAN: return payload.boolVal == other.payload.boolVal;
    case Type::FLOAT: return withinTolerance(payload.floatVal, other.payload.floatVal, kFloatTolerance);
    case Type::DOUBLE: return withinTolerance(payload.doubleVal, other.payload.doubleVal, kDoubleTolerance);
    case Type::STRING: return *payload.strVal == *other.payload.strVal;
    case Type::VECTOR: return *payload.vectorVal == *other.payload.vectorVal;
    case Type::MAP: return mapsEqual(*payload.mapVal, *other.payload.mapVal);
    case Type::INT_KEY_MAP: return mapsEqual(*payload.intKeyMapVal, *other.payload.intKeyMapVal);
    }
    return false;
}

template <typename Map>
bool Value::mapsEqual(const Map& left, const Map& right)
{
    // With equal sizes, finding each left key on the right with an equal value is enough; the
    // order of iteration plays no part.
    if (left.size() != right.size())
        return false;
    for (const auto& [key, value] : left) {
        const auto found = right.find(key);
        if (found == right.end() || !(found->second == value))
            return false;
    }
    return true;
}

// Call only after isIntegerKind(), because the default branch reads the 64-bit member whatever the
// kind. An INTEGER of -1 comes out with all 64 bits set.
uint64_t Value::integerBits() const
{
    switch (type) {
    case Type::INTEGER: return uint64_t(int64_t(payload.intVal));
    case Type::UNSIGNED: return payload.uintVal;
    case Type::INT64: return uint64_t(payload.int64Val);
    default: return payload.uint64Val;
    }
}

// Call only after isRealKind(); any kind but FLOAT is read as a double.
double Value::realValue() const
{
    return type == Type::FLOAT ? double(payload.floatVal) : payload.doubleVal;
}

bool Value::isRealKind() const
{
    return type == Type::FLOAT || type == Type::DOUBLE;
}

// Integers keep their low eight bits, so 300 gives 44. Reals and strings are first brought into
// int range and then cut the same way: -1.5 becomes -1, then 255.
unsigned char Value::asByte(unsigned char defaultValue) const
{
    if (isIntegerKind())
        return static_cast<unsigned char>(integerBits());
    if (isRealKind())
        return static_cast<unsigned char>(saturatingTruncate<int32_t>(realValue()));
    if (type == Type::BOOLEAN)
        return payload.boolVal ? 1 : 0;
    if (type == Type::STRING)
        return static_cast<unsigned char>(parseInt(*payload.strVal));
    return defaultValue;
}

// Integers wrap while reals saturate: an INT64 of 4294967297 gives 1, an UNSIGNED of 4294967295
// gives -1, and a DOUBLE of 3e9 gives 2147483647.
int Value::convertToInt(int defaultValue) const
{
    if (isIntegerKind())
        return int(uint32_t(integerBits()));
    if (isRealKind())
        return saturatingTruncate<int32_t>(realValue());
    if (type == Type::BOOLEAN)
        return payload.boolVal ? 1 : 0;
    if (type == Type::STRING)
        return parseInt(*payload.strVal);
    return defaultValue;
}

unsigned int Value::convertToUnsigned(unsigned int defaultValue) const
{
    if (isIntegerKind())
        return uint32_t(integerBits());
    // Going through int64_t makes reals wrap like integers: -1.0 gives 4294967295 and 4294967301.0
    // gives 5. A direct saturating conversion would turn negative numbers into 0.
    if (isRealKind())
        return uint32_t(uint64_t(saturatingTruncate<int64_t>(realValue())));
    if (type == Type::BOOLEAN)
        return payload.boolVal ? 1u : 0u;
    if (type == Type::STRING)
        return parseUnsigned32(*payload.strVal);
    return defaultValue;
}

int64_t Value::convertToInt64(int64_t defaultValue) const
{
    if (isIntegerKind())
        return int64_t(integerBits());
    if (isRealKind())
        return saturatingTruncate<int64_t>(realValue());
    if (type == Type::BOOLEAN)
        return payload.boolVal ? 1 : 0;
    // Saturates at the 64-bit limits and gives 0 for text without a leading number.
    if (type == Type::STRING)
        return std::strtoll(payload.strVal->c_str(), nullptr, 10);
    return defaultValue;
}

uint64_t Value::convertToUInt64(uint64_t defaultValue) const
{
    if (isIntegerKind())
        return integerBits();
    // Negative reals end at 0 here, unlike in convertToUnsigned, whereas the string "-1" wraps to
    // the largest 64-bit value in strtoull.
    if (isRealKind())
        return saturatingTruncate<uint64_t>(realValue());
    if (type == Type::BOOLEAN)
        return payload.boolVal ? 1 : 0;
    if (type == Type::STRING)
        return std::strtoull(payload.strVal->c_str(), nullptr, 10);
    return defaultValue;
}

float Value::convertToFloat(float defaultValue) const
{
    if (type == Type::FLOAT)
        return payload.floatVal;
    if (type == Type::DOUBLE)
        return float(payload.doubleVal);
    // Must come before the general integer case, whose signed cast would make values from 2^63
    // upward negative. UNSIGNED can take that path, as its zero-extended bits stay positive.
    if (type == Type::UINT64)
        return float(payload.uint64Val);
    if (isIntegerKind())
        return float(int64_t(integerBits()));
    if (type == Type::BOOLEAN)
        return payload.boolVal ? 1.0f : 0.0f;
    if (type == Type::STRING)
        return float(utils::atof(payload.strVal->c_str()));
    return defaultValue;
}

double Value::convertToDouble(double defaultValue) const
{
    if (isRealKind())
        return realValue();
    if (type == Type::UINT64)
        return double(payload.uint64Val);
    if (isIntegerKind())
        return double(int64_t(integerBits()));
    if (type == Type::BOOLEAN)
        return payload.boolVal ? 1.0 : 0.0;
    // The engine's own parser cuts the fraction, so "0.123456789" reads as 0.1234567 even at
    // double precision.
    if (type == Type::STRING)
        return utils::atof(payload.strVal->c_str());
    return defaultValue;
}

bool Value::convertToBool(bool defaultValue) const
{
    if (isIntegerKind())
        return integerBits() != 0;
    if (isRealKind())
        return realValue() != 0.0;
    if (type == Type::BOOLEAN)
        return payload.boolVal;
    // Exactly these two spellings are false; "False" and "0.0" count as true.
    if (type == Type::STRING)
        return *payload.strVal != "0" && *payload.strVal != "false";
    return defaultValue;
}

// Seventeen digits let a double be read back exactly but show its rounding, so 0.1 prints as
// 0.10000000000000001, while a float 0.1 prints as 0.1. NONE and the containers give an empty
// string.
std::string Value::asString() const
{
    switch (type) {
    case Type::INTEGER: return fmt::format("{}", payload.intVal);
    case Type::UNSIGNED: return fmt::format("{}", payload.uintVal);
    case Type::INT64: return fmt::format("{}", payload.int64Val);
    case Type::UINT64: return fmt::format("{}", payload.uint64Val);
    case Type::FLOAT: return fmt::format("{:.7g}", payload.floatVal);
    case Type::DOUBLE: return fmt::format("{:.17g}", payload.doubleVal);
    case Type::BOOLEAN: return payload.boolVal ? "true" : "false";
    case Type::STRING: return *payload.strVal;
    default: return {};
    }
}

// Formats nothing: kinds other than STRING give an empty view. The view points into this value's
// own string and must not outlive it or a change to it.
std::string_view Value::asStringView() const
{
    if (type == Type::STRING)
        return *payload.strVal;
    return {};
}

const ValueVector& Value::asValueVector() const
{
    return type == Type::VECTOR ? *payload.vectorVal : ValueVectorNull;
}

const ValueMap& Value::asValueMap() const
{
    return type == Type::MAP ? *payload.mapVal : ValueMapNull;
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    return type == Type::INT_KEY_MAP ? *payload.intKeyMapVal : ValueMapIntKeyNull;
}

ValueVector& Value::asValueVector()
{
    return type == Type::VECTOR ? *payload.vectorVal : scratch<ValueVector>();
}

ValueMap& Value::asValueMap()
{
    return type == Type::MAP ? *payload.mapVal : scratch<ValueMap>();
}

ValueMapIntKey& Value::asIntKeyMap()
{
    return type == Type::INT_KEY_MAP ? *payload.intKeyMapVal : scratch<ValueMapIntKey>();
}

// Zeroing the payload and tag after the delete makes a repeated call, or the destructor that
// follows, find nothing to free.
void Value::clear()
{
    switch (type) {
    case Type::STRING: delete payload.strVal; break;
    case Type::VECTOR: delete payload.vectorVal; break;
    case Type::MAP: delete payload.mapVal; break;
    case Type::INT_KEY_MAP: delete payload.intKeyMapVal; break;
    default: break;
    }
    payload.uint64Val = 0;
    type = Type::NONE;
}

// Keeps the content when the kind already matches, so it does not empty a filled map; clear() does
// that. A newly made scalar kind starts at zero because clear() zeroed the payload.
void Value::reset(Type newType)
{
    if (type == newType)
        return;
    clear();
    switch (newType) {
    case Type::STRING: payload.strVal = new std::string(); break;
    case Type::VECTOR: payload.vectorVal = new ValueVector(); break;
    case Type::MAP: payload.mapVal = new ValueMap(); break;
    case Type::INT_KEY_MAP: payload.intKeyMapVal = new ValueMapIntKey(); break;
    default: break;
    }
    type = newType;
}

std::string Value::getDescription() const
{
    std::string out = "\n";
    describeInto(out, 0);
    return out;
}

// Containers recurse through describeEntry one level deeper, and each branch ends its output with
// a newline, so entries need no separators. Keys of the hash maps appear in iteration order, not
// sorted, and strings are written without quotes or escapes.
void Value::describeInto(std::string& out, int depth) const
{
    switch (type) {
    case Type::VECTOR: {
        openBlock(out, depth, "[\n");
        int index = 0;
        for (const Value& element : *payload.vectorVal)
            describeEntry(out, depth, fmt::format("{}", index++), element);
        closeBlock(out, depth, "]\n");
        return;
    }
    case Type::MAP:
        openBlock(out, depth, "{\n");
        for (const auto& [key, value] : *payload.mapVal)
            describeEntry(out, depth, key, value);
        closeBlock(out, depth, "}\n");
        return;
    case Type::INT_KEY_MAP:
        openBlock(out, depth, "{\n");
        for (const auto& [key, value] : *payload.intKeyMapVal)
            describeEntry(out, depth, fmt::format("{}", key), value);
        closeBlock(out, depth, "}\n");
        return;
    default:
        out += asString();
        out += '\n';
        return;
    }
}

void Value::openBlock(std::string& out, int depth, std::string_view opening)
{
    // A nested block follows its "key: " on the same line, so it first breaks the line; the
    // outermost one starts on the newline from getDescription.
    if (depth > 0)
        out += '\n';
    appendTabs(out, depth);
    out += opening;
}

void Value::closeBlock(std::string& out, int depth, std::string_view closing)
{
    appendTabs(out, depth);
    out += closing;
}

// For a map holding 5 under "a" this writes one tab, "a: 5" and a newline between the braces. Were
// the value a vector, its brackets would stand on lines of their own at one tab and its elements
// at two.
void Value::describeEntry(std::string& out, int depth, std::string_view key, const Value& value)
{
    appendTabs(out, depth + 1);
    out += key;
    out += ": ";
    value.describeInto(out, depth + 1);
}

}
