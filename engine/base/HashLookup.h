#pragma once

// String hashing and comparison for the engine's string-keyed maps. Keys hash with 64-bit FNV-1a over
// their bytes; both functors are transparent, so a map keyed by std::string is searched with a
// string_view without building a string.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

namespace hlookup {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

constexpr uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = kFnvOffsetBasis;
    for (const char byte : bytes) {
        hash ^= uint64_t(static_cast<unsigned char>(byte));
        hash *= kFnvPrime;
    }
    return hash;
}

namespace detail {

inline uint64_t load64(const char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

inline uint32_t load32(const char* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// The same hash as fnv1a64, its bytes read eight at a time: each step still waits for the one
// before, but there is no load and no loop test per byte. Little-endian words give the bytes in order.
inline uint64_t fnv1a64Words(std::string_view bytes)
{
    uint64_t hash = kFnvOffsetBasis;
    const char* at = bytes.data();
    size_t left = bytes.size();
    for (; left >= 8; at += 8, left -= 8) {
        uint64_t word = load64(at);
        for (int i = 0; i < 8; ++i, word >>= 8)
            hash = (hash ^ (word & 0xff)) * kFnvPrime;
    }
    for (; left > 0; ++at, --left)
        hash = (hash ^ uint64_t(static_cast<unsigned char>(*at))) * kFnvPrime;
    return hash;
}

// Equal-length byte ranges compared with overlapping word loads instead of a call to memcmp.
inline bool sameBytes(const char* left, const char* right, size_t count)
{
    if (count >= 8) {
        uint64_t differ = 0;
        size_t i = 0;
        for (; i + 8 < count; i += 8)
            differ |= load64(left + i) ^ load64(right + i);
        differ |= load64(left + count - 8) ^ load64(right + count - 8);
        return differ == 0;
    }
    if (count >= 4)
        return ((load32(left) ^ load32(right)) | (load32(left + count - 4) ^ load32(right + count - 4))) == 0;
    for (size_t i = 0; i < count; ++i)
        if (left[i] != right[i])
            return false;
    return true;
}

}

struct string_hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return size_t(detail::fnv1a64Words(key)); }
};

struct equal_to {
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const
    {
        return left.size() == right.size() && detail::sameBytes(left.data(), right.data(), left.size());
    }
};

// Open-addressing map from text to T with power-of-two bucket counts. Each bucket keeps its key's
// hash, in padding the bucket has anyway: growing never hashes a key again, and a probe compares
// hashes before it compares text.
template <typename T>
using string_map = tsl::robin_map<std::string, T, string_hash, equal_to, std::allocator<std::pair<std::string, T>>, true>;

}
