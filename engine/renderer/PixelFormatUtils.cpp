/*
 * Describes the pixel formats and converts plain pixel data from one to another.
 * convertDataToFormat looks up the source format in kSources, then the target in that source's
 * list, and runs the converter found there over a new buffer sized from the descriptor table. When
 * there is no such pair or no memory, it logs and hands back the caller's own buffer with the old
 * format, so callers must go by the returned format. The tables are constant and no state is kept
 * between calls.
 */
#include "renderer/PixelFormatUtils.h"

#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Log.h"
#include "renderer/LittleEndian.h"

namespace ax::backend::PixelFormatUtils {

namespace {

// Indexed by the enum value, so the rows must stay in enum order. The first number is bits per
// pixel rounded up: ASTC5x4 packs 128 bits into 20 pixels, 6.4 each, and is listed as 7. Exact
// sizes therefore have to come from the block dimensions and bytes per block. The PVRTC rows ask
// for at least 2 x 2 blocks, which makes 32 bytes the smallest level.
constexpr std::array<PixelFormatDescriptor, size_t(PixelFormat::COUNT)> kDescriptors{{
    {4, 4, 4, 8, 2, 2, 0, 0, "PVRTC4"},
    {4, 4, 4, 8, 2, 2, 1, 0, "PVRTC4A"},
    {2, 8, 4, 8, 2, 2, 0, 0, "PVRTC2"},
    {2, 8, 4, 8, 2, 2, 1, 0, "PVRTC2A"},
    {4, 4, 4, 8, 1, 1, 0, 0, "ETC1"},
    {4, 4, 4, 8, 1, 1, 0, 0, "ETC2"},
    {8, 4, 4, 16, 1, 1, 1, 0, "ETC2A"},
    {4, 4, 4, 8, 1, 1, 1, 0, "BC1"},
    {8, 4, 4, 16, 1, 1, 1, 0, "BC2"},
    {8, 4, 4, 16, 1, 1, 1, 0, "BC3"},
    {4, 4, 4, 8, 1, 1, 0, 0, "ATC"},
    {8, 4, 4, 16, 1, 1, 1, 0, "ATCE"},
    {8, 4, 4, 16, 1, 1, 1, 0, "ATCI"},
    {8, 4, 4, 16, 1, 1, 1, 0, "ASTC4x4"},
    {7, 5, 4, 16, 1, 1, 1, 0, "ASTC5x4"},
    {6, 5, 5, 16, 1, 1, 1, 0, "ASTC5x5"},
    {5, 6, 5, 16, 1, 1, 1, 0, "ASTC6x5"},
    {4, 6, 6, 16, 1, 1, 1, 0, "ASTC6x6"},
    {4, 8, 5, 16, 1, 1, 1, 0, "ASTC8x5"},
    {3, 8, 6, 16, 1, 1, 1, 0, "ASTC8x6"},
    {2, 8, 8, 16, 1, 1, 1, 0, "ASTC8x8"},
    {3, 10, 5, 16, 1, 1, 1, 0, "ASTC10x5"},
    {3, 10, 6, 16, 1, 1, 1, 0, "ASTC10x6"},
    {2, 10, 8, 16, 1, 1, 1, 0, "ASTC10x8"},
    {2, 10, 10, 16, 1, 1, 1, 0, "ASTC10x10"},
    {2, 12, 10, 16, 1, 1, 1, 0, "ASTC12x10"},
    {1, 12, 12, 16, 1, 1, 1, 0, "ASTC12x12"},
    {32, 1, 1, 4, 1, 1, 1, 0, "RGBA8"},
    {32, 1, 1, 4, 1, 1, 1, 0, "BGRA8"},
    {24, 1, 1, 3, 1, 1, 0, 0, "RGB8"},
    {16, 1, 1, 2, 1, 1, 0, 0, "R5G6B5"},
    {16, 1, 1, 2, 1, 1, 1, 0, "RGBA4"},
    {16, 1, 1, 2, 1, 1, 1, 0, "RGB5A1"},
    {8, 1, 1, 1, 1, 1, 1, 0, "R8"},
    {16, 1, 1, 2, 1, 1, 1, 0, "RG8"},
    {128, 1, 1, 16, 1, 1, 1, 0, "RGBA32F"},
    {32, 1, 1, 4, 1, 1, 0, 0, "D24S8"},
}};

// Its bytesPerBlock is 0 and its name null, so check bitsPerPixel before dividing by the one or
// printing the other.
constexpr PixelFormatDescriptor kNoFormat{0, 0, 0, 0, 0, 0, 0, 0, nullptr};

using Converter = void (*)(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t pixels);

// The converter's strides must equal bytesPerBlock of the source and of this target, since the
// output buffer is sized from the descriptors.
struct Conversion {
    PixelFormat target;
    Converter convert;
};

// The span only views one of the constant arrays below. An empty message selects kGeneralMessage.
struct SourceConversions {
    PixelFormat source;
    std::span<const Conversion> conversions;
    // Logged with the target code when the target is not among the conversions.
    std::string_view unsupportedMessage;
};

// Writes the low byte first whatever the CPU's byte order, matching littleendian::load16 on the
// reading side.
void store16(uint8_t* dst, uint32_t value)
{
    dst[0] = uint8_t(value);
    dst[1] = uint8_t(value >> 8);
}

// Keeps the top 5, 6 and 5 bits with red highest. For example 255, 128, 8 becomes 31, 32, 1,
// packed as 0xFC01. Arguments must be 0 to 255, or they spill into the neighbouring field.
uint32_t pack565(uint32_t r, uint32_t g, uint32_t b)
{
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
}

// Keeps the high nibble of each channel, so 0x12, 0x34, 0x56, 0x78 packs to 0x1357.
uint32_t pack4444(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a >> 4;
}

// Alpha shrinks to its top bit: 128 and above is opaque, 127 and below transparent.
uint32_t pack5551(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | a >> 7;
}

// Walks both buffers one pixel at a time; the lambda sees only the current pixel. The count is in
// pixels, not bytes, and the buffers must not overlap because of __restrict, so no converter works
// in place.
template <size_t SrcBytes, size_t DstBytes, typename Pixel>
void convertEach(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t pixels, Pixel pixel)
{
    for (size_t i = 0; i < pixels; ++i, src += SrcBytes, dst += DstBytes)
        pixel(src, dst);
}

// RGBA8 sources: R, G, B, A.
void rgba8ToRgb8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<4, 3>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[0], o[1] = p[1], o[2] = p[2]; });
}
void rgba8ToR5g6b5(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // Alpha is dropped without blending, so transparent pixels keep whatever colour they store.
    convertEach<4, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack565(p[0], p[1], p[2])); });
}
void rgba8ToRgba4(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<4, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack4444(p[0], p[1], p[2], p[3])); });
}
void rgba8ToRgb5a1(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<4, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack5551(p[0], p[1], p[2], p[3])); });
}
void rgba8ToR8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // Takes red alone rather than a weighted brightness: pure green becomes 0.
    convertEach<4, 1>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[0]; });
}
void rgba8ToRg8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<4, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[0], o[1] = p[1]; });
}

