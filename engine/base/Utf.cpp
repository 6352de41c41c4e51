/*
 * Converts text between UTF-8, UTF-16 and UTF-32 in two styles. The convert functions walk one
 * sequence at a time, move the caller's source and target cursors and return why they stopped. The
 * strict decoder accepts well-formed UTF-8 only: a window decoder takes the bulk in 64-byte loads,
 * decodeRemainder finishes the tail, and null from either means failure. The window decoders share
 * one contract, so they can be swapped: on success they advance target and return the start of the
 * first sequence not yet decoded.
 */
#include "base/Utf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
// GCC 12 takes the intrinsics' deliberately undefined registers for uninitialised variables.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#endif

namespace ax::utf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char32_t kMaxLegal = 0x10FFFF;
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kHighSurrogateLast = 0xDBFF;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kLowSurrogateLast = 0xDFFF;
constexpr char32_t kSupplementaryBase = 0x10000;

// Bytes that follow each lead, judged by its high bits alone: 0xE2 gives 2. Continuation bytes get
// 0, and 0xF8 to 0xFF give 4 or 5, lengths that isLegalUtf8Sequence then rejects, so a count from
// this table says nothing about validity.
constexpr std::array<uint8_t, 256> makeTrailingByteCounts()
{
    std::array<uint8_t, 256> counts{};
    for (int lead = 0xC0; lead < 256; ++lead)
        counts[size_t(lead)] = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
    return counts;
}

constexpr std::array<uint8_t, 256> kTrailingByteCounts = makeTrailingByteCounts();
// Indexed by encoded length: the high bits that announce it, with nothing to add for one byte.
constexpr std::array<uint8_t, 5> kLeadMarks = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

bool isSurrogate(char32_t c)
{
    return c >= kHighSurrogateFirst && c <= kLowSurrogateLast;
}

bool isHighSurrogate(char32_t c)
{
    return c >= kHighSurrogateFirst && c <= kHighSurrogateLast;
}

bool isLowSurrogate(char32_t c)
{
    return c >= kLowSurrogateFirst && c <= kLowSurrogateLast;
}

bool isContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

bool inRange(uint8_t byte, uint8_t low, uint8_t high)
{
    return byte >= low && byte <= high;
}

// Surrogates fall under the three-byte case, which is how the lenient conversions to UTF-8 write
// unpaired ones.
int encodedLength(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes c as UTF-8 when it fits; false leaves the target untouched.
bool writeUtf8(char32_t c, char*& target, const char* targetEnd)
{
    const int length = encodedLength(c);
    if (targetEnd - target < length)
        return false;
    // Filled from the last byte back, six bits at a time, so what remains in c belongs to the
    // lead. U+20AC takes three bytes: 0xAC, then 0x82, and the remaining 2 joins 0xE0 as 0xE2.
    for (int i = length - 1; i > 0; --i) {
        target[i] = char(0x80 | (c & 0x3F));
        c >>= 6;
    }
    target[0] = char(kLeadMarks[size_t(length)] | c);
    target += length;
    return true;
}

// The leads E0, ED, F0 and F4 narrow their second byte to exclude overlong forms, surrogates
// and values beyond U+10FFFF.
bool secondByteFits(uint8_t lead, uint8_t second)
{
    switch (lead) {
    case 0xE0:
        return inRange(second, 0xA0, 0xBF);
    case 0xED:
        return inRange(second, 0x80, 0x9F);
    case 0xF0:
        return inRange(second, 0x90, 0xBF);
    case 0xF4:
        return inRange(second, 0x80, 0x8F);
    default:
        return inRange(second, 0x80, 0xBF);
    }
}

// Validates nothing: the caller must have checked the sequence and made sure that its bytes are
// readable.
char32_t decodeUtf8(const uint8_t* source, int trailingBytes)
{
    // The mask drops the length prefix but keeps the zero bit that ends it, which adds nothing.
    // For C3 A9 one byte trails, so 0xC3 & 0x3F is 3, and 3 << 6 | 0x29 gives U+00E9.
    char32_t c = source[0] & (0x7F >> trailingBytes);
    for (int i = 1; i <= trailingBytes; ++i)
        c = c << 6 | (source[i] & 0x3F);
    return c;
}

}

// Reads up to length bytes, so the caller must make sure they exist. Lengths of 5 and 6, which
// kTrailingByteCounts can lead to, fail at once.
bool isLegalUtf8Sequence(const uint8_t* source, int length)
{
    if (length < 1 || length > 4)
        return false;
    if (length >= 2 && !secondByteFits(source[0], source[1]))
        return false;
    for (int i = 2; i < length; ++i)
        if (!inRange(source[i], 0x80, 0xBF))
            return false;
    // The tests above let through C0 and C1 with a proper second byte, and a lone continuation
    // byte of length 1; the lead range rejects both.
    const uint8_t lead = source[0];
    return lead < 0x80 || inRange(lead, 0xC2, 0xF4);
}

