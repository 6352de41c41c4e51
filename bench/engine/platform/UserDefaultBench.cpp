/*
 * Times two ways of writing the settings store: single appends, and full flushes at two content
 * sizes. Both declare their scratch folder before the store, so the writable path is set when the
 * store is made and the folder outlives it.
 */
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A writable folder of its own for the length of one benchmark.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp replaces the X characters in place, so it needs a string it can write to. On
        // failure path stays empty.
        std::string pattern = (fs::temp_directory_path() / "kelvor-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern + "/";
        ax::FileUtils::getInstance()->setWritablePath(path);
    }
    ~ScratchFolder()
    {
        ax::FileUtils::getInstance()->setWritablePath("");
        // Taking an error code keeps remove_all from throwing out of a destructor.
        std::error_code error;
        fs::remove_all(path, error);
    }
    void removeSettings() const { fs::remove(path + "UserDefault.bin"); }

private:
    std::string path;
};

void BM_UserDefaultAppend(benchmark::State& state)
{
    ScratchFolder folder;
    // About 150 entries of 14 bytes stay below the 4 KiB capacity, so every timed call appends.
    constexpr int kAppendsPerFile = 150;
    auto store = std::make_unique<ax::UserDefault>();
    int appended = 0;
    for (auto _ : state) {
        if (appended == kAppendsPerFile) {
            state.PauseTiming();
            // The old store goes before its file, so nothing it may write at its end is left for
            // the next one.
            store.reset();
            folder.removeSettings();
            store = std::make_unique<ax::UserDefault>();
            // A read while the timer is paused keeps any loading at first use out of the timed
            // appends.
            store->getStringForKey("load");
            appended = 0;
            state.ResumeTiming();
        }
        store->setStringForKey("k", "value-1234");
        ++appended;
    }
}
BENCHMARK(BM_UserDefaultAppend);

void BM_UserDefaultRewrite(benchmark::State& state)
{
    ScratchFolder folder;
    ax::UserDefault store;
    const size_t contentsBytes = size_t(state.range(0));
    const std::string value(100, 'v');
    // Each entry is counted as 110 bytes after a start of 4, so 4 KiB takes 38 keys and 64 KiB
    // takes 596.
    for (size_t written = 4, index = 0; written < contentsBytes; written += value.size() + 10, ++index)
        store.setStringForKey(fmt::format("key{:05}", index).c_str(), value);
    for (auto _ : state)
        store.flush();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(contentsBytes));
}
BENCHMARK(BM_UserDefaultRewrite)->Arg(4 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

}
