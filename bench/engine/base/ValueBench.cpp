/*
 * Compares ax::ValueMap with std::unordered_map holding the same string keys and values. Four
 * templates measure inserting, inserting with the space reserved, finding, and hashing alone, and
 * each is registered once per map type. All walk one shared key list in the same order, and rates
 * are per key.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/Value.h"

namespace {

constexpr int kKeyCount = 10000;

// The keys share a prefix and a suffix and differ only in the number between. The numbers rise
// with i, so no key repeats, and the largest, 9999 * 7919 = 79182081, fits an int.
const std::vector<std::string>& keys()
{
    static const std::vector<std::string> made = [] {
        std::vector<std::string> out;
        out.reserve(kKeyCount);
        for (int i = 0; i < kKeyCount; ++i)
            out.push_back("entity." + std::to_string(i * 7919) + ".name");
        return out;
    }();
    return made;
}

template <typename Map>
void insertKeys(benchmark::State& state)
{
    for (auto _ : state) {
        // The map is made and destroyed inside the loop, so freeing its entries is part of the
        // time.
        Map map;
        for (const std::string& key : keys())
            map.emplace(key, ax::Value(int(key.size())));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

template <typename Map>
void findKeys(benchmark::State& state)
{
    Map map;
    // Each value is the length of its key: "entity.7919.name" stores 16.
    for (const std::string& key : keys())
        map.emplace(key, ax::Value(int(key.size())));
    for (auto _ : state) {
        // The sum uses every value found, so no lookup can be optimised away. The iterator needs
        // no check against end(), as every key was inserted above.
        int sum = 0;
        for (const std::string& key : keys())
            sum += map.find(key)->second.asInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

// The map's hash alone over the same keys: a bound on what any find through it can reach.
template <typename Map>
void hashKeys(benchmark::State& state)
{
    // Stays empty: it only supplies the hash function object.
    const Map map;
    const auto hash = map.hash_function();
    for (auto _ : state) {
        size_t sum = 0;
        for (const std::string& key : keys())
            sum += hash(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

// Inserting with the final size known, which leaves out the growth: what the growth costs.
template <typename Map>
void insertKeysReserved(benchmark::State& state)
{
    for (auto _ : state) {
        Map map;
        map.reserve(kKeyCount);
        for (const std::string& key : keys())
            map.emplace(key, ax::Value(int(key.size())));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

using StdMap = std::unordered_map<std::string, ax::Value>;

}

BENCHMARK_TEMPLATE(insertKeys, ax::ValueMap)->Name("ValueMap/Insert10k");
BENCHMARK_TEMPLATE(insertKeys, StdMap)->Name("StdUnorderedMap/Insert10k");
BENCHMARK_TEMPLATE(findKeys, ax::ValueMap)->Name("ValueMap/Find10k");
BENCHMARK_TEMPLATE(findKeys, StdMap)->Name("StdUnorderedMap/Find10k");
BENCHMARK_TEMPLATE(hashKeys, ax::ValueMap)->Name("ValueMap/HashOnly10k");
BENCHMARK_TEMPLATE(hashKeys, StdMap)->Name("StdUnorderedMap/HashOnly10k");
BENCHMARK_TEMPLATE(insertKeysReserved, ax::ValueMap)->Name("ValueMap/InsertReserved10k");
BENCHMARK_TEMPLATE(insertKeysReserved, StdMap)->Name("StdUnorderedMap/InsertReserved10k");