// Counts the bytes that are not continuations. In well-formed text that is the number of code
// points: E2 82 AC 41 gives 2. Nothing is validated on the way.
size_t countUtf8Leads(const char* begin, const char* end)
{
    size_t leads = 0;
    for (const char* byte = begin; byte < end; ++byte)
        leads += (uint8_t(*byte) & 0xC0) != 0x80;
    return leads;
}

namespace {

// Sequence length by lead byte; 0 for bytes that cannot lead (continuations, C0, C1, F5 and above).
constexpr std::array<uint8_t, 256> makeSequenceLengths()
{
    std::array<uint8_t, 256> lengths{};
    for (int lead = 0; lead < 256; ++lead)
        lengths[size_t(lead)] = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    return lengths;
}

// Counts the lead too, unlike kTrailingByteCounts: 0xE2 gives 3 here and 2 there.
constexpr std::array<uint8_t, 256> kSequenceLengths = makeSequenceLengths();
// The least code point each length may carry; anything below is an overlong form.
constexpr std::array<char32_t, 5> kLeastCodePoints = {0, 0, 0x80, 0x800, 0x10000};

// Continuation bytes each length needs, as bits for bytes 1 to 3.
constexpr std::array<uint32_t, 5> kNeededContinuations = {0, 0, 1, 3, 7};

// One sequence with at least four bytes readable, decoded without a branch on its length (random
// lengths in mixed text would mispredict often); 0 as the length when ill-formed. Inlined, so the
// window loop keeps everything in registers.
[[gnu::always_inline]] inline uint32_t decodeSequence(const uint8_t* source, char32_t& c)
{
    const uint32_t b0 = source[0], b1 = source[1], b2 = source[2], b3 = source[3];
    const uint32_t length = kSequenceLengths[b0];
    // Bit 0 stands for b1, bit 1 for b2 and bit 2 for b3, the layout of kNeededContinuations. Bits
    // beyond the needed ones are ignored, since those bytes belong to whatever follows.
    const uint32_t continuations = uint32_t(isContinuation(uint8_t(b1))) | uint32_t(isContinuation(uint8_t(b2))) << 1 |
        uint32_t(isContinuation(uint8_t(b3))) << 2;
    const uint32_t needed = kNeededContinuations[length];
    // The reading for each length is computed and one is picked by index. C3 A9 has length 2 and
    // picks 3 << 6 | 0x29, U+00E9; entry 0 serves bytes that cannot lead.
    const char32_t candidates[5] = {
        0,
        b0,
        (b0 & 0x1F) << 6 | (b1 & 0x3F),
        (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F),
        (b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F),
    };
    c = candidates[length];
    // The tests are joined with & on integers, so that none is skipped by a jump. E0 80 80 has its
    // continuations but yields 0, below 0x800, and so fails as overlong.
    const uint32_t wellFormed = uint32_t(length != 0) & uint32_t((continuations & needed) == needed) &
        uint32_t(c >= kLeastCodePoints[length]) & uint32_t(c <= kMaxLegal) & uint32_t(!isSurrogate(c));
    // 0u - 1 is all ones and keeps the length; 0u - 0 clears it.
    return length & (0u - wellFormed);
}

// The same for the last few bytes, where four cannot be read.
uint32_t decodeShortSequence(const uint8_t* source, ptrdiff_t left, char32_t& c)
{
    // Zero bytes are no continuations, so a sequence cut off by the end meets the padding and
    // fails: E2 82 becomes E2 82 00 00 and lacks its third byte.
    uint8_t padded[4]{};
    std::memcpy(padded, source, size_t(std::min<ptrdiff_t>(left, 4)));
    const uint32_t length = decodeSequence(padded, c);
    // The padding itself would decode as a one-byte NUL if left were 0; a length beyond the real
    // bytes counts as ill-formed.
    return ptrdiff_t(length) <= left ? length : 0;
}

}

namespace {

constexpr ptrdiff_t kWindow = 64;

// Bit i set when byte i of the window leads a sequence, that is does not continue one.
uint64_t windowLeads(const uint8_t* window)
{
#if defined(__SSE2__)
    // Each 16-byte part gives 16 mask bits, placed at its own offset, so bit numbers equal byte
    // numbers across the window.
    uint64_t leads = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * part));
        // Continuations are 0x80 to 0xBF, the signed bytes below -64.
        const __m128i lead = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-65));
        leads |= uint64_t(uint32_t(_mm_movemask_epi8(lead))) << (16 * part);
    }
    return leads;
