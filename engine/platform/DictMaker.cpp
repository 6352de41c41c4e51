/*
 * Builds the value tree of a property list directly from parser events. stateStack records the
 * kind of each open container, while mapStack and vectorStack hold pointers to where those
 * containers live in the result, so a container is pushed on and popped from stateStack and its
 * own pointer stack together. Text collects between a scalar's start and end tags, and the end tag
 * stores the value in the innermost container. A null pointer keeps the nesting balanced while the
 * contents are dropped.
 */
#include "platform/DictMaker.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/Log.h"
#include "platform/xsxml/sax_parser.h"

namespace ax {

namespace {

constexpr float kMaxLoadFactor = 0.5f;
// The writer puts every value under a <plist> element and writes no deeper than the parser reads, so
// a value read from a file without that element could sit one level too deep to be written back.
// Containers count from one, and a value counts one more than the container that holds it.
constexpr size_t kMaxValueLevels = size_t(xsxml::sax_parser::kMaxDepth) - 1;

bool isCSpace(char c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view skipLeadingSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    return text.substr(i);
}

// The leading decimal number as atoi finds it; numbers beyond 32 bits keep their value in a 64-bit
// kind, and those beyond 64 bits saturate.
Value parseInteger(std::string_view text)
{
    // Reading stops at the first character that is not a digit: " 12px" gives 12, and text without
    // digits gives 0.
    text = skipLeadingSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t magnitude = 0;
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        // The test comes before the multiplication, which could wrap. With 1844674407370955161 so
        // far, a digit 5 still fits and gives exactly the maximum, while a 6 saturates. Once
        // saturated, the value stays there for the remaining digits.
        magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
    }
    constexpr uint64_t kInt32Max = uint64_t(std::numeric_limits<int32_t>::max());
    constexpr uint64_t kInt64Max = uint64_t(std::numeric_limits<int64_t>::max());
    // The smallest kind that fits is chosen: 2147483647 is an int, 3000000000 a 64-bit integer,
    // and only values above the signed 64-bit range become unsigned.
    if (!negative) {
        if (magnitude <= kInt32Max)
            return Value(int(magnitude));
        if (magnitude <= kInt64Max)
            return Value(int64_t(magnitude));
        return Value(magnitude);
    }
    // The negative side reaches one further, so -2147483648 is still an int. Negating in 64 bits
    // keeps that case from overflowing.
    if (magnitude <= kInt32Max + 1)
        return Value(int(-int64_t(magnitude)));
    // The subtraction is unsigned, so it is also defined for a magnitude of 2^63, which has no
    // positive signed counterpart.
    if (magnitude <= kInt64Max + 1)
        return Value(int64_t(0 - magnitude));
    return Value(std::numeric_limits<int64_t>::min());
}

// from_chars leaves the value alone when it is out of range; atof gives infinity or zero there.
double outOfRangeReal(std::string_view number)
{
    // The text is the part that matched as a number, so it has at least one character.
    const bool negative = number[0] == '-';
    const size_t exponent = number.find_first_of("eE");
    bool huge = false;
    if (exponent != std::string_view::npos) {
        const char sign = exponent + 1 < number.size() ? number[exponent + 1] : '+';
        // The sign of the exponent decides: "1e400" becomes infinity and "1e-400" zero.
        huge = sign != '-';
    } else {
        const size_t firstNonZero = number.find_first_of("123456789");
        // Without an exponent, a non-zero digit ahead of the point means too large. With no point
        // at all, find gives npos and a non-zero digit anywhere counts as ahead of it.
        huge = firstNonZero < number.find('.');
    }
    const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// The text as atof reads it in the classic locale, whatever the process locale is.
double parseReal(std::string_view text)
{
    text = skipLeadingSpace(text);
    // from_chars does not accept a leading plus. In "+-5" the plus is kept, so the parse fails and
    // gives 0 instead of -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return outOfRangeReal(std::string_view(text.data(), size_t(end - text.data())));
    return error == std::errc() ? value : 0.0;
}

}

DictMaker::DictMaker()
{
    resultMap.max_load_factor(kMaxLoadFactor);
}

DictMaker::~DictMaker() = default;

void DictMaker::startElement(void*, const char* name, const char**)
{
    const std::string_view element(name);
    if (element == "dict") {
        openDict();
    } else if (element == "key") {
        // The key stays until the next key element, so of two values following one key the later
        // remains.
        state = State::KEY;
        pendingKey.clear();
    } else if (element == "integer") {
        state = State::INTEGER;
        pendingText.clear();
    } else if (element == "real") {
        state = State::REAL;
        pendingText.clear();
    } else if (element == "string") {
        state = State::STRING;
        pendingText.clear();
    } else if (element == "array") {
        openArray();
    } else {
        // This also takes "true" and "false", whose value lies in the tag name and is stored at
        // the end tag.
        state = State::NONE;
    }
}

bool DictMaker::hasRoomForValue(size_t level)
{
    // A container passes its own level, a scalar the level of its container plus one. A container
    // at the last permitted level is therefore kept, but nothing can be put into it.
    if (level <= kMaxValueLevels)
        return true;
    if (!reportedTooDeep)
        logWarn("{}[DictMaker] Values nested deeper than {} levels are dropped\n", kMaxValueLevels);
    reportedTooDeep = true;
    return false;
}

void DictMaker::openDict()
{
    state = State::DICT;
    // The kind is pushed before placeDict() runs and the pointer after it, so during placement the
    // parent's kind is second from the top while its pointer is still on top of its stack.
    stateStack.push_back(State::DICT);
    mapStack.push_back(hasRoomForValue(stateStack.size()) ? placeDict() : nullptr);
}

ValueMap* DictMaker::placeDict()
{
    // The outermost container becomes the result itself, and only if it is of the requested kind.
    if (stateStack.size() == 1)
        return resultKind == ResultKind::DICTIONARY ? &resultMap : nullptr;
    if (stateStack[stateStack.size() - 2] == State::ARRAY) {
        ValueVector* parent = vectorStack.back();
        if (!parent)
            return nullptr;
        parent->emplace_back(ValueMap{});
        // The pointer stays good while this dict is open: only the innermost container grows, so
        // the parent vector cannot reallocate until the child is closed.
        return &parent->back().asValueMap();
    }
    ValueMap* parent = mapStack.back();
    if (!parent)
        return nullptr;
    Value& slot = (*parent)[pendingKey];
    // A repeated key replaces the earlier value instead of merging into it.
    slot = ValueMap{};
    return &slot.asValueMap();
}

void DictMaker::openArray()
{
    state = State::ARRAY;
    stateStack.push_back(State::ARRAY);
    vectorStack.push_back(hasRoomForValue(stateStack.size()) ? placeArray() : nullptr);
}

ValueVector* DictMaker::placeArray()
{
    if (stateStack.size() == 1)
        return resultKind == ResultKind::ARRAY ? &resultVector : nullptr;
    // The parent's kind selects the stack, since the top of the other one may belong to a
    // container further out.
    if (stateStack[stateStack.size() - 2] == State::DICT) {
        ValueMap* parent = mapStack.back();
        if (!parent)
            return nullptr;
        Value& slot = (*parent)[pendingKey];
        slot = ValueVector{};
        return &slot.asValueVector();
    }
    ValueVector* parent = vectorStack.back();
    if (!parent)
        return nullptr;
    parent->emplace_back(ValueVector{});
    return &parent->back().asValueVector();
}

void DictMaker::endElement(void*, const char* name)
{
    const std::string_view element(name);
    if (element == "dict") {
        closeContainer(State::DICT);
    } else if (element == "array") {
        closeContainer(State::ARRAY);
    } else if (element == "true" || element == "false") {
        storeValue(Value(element == "true"));
    } else if (element == "string") {
        storeValue(Value(std::move(pendingText)));
        pendingText.clear();
    } else if (element == "integer") {
        storeValue(parseInteger(pendingText));
        pendingText.clear();
    } else if (element == "real") {
        storeValue(Value(parseReal(pendingText)));
        pendingText.clear();
    }
    // Text between elements, such as indentation, is then not collected. The enclosing container
    // is known from stateStack, not from this state.
    state = State::NONE;
}

// A closing tag that does not close the innermost open container is ignored.
void DictMaker::closeContainer(State kind)
{
    // Popping on a mismatch would take the wrong pointer stack out of step with stateStack.
    if (stateStack.empty() || stateStack.back() != kind)
        return;
    stateStack.pop_back();
    if (kind == State::DICT)
        mapStack.pop_back();
    else
        vectorStack.pop_back();
}

// Values outside every container, or inside one that has no place in the result, are dropped.
void DictMaker::storeValue(Value&& value)
{
    if (stateStack.empty() || !hasRoomForValue(stateStack.size() + 1))
        return;
    if (stateStack.back() == State::ARRAY) {
        if (ValueVector* array = vectorStack.back())
            array->push_back(std::move(value));
        return;
    }
    if (ValueMap* dict = mapStack.back())
        (*dict)[pendingKey] = std::move(value);
}

void DictMaker::textHandler(void*, const char* s, size_t len)
{
    // Text is appended because a parser may deliver one element's text in several pieces.
    if (state == State::KEY)
        pendingKey.append(s, len);
    else if (state == State::INTEGER || state == State::REAL || state == State::STRING)
        pendingText.append(s, len);
}

}
