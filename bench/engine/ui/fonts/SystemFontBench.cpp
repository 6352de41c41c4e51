#include <benchmark/benchmark.h>

#include <string>

#include "ui/fonts/FontDefinition.h"
#include "ui/fonts/SystemFont.h"

namespace {

// A label's update: a new text of 20 characters drawn with a system font into its pixels.
void BM_SystemFontTextUpdate(benchmark::State& state)
{
    ax::FontDefinition definition;
    definition.fontName = "Arial";
    definition.fontSize = 20;
    int counter = 0;
    for (auto _ : state) {
        const std::string text = "Score " + std::to_string(1000000 + counter++) + " of players";
        int32_t width = 0;
        int32_t height = 0;
        bool premultiplied = false;
        benchmark::DoNotOptimize(ax::getTextureDataForText(text, definition, 0x11, width, height, premultiplied));
    }
}
BENCHMARK(BM_SystemFontTextUpdate)->Unit(benchmark::kMicrosecond);

}
