/*
 * Times laying out a wrapped DejaVu Sans paragraph again, after a change of line spacing and after
 * a change of the box it must shrink into. Both benchmarks build the same label through one
 * helper, then alternate a property between two values so that no iteration repeats the previous
 * setting, and read the content size after each change. The recording device scope opens before
 * the director, and the tear-down goes from the pool to the font atlases to the director.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "support/RecordingDevice.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/Label.h"

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// About a thousand letters of words and spaces.
std::string paragraph()
{
    std::string text;
    // The sentence has 45 characters, so the loop stops after 23 copies, at 1035.
    while (text.size() < 1000)
        text += "The quick brown fox jumps over the lazy dog. ";
    return text;
}

// Returns null once the run is marked as skipped; callers must check for it and still go through
// their tear-down.
ax::Label* trueTypeLabel(benchmark::State& state)
{
    ax::FreeTypeConfig config;
    config.fontFilePath = kDejaVu;
    config.fontSize = 18;
    ax::Label* label = ax::Label::create();
    if (!label->setFreeTypeConfig(config)) {
        state.SkipWithError("DejaVu Sans is not installed");
        return nullptr;
    }
    label->setString(paragraph());
    label->setMaxLineWidth(300);
    // Lays the text out once before the timing.
    label->getContentSize();
    return label;
}

// Line breaking, alignment and quads of a wrapped paragraph whose glyphs are already in the atlas.
void BM_WrappedParagraphLayout(benchmark::State& state)
{
    ax::test::RecordingDeviceScope device;
    ax::Director::getInstance();
    ax::Label* label = trueTypeLabel(state);
    float spacing = 0.0f;
    for (auto _ : state) {
        if (!label)
            break;
        spacing = spacing == 0.0f ? 1.0f : 0.0f;
        label->setLineSpacing(spacing);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paragraph().size()));
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::FontAtlasCache::purgeCachedData();
    ax::Director::destroyInstance();
}
BENCHMARK(BM_WrappedParagraphLayout);

// The shrink search of a paragraph into a box it fits only at a much smaller size.
void BM_ShrinkParagraphIntoBox(benchmark::State& state)
{
    ax::test::RecordingDeviceScope device;
    ax::Director::getInstance();
    ax::Label* label = trueTypeLabel(state);
    if (label) {
        label->setOverflow(ax::LabelOverflow::SHRINK);
        label->setDimensions(300, 120);
    }
    for (auto _ : state) {
        if (!label)
            break;
        // One iteration covers two changes of the box, so its time is that of two layouts.
        label->setDimensions(300, 121);
        benchmark::DoNotOptimize(label->getContentSize());
        label->setDimensions(300, 120);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::FontAtlasCache::purgeCachedData();
    ax::Director::destroyInstance();
}
BENCHMARK(BM_ShrinkParagraphIntoBox);

}