#else
    uint64_t leads = 0;
    for (int i = 0; i < kWindow; ++i)
        leads |= uint64_t(!isContinuation(window[i])) << i;
    return leads;
#endif
}

// The windows one sequence at a time. Returns the start of the first sequence behind the windows,
// or null when they are ill-formed.
const uint8_t* decodeWindowsScalar(const uint8_t* source, const uint8_t* last, char32_t*& target)
{
    // Sequences starting before this end in the window when well-formed, four bytes at most.
    constexpr uint32_t kScalarWindowStarts = kWindow - 4;
    // Payload bits of the lead for each length. Entry 0 only fills the slot, as two leads are at
    // least one byte apart.
    constexpr std::array<uint32_t, 5> kLeadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t* out = target;
    while (last - source >= kWindow) {
        // The lead bytes are found first: a sequence's length is the distance to the next lead, so no
        // sequence waits for the one before it, and the bytes between two leads are continuations.
        const uint64_t leads = windowLeads(source);
        // Fails a window that opens on a continuation byte. That can be the first byte of the
        // text, or byte 63 of the window before, when the marker bit set below was taken for a
        // lead there.
        uint32_t illFormed = uint32_t(leads & 1) ^ 1;
        uint64_t following = leads & ~uint64_t(1);
        uint32_t position = 0;
        while (position < kScalarWindowStarts) {
            // Without a further lead the distance is too long, which is ill-formed anyway.
            const uint32_t next = uint32_t(std::countr_zero(following | uint64_t(1) << 63));
            // Clears the lead just taken; once none is left this stays 0 and the marker at bit 63
            // answers.
            following &= following - 1;
            const uint32_t distance = next - position;
            // Capped at 4 to stay within the tables; a longer distance still fails the comparison
            // with the lead's own length below.
            const uint32_t length = std::min<uint32_t>(distance, 4);
            const uint8_t* sequence = source + position;
            // The four bytes are placed as if for a four-byte sequence, and the shift then drops
            // those behind the real end. For C3 A9 the length is 2, so the shift by 12 leaves 3 <<
            // 6 | 0x29, U+00E9.
            const uint32_t bits = uint32_t(sequence[0] & kLeadBits[length]) << 18 | uint32_t(sequence[1] & 0x3F) << 12 |
                uint32_t(sequence[2] & 0x3F) << 6 | uint32_t(sequence[3] & 0x3F);
            const char32_t c = bits >> (6 * (4 - length));
            illFormed |= uint32_t(distance != kSequenceLengths[sequence[0]]) | uint32_t(c < kLeastCodePoints[length]) |
                uint32_t(c > kMaxLegal) | uint32_t(isSurrogate(c));
            *out++ = c;
            position = next;
        }
        // Tested once per window, after its code points were written, so a failure leaves unusable
        // values in the buffer and target unmoved.
        if (illFormed)
            return nullptr;
        // position is 60 to 63 here, where the next sequence is due, so windows overlap rather
        // than split a sequence.
        source += position;
    }
    target = out;
    return source;
}

