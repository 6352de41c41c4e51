#pragma once

// Open-addressing maps that hold one reference on each value: retained on insertion, released when
// replaced, erased, cleared or destroyed. Keys hash with 64-bit FNV-1a over their bytes (a code's
// little-endian bytes), so the definition lookups of block decoding stay single hash probes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <tsl/robin_map.h>

#include "base/HashLookup.h"

namespace kelvor {

struct CodeHash {
    template <typename Code>
    size_t operator()(Code code) const
    {
        uint64_t hash = hlookup::kFnvOffsetBasis;
        uint64_t bits = uint64_t(static_cast<std::make_unsigned_t<Code>>(code));
        for (size_t i = 0; i < sizeof(Code); ++i, bits >>= 8)
            hash = (hash ^ (bits & 0xffu)) * hlookup::kFnvPrime;
        return size_t(hash);
    }
};

template <typename Key, typename T, typename Hash, typename Equal>
class RetainingMap {
public:
    RetainingMap() = default;
    RetainingMap(const RetainingMap&) = delete;
    RetainingMap& operator=(const RetainingMap&) = delete;
    ~RetainingMap() { clear(); }

    // The later object wins; the earlier one is released.
    template <typename K>
    void insert(const K& key, T* object)
    {
        object->retain();
        auto [slot, inserted] = entries.try_emplace(key, object);
        if (inserted)
            return;
        T* previous = slot->second;
        slot.value() = object;
        previous->release();
    }

    template <typename K>
    T* find(const K& key) const
    {
        auto found = entries.find(key);
        return found == entries.end() ? nullptr : found->second;
    }

    template <typename K>
    bool erase(const K& key)
    {
        auto found = entries.find(key);
        if (found == entries.end())
            return false;
        T* object = found->second;
        entries.erase(found);
        object->release();
        return true;
    }

    // Empties the map before releasing, so a destructor that looks back finds nothing.
    void clear()
    {
        Entries released;
        released.swap(entries);
        for (auto& entry : released)
            entry.second->release();
    }

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

private:
    using Entries = tsl::robin_map<Key, T*, Hash, Equal>;
    Entries entries;
};

template <typename T>
using RetainingStringMap = RetainingMap<std::string, T, hlookup::string_hash, hlookup::equal_to>;

template <typename Code, typename T>
using RetainingCodeMap = RetainingMap<Code, T, CodeHash, std::equal_to<Code>>;

}
