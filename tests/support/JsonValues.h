#pragma once

#include <string_view>

#include "base/Value.h"

namespace kelvor::test {

// JSON text as the engine's values, the way the server's msgpack arrives: integers stay integers (the
// narrowest of int, unsigned, int64, uint64), other numbers are doubles, null is none. False for text
// that is not JSON or nests deeper than maxDepth.
bool parseJsonValue(std::string_view text, ax::Value& out, int maxDepth = 64);

}