void bgra8ToRgba8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // Swaps red and blue and leaves green and alpha where they are.
    convertEach<4, 4>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = p[3]; });
}

// RGB8 sources: R, G, B, opaque.
void rgb8ToRgba8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<3, 4>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 255; });
}
void rgb8ToR5g6b5(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<3, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack565(p[0], p[1], p[2])); });
}
void rgb8ToRgba4(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // The constant 255 fills the alpha nibble, so black becomes 0x000F.
    convertEach<3, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack4444(p[0], p[1], p[2], 255)); });
}
void rgb8ToRgb5a1(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // Alpha 255 sets the lowest bit, so black becomes 0x0001.
    convertEach<3, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack5551(p[0], p[1], p[2], 255)); });
}
void rgb8ToR8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<3, 1>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[0]; });
}
void rgb8ToRg8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<3, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[0], o[1] = p[1]; });
}

// 16-bit sources to RGBA8.
void r5g6b5ToRgba8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<2, 4>(s, d, n, [](const uint8_t* p, uint8_t* o) {
        uint32_t v = littleendian::load16(p);
        // Each channel is moved to the top of its byte with the low bits left 0, so white 0xFFFF
        // comes back as 248, 252, 248. The cast to uint8_t cuts off the green bits that v << 3
        // carries above blue.
        o[0] = uint8_t((v >> 8) & 0xF8), o[1] = uint8_t((v >> 3) & 0xFC), o[2] = uint8_t(v << 3), o[3] = 255;
    });
}
void rgba4ToRgba8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<2, 4>(s, d, n, [](const uint8_t* p, uint8_t* o) {
        uint32_t v = littleendian::load16(p);
        // Multiplying by 17 repeats the nibble in both halves of the byte, mapping 0 to 0, 8 to
        // 136 and 15 to 255, so the full range is reached.
        o[0] = uint8_t((v >> 12) * 17), o[1] = uint8_t(((v >> 8) & 15) * 17);
        o[2] = uint8_t(((v >> 4) & 15) * 17), o[3] = uint8_t((v & 15) * 17);
    });
}
void rgb5a1ToRgba8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<2, 4>(s, d, n, [](const uint8_t* p, uint8_t* o) {
        uint32_t v = littleendian::load16(p);
        // The mask 0xFE removes the alpha bit, which would otherwise land in the blue byte; the
        // green bits it lets through are shifted out by the cast. 0x003F gives blue 248 and alpha
        // 255.
        o[0] = uint8_t((v >> 8) & 0xF8), o[1] = uint8_t((v >> 3) & 0xF8), o[2] = uint8_t((v & 0xFE) << 2);
        o[3] = (v & 1) ? 255 : 0;
    });
}

