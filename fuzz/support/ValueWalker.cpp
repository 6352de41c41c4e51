#include "support/ValueWalker.h"

#include <string>

namespace kelvor::fuzz {
namespace {

size_t walkValue(const ax::Value& value, int depth);

size_t walkVector(const ax::ValueVector& values, int depth)
{
    size_t digest = values.size();
    for (const ax::Value& value : values)
        digest += walkValue(value, depth + 1);
    return digest;
}

size_t walkMap(const ax::ValueMap& values, int depth)
{
    size_t digest = values.size();
    for (const auto& [key, value] : values)
        digest += key.size() + walkValue(value, depth + 1);
    return digest;
}

size_t walkValue(const ax::Value& value, int depth)
{
    size_t digest = size_t(value.getType());
    digest += size_t(value.asInt()) + size_t(value.asInt64()) + size_t(value.asUnsigned());
    digest += size_t(value.asFloat() == value.asFloat()) + size_t(value.asDouble() == 0.0) + size_t(value.asBool());
    digest += value.asString().size() + value.asStringView().size();
    digest += walkVector(value.asValueVector(), depth) + walkMap(value.asValueMap(), depth);
    for (const auto& [key, entry] : value.asIntKeyMap())
        digest += size_t(key) + walkValue(entry, depth + 1);
    // The description of a deep tree is quadratic in its depth; the top levels show the formatting.
    if (depth < 4)
        digest += value.getDescription().size();
    return digest;
}

}

size_t ValueWalker::walk(const ax::Value& value)
{
    return walkValue(value, 0);
}

size_t ValueWalker::walk(const ax::ValueVector& values)
{
    return walkVector(values, 0) + ax::Value(values).getDescription().size();
}

size_t ValueWalker::walk(const ax::ValueMap& values)
{
    return walkMap(values, 0) + ax::Value(values).getDescription().size();
}

}
