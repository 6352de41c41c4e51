#include <benchmark/benchmark.h>

#include <string>

#include "base/Log.h"

namespace {

// Below the threshold a call should cost about one comparison: nothing is formatted.
void logCallBelowThreshold(benchmark::State& state)
{
    const std::string name = "GameManager";
    int value = 0;
    for (auto _ : state) {
        ax::logDebug("{}[{}] value {}\n", name, value);
        benchmark::DoNotOptimize(++value);
    }
}

// Formatting into a sink that drops the line, for comparison with the call above.
class DroppingSink : public ax::LogSink {
public:
    void write(const ax::LogItem& item, std::string_view) override { benchmark::DoNotOptimize(item.text.data()); }
};

void logCallFormattedIntoASink(benchmark::State& state)
{
    DroppingSink sink;
    ax::setLogSink(&sink);
    const std::string name = "GameManager";
    int value = 0;
    for (auto _ : state) {
        ax::logInfo("{}[{}] value {}\n", name, value);
        benchmark::DoNotOptimize(++value);
    }
    ax::setLogSink(nullptr);
}

}

BENCHMARK(logCallBelowThreshold);
BENCHMARK(logCallFormattedIntoASink);
