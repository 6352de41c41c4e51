// Setting a news-sized text with colon codes on the game's label, and laying a panel out, over the
// placeholder interface sheet and fonts.
#include <benchmark/benchmark.h>

#include <string>

#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "platform/FileUtils.h"
#include "support/RecordingDevice.h"

namespace {

// Every benchmark calls this first, but the static initialiser does its work once per process. The
// search path has to be added before the sheet, which is looked up by its bare name, and the
// device scope is never deleted, so it stays in place for all later benchmarks.
void prepare()
{
    static ax::test::RecordingDeviceScope* device = [] {
        auto* scope = new ax::test::RecordingDeviceScope();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, true);
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("guiv2.plist");
        return scope;
    }();
    (void)device;
}

std::string newsText(size_t paragraphs)
{
    std::string text;
    for (size_t i = 0; i < paragraphs; ++i)
        text += "Crafting got faster :up: and the map shows :player: markers; ratio 1:2 stays as written. ";
    return text;
}

// Times setString on a label that this function retains for the whole run and releases at the end.
void BM_MultiLabelSetString(benchmark::State& state)
{
    prepare();
    kelvor::MultiLabel* label = kelvor::MultiLabel::create("console+hd.fnt", "");
    label->retain();
    // The two texts differ by a final full stop, so no call sets the string the label already
    // holds and an early return for an unchanged text can't empty the measurement.
    const std::string texts[2] = {newsText(size_t(state.range(0))), newsText(size_t(state.range(0))) + "."};
    size_t flip = 0;
    for (auto _ : state) {
        // The index goes 1, 0, 1 and so on, so the first timed call sets the longer text.
        label->setString(texts[flip ^= 1]);
        benchmark::DoNotOptimize(label->getIcons().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texts[0].size()));
    label->release();
}
BENCHMARK(BM_MultiLabelSetString)->Arg(1)->Arg(40);

void BM_MultiLabelLayout(benchmark::State& state)
{
    prepare();
    kelvor::MultiLabel* label = kelvor::MultiLabel::create("console+hd.fnt", "");
    label->retain();
    label->setMaxLineWidth(500.0f);
    const std::string texts[2] = {newsText(size_t(state.range(0))), newsText(size_t(state.range(0))) + "."};
    size_t flip = 0;
    for (auto _ : state) {
        label->setString(texts[flip ^= 1]);
        // Reading the size inside the loop also counts any layout work that is put off until
        // someone asks for it.
        benchmark::DoNotOptimize(label->getContentSize());
    }
    label->release();
}
BENCHMARK(BM_MultiLabelLayout)->Arg(1)->Arg(40);

void BM_PanelLayout(benchmark::State& state)
{
    prepare();
    kelvor::Panel* panel = kelvor::Panel::create("v2-opaquer/brass");
    panel->retain();
    panel->setTip(0, 0.5f);
    float width = 300.0f;
    for (auto _ : state) {
        // Runs 301, 302 up to 601 and then starts again at 300, so each pass lays out a width
        // other than the one before.
        width = width > 600.0f ? 300.0f : width + 1.0f;
        panel->setPanelSize(width, 200.0f, false);
        panel->layout();
    }
    panel->release();
}
BENCHMARK(BM_PanelLayout);

}
