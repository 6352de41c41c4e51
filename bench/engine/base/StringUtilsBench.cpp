/*
 * Compares ways of turning about 1 MiB of UTF-8 into UTF-32: the public conversion, single
 * decoders picked by name, and iconv. All of them read the same text, made once from a fixed seed,
 * and report their rate in bytes of UTF-8 input.
 */
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <random>
#include <string>

#include "base/StringUtils.h"
#include "base/Utf.h"

namespace {

// About 1 MiB of mixed-width UTF-8: mostly ASCII, some Latin, CJK and emoji.
const std::string& mixedText()
{
    static const std::string text = [] {
        const char32_t samples[] = {U'a', U'e', U' ', U'k', U'\u00e9', U'\u4e16', U'\U0001F600', U'0'};
        std::mt19937 random(3);
        std::u32string utf32;
        std::string utf8;
        while (utf8.size() < (1u << 20)) {
            utf32.assign(1, samples[random() % std::size(samples)]);
            std::string piece;
            ax::StringUtils::UTF32ToUTF8(utf32, piece);
            utf8 += piece;
        }
        return utf8;
    }();
    return text;
}

void utf8ToUtf32(benchmark::State& state)
{
    const std::string& text = mixedText();
    // Kept across iterations, so its storage can be reused once it has grown.
    std::u32string out;
    for (auto _ : state) {
        ax::StringUtils::UTF8ToUTF32(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

// Each decoder the conversion may pick, into a buffer sized as the conversion sizes it: the figures
// on processors with less than AVX-512.
void utf8ToUtf32With(benchmark::State& state, ax::utf::Utf8Decoder decoder)
{
    // SkipWithError does not leave the function, so the return is needed to keep an unsupported
    // decoder from running.
    if (!ax::utf::hasUtf8Decoder(decoder)) {
        state.SkipWithError("the processor lacks this decoder");
        return;
    }
    const std::string& text = mixedText();
    const char* end = text.data() + text.size();
    for (auto _ : state) {
        std::u32string out(ax::utf::countUtf8Leads(text.data(), end), U'\0');
        benchmark::DoNotOptimize(ax::utf::decodeStrictUtf8With(decoder, text.data(), end, out.data()));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void utf8ToUtf32WithIconv(benchmark::State& state)
{
    const std::string& text = mixedText();
    // Naming the byte order keeps iconv from writing a byte order mark ahead of the text.
    iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    std::u32string out;
    for (auto _ : state) {
        // One unit per input byte is always enough, as a code point takes at least one byte of
        // UTF-8.
        out.assign(text.size(), U'\0');
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* target = reinterpret_cast<char*>(out.data());
        size_t targetLeft = out.size() * sizeof(char32_t);
        iconv(converter, &in, &inLeft, &target, &targetLeft);
        // iconv lowers targetLeft by the bytes it wrote. For a lone two-byte character, 2 units
        // are 8 bytes, 4 stay unused, and the size becomes 2 - 4 / 4 = 1.
        out.resize(out.size() - targetLeft / sizeof(char32_t));
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(converter);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

}

BENCHMARK(utf8ToUtf32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8ToUtf32With, Scalar, ax::utf::Utf8Decoder::SCALAR)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8ToUtf32With, Avx2, ax::utf::Utf8Decoder::AVX2)->Unit(benchmark::kMicrosecond);
BENCHMARK(utf8ToUtf32WithIconv)->Unit(benchmark::kMicrosecond);
