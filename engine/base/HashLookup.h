#pragma once

// String hashing and comparison for the engine's string-keyed maps. Keys hash with 64-bit FNV-1a over
// their bytes; both functors are transparent, so a map keyed by std::string is searched with a
// string_view without building a string.

#include <cstdint>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

namespace hlookup {

constexpr uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= uint64_t(static_cast<unsigned char>(byte));
        hash *= 1099511628211ull;
    }
    return hash;
}

struct string_hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return size_t(fnv1a64(key)); }
};

struct equal_to {
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const { return left == right; }
};

// Open-addressing map from text to T with power-of-two bucket counts.
template <typename T>
using string_map = tsl::robin_map<std::string, T, string_hash, equal_to>;

}