#if defined(__x86_64__)
// Sixteen byte positions at once: each is decoded as if a sequence started there, and the code points
// of the positions that do start one are packed together into the target. A lead's sequence is
// well-formed when the next lead follows right behind it and its code point fits its length.
[[gnu::target("avx512f,avx512bw")]] const uint8_t* decodeWindowsAvx512(const uint8_t* source, const uint8_t* last,
                                                                       char32_t*& target)
{
    const __m512i offsets = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i ones = _mm512_set1_epi32(1);
    const __m512i low6 = _mm512_set1_epi32(0x3F);
    // Positions decoded per window: three blocks of sixteen, whose sequences all end in the window.
    constexpr uint32_t kWindowStarts = 48;
    char32_t* out = target;
    // How many bytes at the front of the window still belong to the sequence that began in the one
    // before; 0 at first, so the text has to open on a lead.
    uint32_t position = 0;
    while (last - source >= kWindow) {
        // A window loads 64 bytes but advances by 48. The 16 in reserve let a sequence starting at
        // byte 47, and the lead after it, be seen whole, and they keep the load at block 32 plus 3
        // inside the window.
        const __m512i window = _mm512_loadu_si512(source);
        const uint64_t leads = _mm512_cmpgt_epi8_mask(window, _mm512_set1_epi8(-65));
        const uint64_t starts = leads & ((uint64_t(1) << kWindowStarts) - 1);
        // The previous window's last sequence ends where this one's first starts.
        if (starts == 0 || uint32_t(std::countr_zero(starts)) != position)
            return nullptr;
        uint32_t illFormed = 0;
        for (uint32_t block = 0; block < kWindowStarts; block += 16) {
            const uint8_t* at = source + block;
            // Only lanes where a sequence starts count. The others hold meaningless values, which
            // this mask keeps out of both the fault test and the output.
            const auto lanes = __mmask16(starts >> block);
            // Lane i of b0 to b3 holds the block's bytes i to i + 3, so each lane sees the whole
            // sequence that may begin at its position.
            const __m512i b0 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
            const __m512i b1 = _mm512_and_si512(
                _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1))), low6);
            const __m512i b2 = _mm512_and_si512(
                _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2))), low6);
            const __m512i b3 = _mm512_and_si512(
                _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3))), low6);
            // C0, C1 and F5 to F7 get a length here; their code points are then out of range.
            const __mmask16 one = _mm512_cmplt_epu32_mask(b0, _mm512_set1_epi32(0x80));
            // The subtraction wraps to a huge unsigned value for smaller bytes, so one comparison
            // tests both ends of the range: 0xC5 - 0xC0 is 5, below 0x20, while 0x41 - 0xC0 is far
            // above.
            const __mmask16 two =
                _mm512_cmplt_epu32_mask(_mm512_sub_epi32(b0, _mm512_set1_epi32(0xC0)), _mm512_set1_epi32(0x20));
            const __mmask16 three =
                _mm512_cmplt_epu32_mask(_mm512_sub_epi32(b0, _mm512_set1_epi32(0xE0)), _mm512_set1_epi32(0x10));
            const __mmask16 four =
                _mm512_cmplt_epu32_mask(_mm512_sub_epi32(b0, _mm512_set1_epi32(0xF0)), _mm512_set1_epi32(0x08));
            __m512i length = _mm512_maskz_mov_epi32(one, ones);
            length = _mm512_mask_mov_epi32(length, two, _mm512_set1_epi32(2));
            length = _mm512_mask_mov_epi32(length, three, _mm512_set1_epi32(3));
            length = _mm512_mask_mov_epi32(length, four, _mm512_set1_epi32(4));
            // One-byte sequences keep a least value of 0, since no shorter form exists.
            __m512i least = _mm512_maskz_mov_epi32(two, _mm512_set1_epi32(0x80));
            least = _mm512_mask_mov_epi32(least, three, _mm512_set1_epi32(0x800));
            least = _mm512_mask_mov_epi32(least, four, _mm512_set1_epi32(0x10000));

            // Three readings of each lane, for two, three and four bytes. The length masks then
            // pick one, and b0 itself serves for ASCII.
            const __m512i pair = _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x1F)), 6), b1);
            const __m512i triple = _mm512_or_si512(
                _mm512_slli_epi32(_mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x0F)), 6), b1), 6),
                b2);
            const __m512i quad = _mm512_or_si512(
                _mm512_slli_epi32(
                    _mm512_or_si512(
                        _mm512_slli_epi32(
                            _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x07)), 6), b1), 6),
                        b2),
                    6),
                b3);
            __m512i c = _mm512_mask_mov_epi32(b0, two, pair);
            c = _mm512_mask_mov_epi32(c, three, triple);
            c = _mm512_mask_mov_epi32(c, four, quad);

            // From each position on, the leads must read 1, then length - 1 continuations, then 1.
            const __m512i ahead = _mm512_srlv_epi32(_mm512_set1_epi32(int(uint32_t(leads >> block))), offsets);
            // span covers length + 1 bits and expected sets the first and last of them. For length
            // 3 they are 1111 and 1001 in binary: a lead, two continuations, the next lead. ahead
            // is taken from leads rather than starts because that next lead may lie at bytes 48 to
            // 51.
            const __m512i span = _mm512_sub_epi32(_mm512_sllv_epi32(_mm512_set1_epi32(2), length), ones);
            const __m512i expected = _mm512_or_si512(_mm512_sllv_epi32(ones, length), ones);
            const __mmask16 badStructure = _mm512_cmpneq_epi32_mask(_mm512_and_si512(ahead, span), expected);
            const __mmask16 badValue = _mm512_cmplt_epu32_mask(c, least)
                | _mm512_cmpgt_epu32_mask(c, _mm512_set1_epi32(int(kMaxLegal)))
                | _mm512_cmplt_epu32_mask(_mm512_sub_epi32(c, _mm512_set1_epi32(int(kHighSurrogateFirst))),
                                          _mm512_set1_epi32(0x800));
            // A lead such as 0xFF has length 0, for which span and expected are both 1, and its
            // value passes the range tests as well, so only this mask rejects it.
            const auto noLength = __mmask16(~(one | two | three | four));
            illFormed |= uint32_t(lanes & (badStructure | badValue | noLength));

            // The compress moves the wanted lanes to the front and the store mask covers just that
            // many, so nothing is written behind the code points found. Lanes 0, 1 and 4 give a
            // count of 3 and a mask of 111 in binary.
            const int count = std::popcount(uint32_t(lanes));
            _mm512_mask_storeu_epi32(out, __mmask16((1u << count) - 1), _mm512_maskz_compress_epi32(lanes, c));
            out += count;
        }
        if (illFormed)
            return nullptr;
        // Once the fault test has passed, the last sequence is known to reach byte 48, or the lead
        // after it would itself be the last start, so the subtraction cannot go below 0. A
        // three-byte sequence at 46 is followed by a lead at 49, which leaves position 1.
        const uint32_t lastStart = uint32_t(63 - std::countl_zero(starts));
        position = lastStart + kSequenceLengths[source[lastStart]] - kWindowStarts;
        source += kWindowStarts;
    }
    // The tail starts at the lead behind the last sequence, up to 3 bytes past source. With less
    // than 64 bytes of text no window runs and the whole of it is returned as the tail.
    target = out;
    return source + position;
}

