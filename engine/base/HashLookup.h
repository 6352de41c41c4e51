#pragma once

// String hashing and comparison for the engine's string-keyed maps. Keys hash with 64-bit FNV-1a over
// their bytes; both functors are transparent, so a map keyed by std::string is searched with a
// string_view without building a string.

#include <cstdint>
#include <memory>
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

// Open-addressing map from text to T with power-of-two bucket counts. Each bucket keeps its key's
// hash, in padding the bucket has anyway: growing never hashes a key again, and a probe compares
// hashes before it compares text.
template <typename T>
using string_map = tsl::robin_map<std::string, T, string_hash, equal_to, std::allocator<std::pair<std::string, T>>, true>;

}
