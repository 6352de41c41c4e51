#pragma once

// What a caller does with a decoded value tree: reads every value as each kind, follows every
// container and asks for its description, so a malformed tree shows up under the sanitizers.

#include <cstddef>

#include "base/Value.h"

namespace kelvor::fuzz {

class ValueWalker {
public:
    // Returns a digest of what was read, so that the compiler keeps the reads.
    static size_t walk(const ax::Value& value);
    static size_t walk(const ax::ValueVector& values);
    static size_t walk(const ax::ValueMap& values);

    // Whether two trees hold the same kinds and values exactly: reals bit for bit up to the sign of
    // zero, any NaN equal to any NaN (unlike Value's own comparison, which allows a tolerance).
    static bool same(const ax::Value& left, const ax::Value& right);
};

}
