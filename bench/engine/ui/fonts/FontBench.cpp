/*
 * Times two kinds of font loading: rendering TrueType glyphs into an atlas, and parsing bitmap
 * font descriptions in their text and binary forms. The descriptions are generated in memory with
 * the same glyph boxes and kerning pairs, written to a temporary file and parsed from there in
 * each iteration. The glyph benchmark works on a recording device and empties its atlas between
 * iterations, so that each one starts with no glyphs.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "support/RecordingDevice.h"
#include "ui/fonts/BMFontConfiguration.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontFreeType.h"

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Printable ASCII and the printable Latin-1 supplement: 190 glyphs, all on one 512 x 512 page at 24 px.
std::u32string latinText()
{
    std::u32string text;
    for (char32_t c = 0x20; c < 0x7f; ++c)
        text += c;
    // Starts after 0xa0, the no-break space; each of the two ranges adds 95 characters.
    for (char32_t c = 0xa1; c <= 0xff; ++c)
        text += c;
    return text;
}

// Rendering each new glyph with FreeType and packing it into the atlas page, with the page upload;
// the atlas is emptied between iterations outside the time.
void BM_TrueTypeGlyphsIntoAtlas(benchmark::State& state)
{
    ax::test::RecordingDeviceScope device;
    ax::Director::getInstance();
    ax::FontFreeType* font = ax::FontFreeType::create(kDejaVu, 24, ax::GlyphPreload::Dynamic, "", false, 0.0f);
    if (!font) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    ax::FontAtlas* atlas = font->createFontAtlas();
    const std::u32string text = latinText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(atlas->prepareLetterDefinitions(text));
        state.PauseTiming();
        // Without this, the second iteration would find its letters already in the atlas and time
        // only lookups.
        atlas->purgeTexturesAtlas();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // The atlas and the pooled font are let go before FreeType shuts down, since a font's face
    // must not outlive its library.
    atlas->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::FontFreeType::shutdownFreeType();
    ax::Director::destroyInstance();
}
BENCHMARK(BM_TrueTypeGlyphsIntoAtlas)->Unit(benchmark::kMicrosecond);

// A description the size of a full menu font: 256 glyphs and 512 kerning pairs.
std::string textDescription()
{
    std::string text = "info face=\"Menu\" size=32 bold=0 italic=0 charset=\"\" unicode=1\n"
                       "common lineHeight=36 base=29 scaleW=512 scaleH=512 pages=1 packed=0\n"
                       "page id=0 file=\"menu.png\"\nchars count=256\n";
    // Glyphs sit in cells of 20 x 26, 16 to a row: c = 17 lands at x = 20, y = 26. The last ends
    // at 318 x 414, within the 512 x 512 page.
    for (int c = 0; c < 256; ++c)
        text += fmt::format("char id={} x={} y={} width=18 height=24 xoffset=-1 yoffset=4 xadvance=17 page=0 "
                            "chnl=15\n",
                            c, (c % 16) * 20, (c / 16) * 26);
    text += "kernings count=512\n";
    // The pairs are all distinct: k = 0 gives 32 and 32, k = 64 gives 32 and 40. Amounts cycle
    // through -1, -2 and -3.
    for (int k = 0; k < 512; ++k)
        text += fmt::format("kerning first={} second={} amount=-{}\n", 32 + k % 64, 32 + k / 8, 1 + k % 3);
    return text;
}

// Appends the low bytes of value, least significant first: 36 in 2 bytes becomes 0x24 0x00. Higher
// bytes are dropped, which the negative values below rely on.
void putLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

std::string binaryDescription()
{
    std::string out = "BMF\x03";
    // A block is a type byte, a 4-byte length that excludes these five bytes, then the data.
    const auto block = [&out](uint8_t type, const std::string& data) {
        out += char(type);
        putLE(out, uint32_t(data.size()), 4);
        out += data;
    };
    std::string info;
    putLE(info, 32, 2);
    // The name follows 14 bytes of fixed fields and needs its own terminating zero.
    info += std::string(12, '\0') + "Menu" + '\0';
    block(1, info);
    std::string common;
    putLE(common, 36, 2);
    common += std::string(13, '\0');
    block(2, common);
    block(3, std::string("menu.png") + '\0');
    std::string chars;
    for (uint32_t c = 0; c < 256; ++c) {
        putLE(chars, c, 4);
        // 0xffff is an xoffset of -1 as a signed 16-bit value. Each record comes to 4 + 14 + 2 =
        // 20 bytes.
        for (uint32_t v : {(c % 16) * 20, (c / 16) * 26, 18u, 24u, 0xffffu, 4u, 17u})
            putLE(chars, v, 2);
        chars += std::string(2, '\0');
    }
    block(4, chars);
    std::string kernings;
    for (uint32_t k = 0; k < 512; ++k) {
        putLE(kernings, 32 + k % 64, 4);
        putLE(kernings, 32 + k / 8, 4);
        // The low 16 bits of the negated amount are its two's complement: -2 is stored as 0xfffe.
        putLE(kernings, uint32_t(-int32_t(1 + k % 3)), 2);
    }
    block(5, kernings);
    return out;
}

// Reading and parsing one description from its file, uncached.
void parseDescription(benchmark::State& state, const std::string& contents)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / fmt::format("kelvor-fnt-bench-{}.fnt", std::random_device()());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first read.
    std::ofstream(path, std::ios::binary) << contents;
    for (auto _ : state) {
        ax::BMFontConfiguration* config = ax::BMFontConfiguration::create(path.string());
        benchmark::DoNotOptimize(config);
        // Drops the configuration just parsed, so they do not pile up; the release is part of the
        // time.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(contents.size()));
    std::filesystem::remove(path);
}

void BM_FntTextParse(benchmark::State& state)
{
    parseDescription(state, textDescription());
}
BENCHMARK(BM_FntTextParse)->Unit(benchmark::kMicrosecond);

void BM_FntBinaryParse(benchmark::State& state)
{
    parseDescription(state, binaryDescription());
}
BENCHMARK(BM_FntBinaryParse)->Unit(benchmark::kMicrosecond);

}
