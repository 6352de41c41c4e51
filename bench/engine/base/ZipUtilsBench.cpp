/*
 * Times unpacking one zlib stream of 4 MiB in three ways: the engine call that returns its own
 * buffer, the engine call that fills a given buffer, and zlib's uncompress. The stream is packed
 * once from seeded random words and shared by all three. Rates count unpacked bytes.
 */
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "base/ZipUtils.h"

namespace {

constexpr size_t kPlainLength = size_t(4) << 20;

// 4 MiB of word soup, which packs about as well as server payloads do.
const std::vector<uint8_t>& packedPayload()
{
    static const std::vector<uint8_t> packed = [] {
        static const std::string words[] = {"block ", "chunk ", "zone ", "player ", "item ", "1234 ", "\n"};
        std::mt19937 random(5);
        std::string plain;
        while (plain.size() < kPlainLength)
            plain += words[random() % std::size(words)];
        // The last word may run past the target, so the text is cut to the exact length that the
        // output buffers and the rates rely on.
        plain.resize(kPlainLength);
        // compressBound gives the worst-case size; compress2 then replaces length with the size
        // used, and the vector is cut to that.
        uLongf length = compressBound(uLong(plain.size()));
        std::vector<uint8_t> out(length);
        compress2(out.data(), &length, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()), 6);
        out.resize(length);
        return out;
    }();
    return packed;
}

void inflateWithHint(benchmark::State& state)
{
    const auto& packed = packedPayload();
    for (auto _ : state) {
        // Each iteration gets a new result, so obtaining and freeing its memory is timed, unlike
        // in the other two.
        ax::Data out = ax::ZipUtils::inflateMemoryWithHint(packed.data(), int64_t(packed.size()), -1);
        benchmark::DoNotOptimize(out.getBytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kPlainLength));
}

void inflateIntoBuffer(benchmark::State& state)
{
    const auto& packed = packedPayload();
    std::vector<uint8_t> out(kPlainLength);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ax::ZipUtils::inflateMemoryInto(packed.data(), int64_t(packed.size()), out.data(), int64_t(out.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kPlainLength));
}

void oneShotUncompress(benchmark::State& state)
{
    const auto& packed = packedPayload();
    std::vector<uint8_t> out(kPlainLength);
    for (auto _ : state) {
        // Reset every time because uncompress takes the capacity here and overwrites it with the
        // unpacked size.
        uLongf length = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &length, packed.data(), uLong(packed.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kPlainLength));
}

}

BENCHMARK(inflateWithHint)->Unit(benchmark::kMillisecond);
BENCHMARK(inflateIntoBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(oneShotUncompress)->Unit(benchmark::kMillisecond);
