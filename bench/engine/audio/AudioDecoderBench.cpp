/*
 * Times the engine's Ogg Vorbis and MP3 decoders on a ten-second track, beside the sox command
 * line on the same files. The first benchmark to ask for the fixtures synthesises a WAV in a
 * temporary folder and encodes it to both formats; later ones reuse those files until the process
 * exits. Each path decodes a whole file per iteration and reports seconds of sound per second of
 * wall time.
 */
#include "audio/AudioDecoder.h"
#include "audio/AudioDecoderManager.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Decoding 10 s of 44.1 kHz stereo music-like sound, Ogg Vorbis and MP3, in times real time; sox decodes
// the same files in the same run for scale (its figure includes starting the process). Wall-clock rates.

namespace fs = std::filesystem;

namespace {

constexpr double kSeconds = 10.0;

struct Fixtures {
    // The WAV has to be written first, since both encoders read it. A command that fails is
    // reported on stderr and the set-up carries on.
    Fixtures()
    {
        folder = fs::temp_directory_path() / fmt::format("kelvor-audio-bench-{:08x}", std::random_device()());
        fs::create_directories(folder);
        const std::string wav = (folder / "track.wav").string();
        run(fmt::format("sox -q -n -r 44100 -c 2 -b 16 -e signed-integer {} synth {} sine 220-880 sine 330 pinknoise vol 0.3",
                        wav, kSeconds));
        run(fmt::format("oggenc -Q -q 4 -o {} {}", ogg(), wav));
        run(fmt::format("lame --quiet -b 160 {} {}", wav, mp3()));
    }
    ~Fixtures() { fs::remove_all(folder); }

    static void run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            fmt::print(stderr, "fixture command failed: {}\n", command);
    }

    std::string ogg() const { return (folder / "track.ogg").string(); }
    std::string mp3() const { return (folder / "track.mp3").string(); }

    fs::path folder;
};

const Fixtures& fixtures()
{
    // Built on the first call and destroyed at normal exit, which is when the folder is removed.
    static const Fixtures instance;
    return instance;
}

void decodeWithEngine(benchmark::State& state, const std::string& path)
{
    std::vector<char> buffer;
    for (auto _ : state) {
        // A new decoder per iteration, so creating it and opening the file are part of the time.
        std::unique_ptr<ax::AudioDecoder> decoder(ax::AudioDecoderManager::createDecoder(path));
        if (!decoder || !decoder->open(path)) {
            state.SkipWithError("the file does not open");
            return;
        }
        // read() counts in frames but the buffer in bytes: 16-bit stereo would need 4096 * 4 =
        // 16384.
        buffer.resize(decoder->framesToBytes(4096));
        uint64_t frames = 0;
        while (const uint32_t got = decoder->read(4096, buffer.data()))
            frames += got;
        benchmark::DoNotOptimize(frames);
    }
    // The counter is multiplied by the iterations and divided by the elapsed time: 20 ms per
    // decode gives 10 / 0.02 = 500.
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void decodeWithSox(benchmark::State& state, const std::string& path)
{
    const std::string command = fmt::format("sox -q {} -t raw -b 16 -e signed-integer /dev/null", path);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_VorbisDecode(benchmark::State& state)
{
    decodeWithEngine(state, fixtures().ogg());
}
BENCHMARK(BM_VorbisDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VorbisDecodeSox(benchmark::State& state)
{
    decodeWithSox(state, fixtures().ogg());
}
// Real time is needed here because sox works in a child process, whose CPU time is not counted as
// the benchmark's own.
BENCHMARK(BM_VorbisDecodeSox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mp3Decode(benchmark::State& state)
{
    decodeWithEngine(state, fixtures().mp3());
}
BENCHMARK(BM_Mp3Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mp3DecodeSox(benchmark::State& state)
{
    decodeWithSox(state, fixtures().mp3());
}
BENCHMARK(BM_Mp3DecodeSox)->Unit(benchmark::kMillisecond)->UseRealTime();

}
