#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/Value.h"

namespace {

constexpr int kKeyCount = 10000;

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
    for (const std::string& key : keys())
        map.emplace(key, ax::Value(int(key.size())));
    for (auto _ : state) {
        int sum = 0;
        for (const std::string& key : keys())
            sum += map.find(key)->second.asInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

using StdMap = std::unordered_map<std::string, ax::Value>;

}

BENCHMARK_TEMPLATE(insertKeys, ax::ValueMap)->Name("ValueMap/Insert10k");
BENCHMARK_TEMPLATE(insertKeys, StdMap)->Name("StdUnorderedMap/Insert10k");
BENCHMARK_TEMPLATE(findKeys, ax::ValueMap)->Name("ValueMap/Find10k");
BENCHMARK_TEMPLATE(findKeys, StdMap)->Name("StdUnorderedMap/Find10k");
