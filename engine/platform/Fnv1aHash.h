/*
 * Hashes and compares string keys through string_view, so that a map using both types can be
 * searched with a view or literal without building a std::string.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ax {

// 64-bit FNV-1a over a key's bytes: the hash of the engine's string-keyed maps.
struct Fnv1aHash {
    using is_transparent = void;

    size_t operator()(std::string_view key) const noexcept
    {
        uint64_t hash = 14695981039346656037ull;
        for (const char byte : key) {
            // The cast stops bytes above 127 from being sign-extended where char is signed, which
            // would change the hash.
            hash ^= uint8_t(byte);
            hash *= 1099511628211ull;
        }
        return size_t(hash);
    }
    size_t operator()(const std::string& key) const noexcept { return (*this)(std::string_view(key)); }
};

struct StringKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

}
