/*
 * Folds a value tree into one number by reading its nodes through many accessors, and compares two
 * trees kind by kind. The walk is a mutual recursion: walkValue reads a node and passes its
 * containers to walkVector and walkMap, which call it back for each element one level deeper. The
 * public overloads start it at depth 0. The sum may wrap, as it only has to depend on the reads.
 */
#include "support/ValueWalker.h"

#include <cmath>
#include <string>

namespace kelvor::fuzz {
namespace {

// Declared ahead because the two container walks below call it before its definition.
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
    // The reals enter as comparison results, since converting a NaN or an out-of-range real to an
    // integer is undefined. The first comparison gives 0 for a NaN and 1 otherwise.
    digest += size_t(value.asFloat() == value.asFloat()) + size_t(value.asDouble() == 0.0) + size_t(value.asBool());
    digest += value.asString().size() + value.asStringView().size();
    // The depth goes on unchanged because the container walks add the one: the root is at 0, its
    // elements at 1.
    digest += walkVector(value.asValueVector(), depth) + walkMap(value.asValueMap(), depth);
    for (const auto& [key, entry] : value.asIntKeyMap())
        digest += size_t(key) + walkValue(entry, depth + 1);
    // The description of a deep tree is quadratic in its depth; the top levels show the formatting.
    if (depth < 4)
        digest += value.getDescription().size();
    return digest;
}

}

bool ValueWalker::same(const ax::Value& left, const ax::Value& right)
{
    using Type = ax::Value::Type;
    // Kinds must match before any value is read, so an integer 1 and a double 1.0 differ.
    if (left.getType() != right.getType())
        return false;
    switch (left.getType()) {
    case Type::FLOAT:
    case Type::DOUBLE: {
        const double a = left.asDouble();
        const double b = right.asDouble();
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case Type::VECTOR: {
        const ax::ValueVector& a = left.asValueVector();
        const ax::ValueVector& b = right.asValueVector();
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }
    case Type::MAP: {
        const ax::ValueMap& a = left.asValueMap();
        const ax::ValueMap& b = right.asValueMap();
        // Keys are unique, so with equal sizes, finding each key of a in b also proves that b has
        // no extra key.
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a) {
            const auto found = b.find(key);
            if (found == b.end() || !same(value, found->second))
                return false;
        }
        return true;
    }
    default:
        return left == right;
    }
}

size_t ValueWalker::walk(const ax::Value& value)
{
    return walkValue(value, 0);
}

size_t ValueWalker::walk(const ax::ValueVector& values)
{
    // walkVector describes only the elements, so the list is wrapped in a Value to have it
    // described as a whole.
    return walkVector(values, 0) + ax::Value(values).getDescription().size();
}

size_t ValueWalker::walk(const ax::ValueMap& values)
{
    return walkMap(values, 0) + ax::Value(values).getDescription().size();
}

}
