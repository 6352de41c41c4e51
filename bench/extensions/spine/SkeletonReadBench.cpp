/*
 * Times reading a generated skeleton and a generated atlas at sizes where slow name lookup would
 * show. Both texts are built from one count, so that region r0, r1 and so on named by the slots
 * exist in the atlas. They are built before the loops, which leaves only parsing and the release
 * of its result in the time.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "spine/runtime/Atlas.h"
#include "spine/runtime/AtlasAttachmentLoader.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"

// Reading a skeleton whose every bone, slot and skin entry names another by name: a chain of bones,
// a slot per bone showing its own region, and an atlas holding every region. The reader must stay
// linear in the file's size.
namespace {

std::string chainSkeleton(int64_t count)
{
    // Bone b0 is the root and has no parent, so the loop starts at 1; doubled braces in the format
    // strings stand for single ones.
    std::string json = R"({"skeleton":{"spine":"4.2"},"bones":[{"name":"b0"})";
    for (int64_t i = 1; i < count; ++i)
        json += fmt::format(R"(,{{"name":"b{}","parent":"b{}"}})", i, i - 1);
    json += R"(],"slots":[)";
    for (int64_t i = 0; i < count; ++i)
        json += fmt::format(R"({}{{"name":"s{}","bone":"b{}","attachment":"r{}"}})", i ? "," : "", i, i, i);
    json += R"(],"skins":[{"name":"default","attachments":{)";
    for (int64_t i = 0; i < count; ++i)
        json += fmt::format(R"({}"s{}":{{"r{}":{{"width":2,"height":2}}}})", i ? "," : "", i, i);
    json += R"(}}],"animations":{"a":{"bones":{)";
    for (int64_t i = 0; i < count; ++i)
        json += fmt::format(R"({}"b{}":{{"rotate":[{{"value":1}}]}})", i ? "," : "", i);
    // Closes the bones, the animation, the animations object and the document.
    json += "}}}}";
    return json;
}

std::string atlasWith(int64_t count)
{
    std::string text = "page.png\nsize: 4096, 4096\nformat: RGBA8888\n";
    // Regions are 2x2 tiles, 2048 to a row of the 4096-wide page: i = 2049 lands at 2, 2.
    for (int64_t i = 0; i < count; ++i)
        text += fmt::format("r{}\n  bounds: {}, {}, 2, 2\n", i, i % 2048 * 2, i / 2048 % 2048 * 2);
    return text;
}

void SkeletonReadChain(benchmark::State& run)
{
    const std::string json = chainSkeleton(run.range(0));
    std::unique_ptr<spine::Atlas> atlas(spine::Atlas::create(atlasWith(run.range(0)), "", nullptr, false));
    spine::AtlasAttachmentLoader loader(atlas.get());
    for (auto _ : run) {
        // A new reader for each pass keeps state from carrying over, while the loader and its
        // atlas are reused.
        spine::SkeletonJson reader(&loader);
        std::unique_ptr<spine::SkeletonData> data(reader.readSkeletonData(json));
        if (!data)
            run.SkipWithError(reader.getError().c_str());
        benchmark::DoNotOptimize(data.get());
    }
    run.counters["MB"] = static_cast<double>(json.size()) / 1e6;
    // Bytes per second should stay about level from 5000 to 40000 bones if reading is linear; a
    // falling rate shows that it is not.
    run.SetBytesProcessed(run.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(SkeletonReadChain)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void AtlasRead(benchmark::State& run)
{
    const std::string text = atlasWith(run.range(0));
    for (auto _ : run) {
        std::unique_ptr<spine::Atlas> atlas(spine::Atlas::create(text, "", nullptr, false));
        benchmark::DoNotOptimize(atlas.get());
    }
    run.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(AtlasRead)->Arg(60000)->Unit(benchmark::kMillisecond);

}