// Index lists that move the lanes set in an eight-bit mask to the front, for AVX2, which has no
// compress instruction.
constexpr std::array<std::array<uint32_t, 8>, 256> makeCompressions()
{
    // The row for mask 00001010 begins 1, 3. Its other entries stay 0 and do not matter, as the
    // store writes just the two lanes that count.
    std::array<std::array<uint32_t, 8>, 256> compressions{};
    for (uint32_t mask = 0; mask < 256; ++mask) {
        uint32_t next = 0;
        for (uint32_t lane = 0; lane < 8; ++lane)
            if (mask >> lane & 1)
                compressions[mask][next++] = lane;
    }
    return compressions;
}

// Each row is 32 bytes, so aligning the table aligns every row, as _mm256_load_si256 requires.
alignas(32) constexpr std::array<std::array<uint32_t, 8>, 256> kCompressions = makeCompressions();

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i fill(int value)
{
    return _mm256_set1_epi32(value);
}

// Whether low <= x < high, for lanes holding small non-negative numbers.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i within(__m256i x, int low, int high)
{
    // AVX2 compares lanes as signed greater-than, so the low end is tested as x > low - 1.
    return _mm256_and_si256(_mm256_cmpgt_epi32(x, fill(low - 1)), _mm256_cmpgt_epi32(fill(high), x));
}