// Luminance sources are opaque grey.
void r8ToRgba8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<1, 4>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = p[0], o[3] = 255; });
}
void r8ToRgb8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<1, 3>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = p[0]; });
}
void r8ToR5g6b5(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // Grey can pick up a slight tint because green keeps one bit more: 200 is stored as 25, 50,
    // 25.
    convertEach<1, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack565(p[0], p[0], p[0])); });
}
void r8ToRgb5a1(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<1, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack5551(p[0], p[0], p[0], 255)); });
}

// Handles 16 pixels per step where SSE2 is available and leaves the rest to the plain loop. Both
// paths must give the same bytes: grey 0xAB becomes 0xAF, 0xAA, the word 0xAAAF.
void r8ToRgba4(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Little-endian RGBA4 of grey L is the byte pair (L & 0xF0 | 0x0F, L & 0xF0 | L >> 4).
    const __m128i high = _mm_set1_epi8(char(0xF0));
    const __m128i low = _mm_set1_epi8(0x0F);
    // Runs only while 16 whole source pixels remain, so neither the loads nor the 32 bytes stored
    // pass the end of a buffer.
    for (; i + 16 <= n; i += 16) {
        __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i top = _mm_and_si128(grey, high);
        __m128i first = _mm_or_si128(top, low);
        // SSE2 has no shift for single bytes. The 16-bit shift drags bits of the neighbouring byte
        // into the upper nibble, and the mask with low clears them again.
        __m128i second = _mm_or_si128(top, _mm_and_si128(_mm_srli_epi16(grey, 4), low));
        // Interleaving puts first and second of each pixel side by side: the low half yields
        // pixels 0 to 7, the high half pixels 8 to 15.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(first, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_unpackhi_epi8(first, second));
    }
#endif
    // Picks up where the vector loop stopped, or does all the work without SSE2. The destination
    // advances by 2 * i because each pixel takes two bytes there.
    convertEach<1, 2>(s + i, d + 2 * i, n - i, [](const uint8_t* p, uint8_t* o) { store16(o, pack4444(p[0], p[0], p[0], 255)); });
}

void r8ToRg8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    // 32 grey bytes become 64 output bytes per step. With 70 pixels, two steps cover 64 and the
    // plain loop does the last 6.
    for (; i + 32 <= n; i += 32) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(first, opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_unpackhi_epi8(first, opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 32), _mm_unpacklo_epi8(second, opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 48), _mm_unpackhi_epi8(second, opaque));
    }
#endif
    convertEach<1, 2>(s + i, d + 2 * i, n - i, [](const uint8_t* p, uint8_t* o) { o[0] = p[0], o[1] = 255; });
}

