// Megapixels per second of each software texture decoder and of the TGA reader on a 2048x2048 image,
// beside libsquish and astcenc decoding the same data.

#include <benchmark/benchmark.h>

#include <astcenc.h>
#include <omp.h>
#include <squish.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "base/scheduling/JobSystem.h"
#include "renderer/decoders/AstcDecompressJobManager.h"
#include "renderer/decoders/AtitcDecoder.h"
#include "renderer/decoders/EtcDecoder.h"
#include "renderer/decoders/PvrtcDecoder.h"
#include "renderer/decoders/S3tcDecoder.h"
#include "renderer/decoders/TgaReader.h"

namespace {

// The formats with 4x4 and 8x4 blocks tile this size exactly, and tgaFile cuts its pixels into
// whole packets, so a new size must stay a multiple of 128.
constexpr int kSize = 2048;
constexpr double kPixels = double(kSize) * kSize;

// The fixed seed gives the same bytes for the same length, so S3tcDecode and LibsquishDecode
// decode identical input and runs can be compared.
std::vector<uint8_t> randomBlocks(size_t bytes)
{
    std::mt19937 generator(42);
    std::vector<uint8_t> data(bytes);
    // Each call yields 32 bits and only the low 8 are kept. The callers do this before their timed
    // loops.
    for (auto& byte : data)
        byte = uint8_t(generator());
    return data;
}

// Smooth content compressed by astcenc, so the decoder sees the blocks an encoder makes.
std::vector<uint8_t> astcBlocks(unsigned blockWidth, unsigned blockHeight)
{
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // i / 4 is the pixel's index in row order: i = 8196 is pixel 2049, which gives x = 1, y =
        // 1.
        const size_t x = (i / 4) % kSize, y = (i / 4) / kSize;
        // x / 8 and y / 8 run from 0 to 255 across the image, while (x ^ y) / 4 reaches 511 and
        // wraps in the byte, so blue repeats.
        rgba[i] = uint8_t(x / 8), rgba[i + 1] = uint8_t(y / 8), rgba[i + 2] = uint8_t((x ^ y) / 4), rgba[i + 3] = 255;
    }
    astcenc_config config{};
    astcenc_config_init(ASTCENC_PRF_LDR, blockWidth, blockHeight, 1, 0.0f, 0, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // Rounds up so that a partly covered block at the edge still counts. A footprint of 4 gives
    // 512 * 512 = 262144 blocks and 8 gives 65536; an ASTC block takes 16 bytes whatever its
    // footprint, hence 4 MiB and 1 MiB.
    const size_t blocks = size_t((kSize + blockWidth - 1) / blockWidth) * ((kSize + blockHeight - 1) / blockHeight);
    std::vector<uint8_t> data(blocks * 16);
    void* slices[]{rgba.data()};
    astcenc_image image{kSize, kSize, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    astcenc_compress_image(context, &image, &swizzle, data.data(), data.size(), 0);
    astcenc_context_free(context);
    return data;
}

void reportMegapixels(benchmark::State& state)
{
    // kIsRate divides the total by the elapsed time. One iteration is 4.194304 megapixels, so 100
    // iterations in 2 seconds show as about 210.
    state.counters["Mpixel/s"] = benchmark::Counter(kPixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Bytes of an image of 4x4 blocks.
size_t fourByFourBlocks(size_t bytesPerBlock)
{
    // 512 * 512 = 262144 blocks, which is 2 MiB at 8 bytes a block and 4 MiB at 16.
    return size_t(kSize / 4) * (kSize / 4) * bytesPerBlock;
}

// Times decode(blocks, rgba) over random blocks into the RGBA image.
template <typename Decode>
void timeDecoding(benchmark::State& state, size_t blockBytes, Decode decode)
{
    const auto data = randomBlocks(blockBytes);
    // The output is allocated once and overwritten by each iteration, so the loop times decoding
    // without allocation.
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    for (auto _ : state) {
        decode(data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    reportMegapixels(state);
}

void S3tcDecode(benchmark::State& state)
{
    // The argument is the DXT number. DXT1 has 8-byte blocks, while DXT3 and DXT5 add 8 bytes of
    // alpha to each.
    const int kind = int(state.range(0));
    timeDecoding(state, fourByFourBlocks(kind == 1 ? 8 : 16), [kind](const uint8_t* blocks, uint8_t* rgba) {
        ax::decode_s3tc_image(blocks, rgba, kSize, kSize, kind);
    });
}
BENCHMARK(S3tcDecode)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Second argument: OpenMP threads for libsquish, 0 for its default of one per core. Real time, so the
// threaded run counts its wall-clock time rather than the calling thread's share.
void LibsquishDecode(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const int flags = kind == 1 ? squish::kDxt1 : kind == 3 ? squish::kDxt3 : squish::kDxt5;
    // The OpenMP thread count outlives this function, so it is saved here and put back after the
    // timing; otherwise the last setting would leak into later benchmarks.
    const int defaultThreads = omp_get_max_threads();
    // The processor count is asked for directly because the saved default may have been lowered,
    // for example by the environment.
    omp_set_num_threads(state.range(1) ? int(state.range(1)) : omp_get_num_procs());
    timeDecoding(state, fourByFourBlocks(kind == 1 ? 8 : 16), [flags](const uint8_t* blocks, uint8_t* rgba) {
        squish::DecompressImage(rgba, kSize, kSize, blocks, flags);
    });
    omp_set_num_threads(defaultThreads);
}
// The product makes six runs: each of the three formats with one thread and with one thread per
// core.
BENCHMARK(LibsquishDecode)->ArgsProduct({{1, 3, 5}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void AtcDecode(benchmark::State& state)
{
    const int kind = int(state.range(0));
    timeDecoding(state, fourByFourBlocks(kind == 1 ? 8 : 16), [kind](const uint8_t* blocks, uint8_t* rgba) {
        ax::decode_atc_image(blocks, rgba, kSize, kSize, kind);
    });
}
BENCHMARK(AtcDecode)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void PvrtcDecode(benchmark::State& state)
{
    const bool twoBpp = state.range(0) == 2;
    // A PVRTC block is 8 bytes in both modes but covers 8x4 pixels at 2 bits and 4x4 at 4 bits:
    // 256 * 512 * 8 = 1 MiB against 512 * 512 * 8 = 2 MiB.
    const size_t blockBytes = size_t(kSize / (twoBpp ? 8 : 4)) * (kSize / 4) * 8;
    timeDecoding(state, blockBytes, [twoBpp](const uint8_t* blocks, uint8_t* rgba) {
        // The size comes before the output here, unlike in the S3TC and ATC calls.
        ax::decode_pvrtc_image(blocks, kSize, kSize, rgba, twoBpp);
    });
}
BENCHMARK(PvrtcDecode)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void EtcDecode(benchmark::State& state)
{
    const int kind = int(state.range(0));
    // ETC2 RGBA blocks carry 8 bytes of alpha beside the 8 bytes of colour.
    timeDecoding(state, fourByFourBlocks(kind == ax::kEtcRgb8 ? 8 : 16), [kind](const uint8_t* blocks, uint8_t* rgba) {
        ax::decode_etc_image(kind, blocks, rgba, kSize, kSize);
    });
}
BENCHMARK(EtcDecode)->Arg(ax::kEtcRgb8)->Arg(ax::kEtcRgba8)->Unit(benchmark::kMillisecond);

// A 32-bit bottom-origin TGA of random pixels: stored as is (type 2) or as raw run-length packets of
// 128 pixels (type 10), the reader's slowest run-length case.
std::vector<uint8_t> tgaFile(uint8_t type)
{
    // The zeroed header also sets an empty ID field and no colour map, so the pixels start right
    // at byte 18.
    std::vector<uint8_t> file(18, 0);
    file[2] = type;
    // Width and height are little-endian 16-bit values: 2048 is 0x0800, stored as 0x00 then 0x08.
    file[12] = uint8_t(kSize), file[13] = uint8_t(kSize >> 8), file[14] = uint8_t(kSize), file[15] = uint8_t(kSize >> 8);
    file[16] = 32;
    const auto pixels = randomBlocks(size_t(kSize) * kSize * 4);
    for (size_t i = 0; i < pixels.size(); i += 128 * 4) {
        // In a packet header a clear top bit means raw pixels and the low seven bits hold the
        // count minus one, so 127 announces 128 pixels. The image takes 32768 such headers.
        if (type == 10)
            file.push_back(127);
        file.insert(file.end(), pixels.begin() + ptrdiff_t(i), pixels.begin() + ptrdiff_t(i + 128 * 4));
    }
    return file;
}

void TgaRead(benchmark::State& state)
{
    const auto file = tgaFile(uint8_t(state.range(0)));
    for (auto _ : state) {
        // Each read returns a new image, so both blocks are freed within the loop and that cost is
        // part of the time. The pixels go first, since their pointer lives in the image.
        ax::TgaImage* image = ax::read_tga(file.data(), uint32_t(file.size()));
        benchmark::DoNotOptimize(image->imageData);
        std::free(image->imageData);
        std::free(image);
    }
    reportMegapixels(state);
}
BENCHMARK(TgaRead)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

void AstcDecode(benchmark::State& state)
{
    const auto footprint = uint32_t(state.range(0));
    // Zero jobs passes a null job system below, which gives the run without jobs to set beside
    // AstcencDecode.
    const auto jobCount = uint32_t(state.range(1));
    auto data = astcBlocks(footprint, footprint);
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    // Built before the loop, so starting and stopping it is not timed.
    ax::JobSystem jobs(8, nullptr);
    auto& manager = ax::astc_decompress_job_manager::getInstance();
    for (auto _ : state) {
        manager.decompress_parallel_sync(data.data(), data.size(), out.data(), kSize, kSize, footprint, footprint,
                                         jobCount ? &jobs : nullptr, jobCount);
        benchmark::DoNotOptimize(out.data());
    }
    reportMegapixels(state);
}
// Real time is used because work done on other threads would be missing from the calling thread's
// CPU time.
BENCHMARK(AstcDecode)->Args({4, 0})->Args({4, 8})->Args({8, 0})->Args({8, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

void AstcencDecode(benchmark::State& state)
{
    const auto footprint = unsigned(state.range(0));
    auto data = astcBlocks(footprint, footprint);
    astcenc_config config{};
    // The profile and footprint must match those astcBlocks compressed with, as the blocks do not
    // record them.
    astcenc_config_init(ASTCENC_PRF_LDR, footprint, footprint, 1, 0.0f, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    // The context is made for one thread, and the 0 passed to the decompress call is that thread's
    // index.
    astcenc_context_alloc(&config, 1, &context);
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    void* slices[]{out.data()};
    astcenc_image image{kSize, kSize, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state) {
        astcenc_decompress_image(context, data.data(), data.size(), &image, &swizzle, 0);
        astcenc_decompress_reset(context);
        benchmark::DoNotOptimize(out.data());
    }
    astcenc_context_free(context);
    reportMegapixels(state);
}
BENCHMARK(AstcencDecode)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}