// Eight bytes widened to eight lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i bytesAt(const uint8_t* at)
{
    // Reads exactly 8 bytes, so bytesAt(at + 3) in the last block, at 40, ends at byte 50 of the
    // window.
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// The AVX-512 decoder's steps eight positions at a time.
[[gnu::target("avx2")]] const uint8_t* decodeWindowsAvx2(const uint8_t* source, const uint8_t* last, char32_t*& target)
{
    // The step, the 16 bytes in reserve and the carry in position work as in the AVX-512 decoder,
    // with six blocks of eight instead of three of sixteen.
    constexpr uint32_t kWindowStarts = 48;
    const __m256i offsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i ones = _mm256_set1_epi32(1);
    const __m256i low6 = _mm256_set1_epi32(0x3F);
    char32_t* out = target;
    uint32_t position = 0;
    while (last - source >= kWindow) {
        const __m256i front = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
        const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32));
        const __m256i notContinuation = _mm256_set1_epi8(-65);
        const uint64_t leads = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi8(front, notContinuation))))
            | uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi8(back, notContinuation)))) << 32;
        const uint64_t starts = leads & ((uint64_t(1) << kWindowStarts) - 1);
        if (starts == 0 || uint32_t(std::countr_zero(starts)) != position)
            return nullptr;
        uint32_t illFormed = 0;
        for (uint32_t block = 0; block < kWindowStarts; block += 8) {
            const uint8_t* at = source + block;
            const uint32_t lanes = uint32_t(starts >> block) & 0xFF;
            const __m256i b0 = bytesAt(at);
            const __m256i b1 = _mm256_and_si256(bytesAt(at + 1), low6);
            const __m256i b2 = _mm256_and_si256(bytesAt(at + 2), low6);
            const __m256i b3 = _mm256_and_si256(bytesAt(at + 3), low6);
            const __m256i one = _mm256_cmpgt_epi32(fill(0x80), b0);
            const __m256i two = within(b0, 0xC0, 0xE0);
            const __m256i three = within(b0, 0xE0, 0xF0);
            const __m256i four = within(b0, 0xF0, 0xF8);
            // The four class masks exclude one another, so the OR picks a single value; a lane in
            // none of them gets length 0.
            const __m256i length = _mm256_or_si256(
                _mm256_or_si256(_mm256_and_si256(one, ones), _mm256_and_si256(two, fill(2))),
                _mm256_or_si256(_mm256_and_si256(three, fill(3)), _mm256_and_si256(four, fill(4))));
            const __m256i least = _mm256_or_si256(_mm256_and_si256(two, fill(0x80)),
                _mm256_or_si256(_mm256_and_si256(three, fill(0x800)), _mm256_and_si256(four, fill(0x10000))));

            const __m256i pair = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(b0, fill(0x1F)), 6), b1);
            const __m256i triple = _mm256_or_si256(
                _mm256_slli_epi32(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(b0, fill(0x0F)), 6), b1), 6), b2);
            const __m256i quad = _mm256_or_si256(
                _mm256_slli_epi32(
                    _mm256_or_si256(
                        _mm256_slli_epi32(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(b0, fill(0x07)), 6), b1), 6),
                        b2),
                    6),
                b3);
            // Each mask lane is all ones or all zeros, so the byte-wise blend takes whole lanes.
            __m256i c = _mm256_blendv_epi8(b0, pair, two);
            c = _mm256_blendv_epi8(c, triple, three);
            c = _mm256_blendv_epi8(c, quad, four);

            const __m256i ahead = _mm256_srlv_epi32(_mm256_set1_epi32(int(uint32_t(leads >> block))), offsets);
            const __m256i span = _mm256_sub_epi32(_mm256_sllv_epi32(fill(2), length), ones);
            const __m256i expected = _mm256_or_si256(_mm256_sllv_epi32(ones, length), ones);
            const __m256i goodStructure = _mm256_cmpeq_epi32(_mm256_and_si256(ahead, span), expected);
            // Signed comparisons will do here: c has at most 21 bits and so is never negative.
            const __m256i badValue = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpgt_epi32(least, c), _mm256_cmpgt_epi32(c, fill(int(kMaxLegal)))),
                within(c, int(kHighSurrogateFirst), int(kLowSurrogateLast) + 1));
            const __m256i hasLength = _mm256_or_si256(_mm256_or_si256(one, two), _mm256_or_si256(three, four));
            const __m256i good = _mm256_andnot_si256(badValue, _mm256_and_si256(goodStructure, hasLength));
            // Gives one bit per lane, from its sign bit, in the same order as the bits of lanes.
            illFormed |= lanes & ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(good)));

            const int count = std::popcount(lanes);
            const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompressions[lanes].data()));
            // For a count of 3 the lanes 0, 1 and 2 are kept, and the masked store leaves the
            // memory behind them untouched.
            const __m256i kept = _mm256_cmpgt_epi32(fill(count), offsets);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(out), kept, _mm256_permutevar8x32_epi32(c, order));
            out += count;
        }
        if (illFormed)
            return nullptr;
        const uint32_t lastStart = uint32_t(63 - std::countl_zero(starts));
        position = lastStart + kSequenceLengths[source[lastStart]] - kWindowStarts;
        source += kWindowStarts;
    }
    target = out;
    return source + position;
}
#endif

// Decodes what the windows left, fewer than 64 bytes. It must be handed a position where a
// sequence starts, or it fails at once. Returns the end of the code points written, or null for
// ill-formed text.
char32_t* decodeRemainder(const uint8_t* source, const uint8_t* last, char32_t* target)
{
    while (source < last) {
        const ptrdiff_t left = last - source;
        char32_t c;
        // Four bytes may be read at once only while four are left; nearer the end a padded copy is
        // used.
        const uint32_t length = left >= 4 ? decodeSequence(source, c) : decodeShortSequence(source, left, c);
        if (length == 0)
            return nullptr;
        *target++ = c;
        source += length;
    }
    return target;
}

}

bool hasUtf8Decoder(Utf8Decoder decoder)
{
#if defined(__x86_64__)
    // __builtin_cpu_supports reads data that this call fills in, which matters when the check runs
    // before constructors have.
    __builtin_cpu_init();
    switch (decoder) {
    case Utf8Decoder::SCALAR: return true;
    case Utf8Decoder::AVX2: return __builtin_cpu_supports("avx2");
    // Both features are needed, because decodeWindowsAvx512 is compiled for the two together.
    case Utf8Decoder::AVX512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }
    return false;
#else
    return decoder == Utf8Decoder::SCALAR;
#endif
}