// Luminance-alpha sources: grey colour from L, alpha from A.
void rg8ToRgba8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<2, 4>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = p[0], o[3] = p[1]; });
}
void rg8ToRgb8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // The alpha byte is dropped, so the grey is stored as if the pixel were opaque.
    convertEach<2, 3>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = p[0]; });
}
void rg8ToR5g6b5(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<2, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack565(p[0], p[0], p[0])); });
}
void rg8ToRgba4(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<2, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack4444(p[0], p[0], p[0], p[1])); });
}
void rg8ToRgb5a1(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    // The second byte serves as alpha and is cut to one bit, so soft edges turn hard at 128.
    convertEach<2, 2>(s, d, n, [](const uint8_t* p, uint8_t* o) { store16(o, pack5551(p[0], p[0], p[0], p[1])); });
}
void rg8ToR8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    convertEach<2, 1>(s, d, n, [](const uint8_t* p, uint8_t* o) { o[0] = p[0]; });
}

// The lists from here on hold the direct conversions of one source each. A new converter has no
// effect until it is entered here, and BGRA8 is not a target in any list.
constexpr Conversion kFromRgba8[]{
    {PixelFormat::RGB8, rgba8ToRgb8},   {PixelFormat::R5G6B5, rgba8ToR5g6b5}, {PixelFormat::RGBA4, rgba8ToRgba4},
    {PixelFormat::RGB5A1, rgba8ToRgb5a1}, {PixelFormat::R8, rgba8ToR8},       {PixelFormat::RG8, rgba8ToRg8},
};
constexpr Conversion kFromBgra8[]{{PixelFormat::RGBA8, bgra8ToRgba8}};
constexpr Conversion kFromRgb8[]{
    {PixelFormat::RGBA8, rgb8ToRgba8},  {PixelFormat::R5G6B5, rgb8ToR5g6b5}, {PixelFormat::RGBA4, rgb8ToRgba4},
    {PixelFormat::RGB5A1, rgb8ToRgb5a1}, {PixelFormat::R8, rgb8ToR8},       {PixelFormat::RG8, rgb8ToRg8},
};
// The packed 16-bit formats only expand to RGBA8. Going from one to another takes two calls by the
// caller, as nothing here chains conversions.
constexpr Conversion kFromR5g6b5[]{{PixelFormat::RGBA8, r5g6b5ToRgba8}};
constexpr Conversion kFromRgba4[]{{PixelFormat::RGBA8, rgba4ToRgba8}};
constexpr Conversion kFromRgb5a1[]{{PixelFormat::RGBA8, rgb5a1ToRgba8}};
constexpr Conversion kFromR8[]{
    {PixelFormat::RGBA8, r8ToRgba8},  {PixelFormat::RGB8, r8ToRgb8},     {PixelFormat::R5G6B5, r8ToR5g6b5},
    {PixelFormat::RGBA4, r8ToRgba4},  {PixelFormat::RGB5A1, r8ToRgb5a1}, {PixelFormat::RG8, r8ToRg8},
};
constexpr Conversion kFromRg8[]{
    {PixelFormat::RGBA8, rg8ToRgba8}, {PixelFormat::RGB8, rg8ToRgb8},     {PixelFormat::R5G6B5, rg8ToR5g6b5},
    {PixelFormat::RGBA4, rg8ToRgba4}, {PixelFormat::RGB5A1, rg8ToRgb5a1}, {PixelFormat::R8, rg8ToR8},
};

constexpr std::string_view kGeneralMessage = "{}unsupported conversion from format {} to format {}\n";

// Formats without a row, such as the block-compressed ones, RGBA32F and D24S8, cannot be converted
// at all. Row order does not matter because findSource compares each format. BGRA8 has no message
// of its own and falls back to the general one.
constexpr SourceConversions kSources[]{
    {PixelFormat::RGBA8, kFromRgba8,
     "{}Can not convert image format PixelFormat::RGBA8 to format ID:{}, we will use it's origin format PixelFormat::RGBA8\n"},
    {PixelFormat::BGRA8, kFromBgra8, {}},
    {PixelFormat::RGB8, kFromRgb8,
     "{}Can not convert image format PixelFormat::RGB8 to format ID:{}, we will use it's origin format PixelFormat::RGB8\n"},
    {PixelFormat::R5G6B5, kFromR5g6b5,
     "{}Can not convert image format PixelFormat::RGB565 to format ID:{}, we will use it's origin format PixelFormat::RGB565\n"},
    {PixelFormat::RGBA4, kFromRgba4,
     "{}Can not convert image format PixelFormat::RGBA444 to format ID:{}, we will use it's origin format PixelFormat::RGBA4\n"},
    {PixelFormat::RGB5A1, kFromRgb5a1,
     "{}Can not convert image format PixelFormat::RGB5A1 to format ID:{}, we will use it's origin format PixelFormat::RGB51A\n"},
    {PixelFormat::R8, kFromR8,
     "{}Can not convert image format PixelFormat::L8 to format ID:{}, we will use it's origin format PixelFormat::L8\n"},
    {PixelFormat::RG8, kFromRg8,
     "{}Can not convert image format PixelFormat::LA8 to format ID:{}, we will use it's origin format PixelFormat::RG8\n"},
};

