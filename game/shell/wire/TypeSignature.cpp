/*
 * Turns a list of server values into a string of type letters and tests it against a command's
 * pattern: a number, a string and a map give NSD, which the pattern NS does not match.
 */
#include "shell/wire/TypeSignature.h"

#include <regex>
#include <unordered_map>

namespace kelvor::ax_util {

namespace {

// Patterns are the commands' static descriptors, so each is compiled once. Main thread only.
const std::regex& compiledPattern(const std::string& pattern)
{
    // Entries are never removed, and the returned reference survives later insertions because an
    // unordered_map does not move its elements. A malformed pattern throws before anything is
    // stored.
    static std::unordered_map<std::string, std::regex> cache;
    auto found = cache.find(pattern);
    if (found == cache.end())
        found = cache.emplace(pattern, std::regex(pattern, std::regex::ECMAScript)).first;
    return found->second;
}

}

char getTypeLetter(const ax::Value& value)
{
    switch (uint32_t(value.getType()) & 0xffffu) {
    case 1:
    case 2:
    case 3:
    case 4:
        return 'N';
    case 5:
        return 'S';
    case 6:
        return 'A';
    case 7:
        return 'D';
    default:
        return 'x';
    }
}

std::string getTypeSignature(const ax::ValueVector& values)
{
    std::string signature;
    signature.reserve(values.size());
    for (const auto& value : values)
        signature.push_back(getTypeLetter(value));
    return signature;
}

bool matchesPattern(const std::string& text, const std::string& pattern)
{
    // As a regular expression, an empty pattern would match only empty text.
    if (pattern.empty())
        return true;
    return std::regex_match(text, compiledPattern(pattern));
}

bool matchesTypeSignature(const ax::ValueVector& values, const std::string& pattern)
{
    return matchesPattern(getTypeSignature(values), pattern);
}

}