// Runs one given decoder. The caller must have asked hasUtf8Decoder first, since a vector version
// would hit unknown instructions on a processor without them. When null comes back, the buffer may
// already hold part of the output.
char32_t* decodeStrictUtf8With(Utf8Decoder decoder, const char* begin, const char* end, char32_t* target)
{
    const auto* source = reinterpret_cast<const uint8_t*>(begin);
    const auto* last = reinterpret_cast<const uint8_t*>(end);
    const uint8_t* rest = nullptr;
    switch (decoder) {
#if defined(__x86_64__)
    case Utf8Decoder::AVX512: rest = decodeWindowsAvx512(source, last, target); break;
    case Utf8Decoder::AVX2: rest = decodeWindowsAvx2(source, last, target); break;
#endif
    default: rest = decodeWindowsScalar(source, last, target); break;
    }
    // The window decoders take target by reference and advance it, so the remainder is written
    // right behind their output.
    return rest ? decodeRemainder(rest, last, target) : nullptr;
}

char32_t* decodeStrictUtf8(const char* begin, const char* end, char32_t* target)
{
    // Probed once and kept: the static is initialised on the first call, by a single thread even
    // if several arrive together.
    static const Utf8Decoder widest = hasUtf8Decoder(Utf8Decoder::AVX512) ? Utf8Decoder::AVX512
        : hasUtf8Decoder(Utf8Decoder::AVX2)                               ? Utf8Decoder::AVX2
                                                                          : Utf8Decoder::SCALAR;
    return decodeStrictUtf8With(widest, begin, end, target);
}

// Tells how many bytes one replacement character covers. The sequence must already be known as
// ill-formed: for the valid E2 82 AC this would answer 2. E2 82 41 skips 2, so the 41 survives; ED
// A0 80 skips 1, because A0 may not follow ED, and the next two bytes are then replaced singly.
int illFormedSubpartLength(const uint8_t* position, const uint8_t* end)
{
    if (position >= end)
        return 0;
    const uint8_t lead = position[0];
    if (lead <= 0xDF || lead >= 0xF5 || end - position < 2 || !secondByteFits(lead, position[1]))
        return 1;
    if (lead <= 0xEF)
        return 2;
    // Four-byte leads only from here on. F0 9F 98 at the end of the input is skipped as one
    // stretch of 3.
    return end - position >= 3 && inRange(position[2], 0x80, 0xBF) ? 3 : 2;
}