const SourceConversions* findSource(PixelFormat format)
{
    for (const auto& source : kSources)
        if (source.source == format)
            return &source;
    return nullptr;
}

// Accepts the null that findSource returns for an unlisted format, so the caller needs only one
// check for both kinds of miss.
const Conversion* findConversion(const SourceConversions* source, PixelFormat target)
{
    if (!source)
        return nullptr;
    for (const auto& conversion : source->conversions)
        if (conversion.target == target)
            return &conversion;
    return nullptr;
}

void logUnsupported(const SourceConversions* source, PixelFormat format, PixelFormat renderFormat)
{
    if (source && !source->unsupportedMessage.empty()) {
        // These messages already name the source format, so only the target code is passed.
        // fmt::runtime is needed because the text is picked at run time.
        ax::log(LogLevel::Warn, fmt::runtime(source->unsupportedMessage), uint32_t(renderFormat));
        return;
    }
    // Also reached with a null source, which is why the source code comes from the format
    // argument.
    ax::log(LogLevel::Warn, fmt::runtime(kGeneralMessage), uint32_t(format), uint32_t(renderFormat));
}

// Makes no copy: the output pointer is the caller's input buffer, which must not then be freed
// twice. The returned format tells the caller that nothing changed.
PixelFormat keepOriginal(uint8_t* data, size_t dataLen, PixelFormat format, uint8_t** outData, size_t* outDataLen)
{
    *outData = data;
    *outDataLen = dataLen;
    return format;
}

}

const PixelFormatDescriptor& getFormatDescriptor(PixelFormat format)
{
    auto index = size_t(format);
    // COUNT and NONE, like any other value past the last row, end up at kNoFormat. Both results
    // are static data, so the reference stays valid.
    return index < kDescriptors.size() ? kDescriptors[index] : kNoFormat;
}

// On success outData is a new malloc buffer that the caller must release with free, and the return
// value is renderFormat. Otherwise outData is data itself and the return value is format. The
// input buffer is neither changed nor freed in either case.
PixelFormat convertDataToFormat(uint8_t* data, size_t dataLen, PixelFormat format, PixelFormat renderFormat,
                                uint8_t** outData, size_t* outDataLen)
{
    // Comes before the table search so that equal formats pass through without a warning,
    // including compressed ones that have no row.
    if (format == renderFormat)
        return keepOriginal(data, dataLen, format, outData, outDataLen);
    const SourceConversions* source = findSource(format);
    const Conversion* conversion = findConversion(source, renderFormat);
    if (!conversion) {
        logUnsupported(source, format, renderFormat);
        return keepOriginal(data, dataLen, format, outData, outDataLen);
    }
    // The division cannot be by zero, because a conversion was found and each source in kSources
    // has a one-pixel block with a non-zero size. A partial pixel at the end is dropped: 10 bytes
    // of RGB8 are 3 pixels and give 12 bytes of RGBA8.
    size_t pixels = dataLen / getFormatDescriptor(format).bytesPerBlock;
    size_t convertedLen = pixels * getFormatDescriptor(renderFormat).bytesPerBlock;
    // malloc(0) may return null, which would look like a lack of memory, so empty input asks for
    // one byte and still succeeds with length 0.
    auto* converted = static_cast<uint8_t*>(std::malloc(convertedLen > 0 ? convertedLen : 1));
    if (!converted) {
        logWarn("{}[PixelFormatUtils] Out of memory converting {} pixels to format {}\n", pixels, uint32_t(renderFormat));
        return keepOriginal(data, dataLen, format, outData, outDataLen);
    }
    // The new buffer cannot overlap data, as the __restrict parameters require.
    conversion->convert(data, converted, pixels);
    *outData = converted;
    *outDataLen = convertedLen;
    return renderFormat;
}

}