// Stops before the first unit it cannot convert and leaves both cursors there, so a caller can
// make room or supply more input and go on from that point. Lenient mode writes unpaired
// surrogates as three-byte sequences instead of refusing them.
UtfResult convert16to8(const char16_t** sourceStart, const char16_t* sourceEnd, char** targetStart, char* targetEnd,
                       UtfMode mode)
{
    UtfResult result = UTF_OK;
    const char16_t* source = *sourceStart;
    char* target = *targetStart;
    while (source < sourceEnd) {
        char32_t c = source[0];
        int units = 1;
        if (isHighSurrogate(c)) {
            // A high surrogate as the last unit may be half of a pair whose rest has yet to
            // arrive, so it is reported as exhausted in either mode.
            if (sourceEnd - source < 2) {
                result = UTF_SOURCE_EXHAUSTED;
                break;
            }
            if (isLowSurrogate(source[1])) {
                // D83D DE00 gives 0x3D << 10, plus 0x200, plus 0x10000, which is U+1F600.
                c = ((c - kHighSurrogateFirst) << 10) + (source[1] - kLowSurrogateFirst) + kSupplementaryBase;
                units = 2;
            } else if (mode == UTF_STRICT) {
                result = UTF_SOURCE_ILLEGAL;
                break;
            }
        } else if (mode == UTF_STRICT && isLowSurrogate(c)) {
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        if (!writeUtf8(c, target, targetEnd)) {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        // Moves on only after the write succeeded, so source and target stay in step.
        source += units;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// A value above U+10FFFF does not stop the loop, even in strict mode: it is written as U+FFFD and
// the conversion goes on, to return UTF_SOURCE_ILLEGAL at the end unless the target runs out
// first. A surrogate stops it in strict mode and is written as three bytes otherwise.
UtfResult convert32to8(const char32_t** sourceStart, const char32_t* sourceEnd, char** targetStart, char* targetEnd,
                       UtfMode mode)
{
    UtfResult result = UTF_OK;
    const char32_t* source = *sourceStart;
    char* target = *targetStart;
    while (source < sourceEnd) {
        char32_t c = *source;
        if (mode == UTF_STRICT && isSurrogate(c)) {
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        const bool beyondUnicode = c > kMaxLegal;
        if (beyondUnicode)
            c = kReplacement;
        if (!writeUtf8(c, target, targetEnd)) {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        // Set only after the write, so a full target is reported as such, with this value not
        // consumed.
        if (beyondUnicode)
            result = UTF_SOURCE_ILLEGAL;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// An ill-formed sequence stops this conversion in both modes, unlike convert8to32, which can
// replace it and go on. The cursors end behind the last sequence that was converted whole.
UtfResult convert8to16(const char** sourceStart, const char* sourceEnd, char16_t** targetStart, char16_t* targetEnd,
                       UtfMode mode)
{
    UtfResult result = UTF_OK;
    auto* source = reinterpret_cast<const uint8_t*>(*sourceStart);
    const auto* end = reinterpret_cast<const uint8_t*>(sourceEnd);
    char16_t* target = *targetStart;
    while (source < end) {
        // An ASCII byte that finds the target full falls through: it has no trailing bytes and is
        // legal, so it ends at the target check below.
        if (source[0] < 0x80 && target < targetEnd) {
            *target++ = *source++;
            continue;
        }
        const int trailing = kTrailingByteCounts[source[0]];
        // trailing leaves out the lead, so an equal number of bytes left is still one short: E2 82
        // has 2 left but needs 2 behind the lead.
        if (trailing >= end - source) {
            result = UTF_SOURCE_EXHAUSTED;
            break;
        }
        if (!isLegalUtf8Sequence(source, trailing + 1)) {
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        if (target >= targetEnd) {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        char32_t c = decodeUtf8(source, trailing);
        if (c <= kMaxBmp) {
            if (isSurrogate(c)) {
                if (mode == UTF_STRICT) {
                    result = UTF_SOURCE_ILLEGAL;
                    break;
                }
                c = kReplacement;
            }
            *target++ = char16_t(c);
        } else if (c > kMaxLegal) {
            if (mode == UTF_STRICT) {
                result = UTF_SOURCE_ILLEGAL;
                break;
            }
            *target++ = char16_t(kReplacement);
        } else {
            // A pair is written whole or not at all; with one slot free the source stays on this
            // sequence.
            if (targetEnd - target < 2) {
                result = UTF_TARGET_EXHAUSTED;
                break;
            }
            // U+1F600 becomes 0xF600; its upper ten bits are 0x3D, giving D83D, and its lower ten
            // are 0x200, giving DE00.
            c -= kSupplementaryBase;
            *target++ = char16_t((c >> 10) + kHighSurrogateFirst);
            *target++ = char16_t((c & 0x3FF) + kLowSurrogateFirst);
        }
        source += trailing + 1;
    }
    *sourceStart = reinterpret_cast<const char*>(source);
    *targetStart = target;
    return result;
}

// Strict mode stops at the first fault. Lenient mode writes one U+FFFD per ill-formed stretch and
// goes on, and the result stays UTF_SOURCE_ILLEGAL unless a later stop reports that the source or
// target ran out.
UtfResult convert8to32(const char** sourceStart, const char* sourceEnd, char32_t** targetStart, char32_t* targetEnd,
                       UtfMode mode, bool inputIsPartial)
{
    UtfResult result = UTF_OK;
    auto* source = reinterpret_cast<const uint8_t*>(*sourceStart);
    const auto* end = reinterpret_cast<const uint8_t*>(sourceEnd);
    char32_t* target = *targetStart;
    while (source < end) {
        // ASCII is most text; it needs none of the checks below.
        if (source[0] < 0x80 && target < targetEnd) {
            *target++ = *source++;
            continue;
        }
        const int trailing = kTrailingByteCounts[source[0]];
        const bool cutShort = trailing >= end - source;
        // A sequence cut off by the end waits for more input when the text is partial. When it is
        // complete, lenient mode treats the rest as ill-formed, so a final E2 82 becomes a single
        // U+FFFD.
        if (cutShort && (mode == UTF_STRICT || inputIsPartial)) {
            result = UTF_SOURCE_EXHAUSTED;
            break;
        }
        // Tested before the legality check, as a replacement character needs a slot too.
        if (target >= targetEnd) {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        if (cutShort || !isLegalUtf8Sequence(source, trailing + 1)) {
            result = UTF_SOURCE_ILLEGAL;
            if (mode == UTF_STRICT)
                break;
            // The skip is at least 1, because source is before end, so the loop keeps moving.
            source += illFormedSubpartLength(source, end);
            *target++ = kReplacement;
            continue;
        }
        char32_t c = decodeUtf8(source, trailing);
        if (c > kMaxLegal) {
            result = UTF_SOURCE_ILLEGAL;
            c = kReplacement;
        } else if (isSurrogate(c)) {
            if (mode == UTF_STRICT) {
                result = UTF_SOURCE_ILLEGAL;
                break;
            }
            c = kReplacement;
        }
        *target++ = c;
        source += trailing + 1;
    }
    *sourceStart = reinterpret_cast<const char*>(source);
    *targetStart = target;
    return result;
}

}
