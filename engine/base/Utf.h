#pragma once

#include <cstddef>
#include <cstdint>

// Conversions between UTF-8, UTF-16 and UTF-32 over a source range and a target range. On return
// both cursors stand behind the last character converted completely; when a conversion stops
// early the source cursor stands at the start of the character it could not convert.
namespace ax::utf {

enum UtfResult : uint8_t {
    UTF_OK = 0,
    // The source ends inside a character.
    UTF_SOURCE_EXHAUSTED = 1,
    // The next character does not fit into the target.
    UTF_TARGET_EXHAUSTED = 2,
    // A malformed sequence or a code point the mode refuses.
    UTF_SOURCE_ILLEGAL = 3,
};

enum UtfMode : int {
    UTF_STRICT = 0,
    // Replaces what it can with U+FFFD (or writes lone surrogates as they are) instead of stopping.
    UTF_LENIENT = 1,
};

UtfResult convert16to8(const char16_t** sourceStart, const char16_t* sourceEnd, char** targetStart, char* targetEnd,
                       UtfMode mode);
UtfResult convert32to8(const char32_t** sourceStart, const char32_t* sourceEnd, char** targetStart, char* targetEnd,
                       UtfMode mode);
UtfResult convert8to16(const char** sourceStart, const char* sourceEnd, char16_t** targetStart, char16_t* targetEnd,
                       UtfMode mode);
// A partial input may continue in a later call, so a sequence cut short at its end is left unread.
UtfResult convert8to32(const char** sourceStart, const char* sourceEnd, char32_t** targetStart, char32_t* targetEnd,
                       UtfMode mode, bool inputIsPartial);

// The code points well-formed UTF-8 of this range holds: its bytes that do not continue a sequence.
size_t countUtf8Leads(const char* begin, const char* end);
// Decodes UTF-8 that must be well-formed throughout into target, which has room for countUtf8Leads
// code points. The end of what was written, or null at the first ill-formed or cut-short sequence.
// Sixty-four bytes at a time, with the widest decoder the processor runs.
char32_t* decodeStrictUtf8(const char* begin, const char* end, char32_t* target);

// The decoders behind decodeStrictUtf8, all with the same results: one sequence at a time, or
// eight or sixteen positions at once with AVX2 or AVX-512.
enum class Utf8Decoder : uint8_t {
    SCALAR,
    AVX2,
    AVX512,
};
bool hasUtf8Decoder(Utf8Decoder decoder);
char32_t* decodeStrictUtf8With(Utf8Decoder decoder, const char* begin, const char* end, char32_t* target);

// Whether the length bytes (1 to 4) form one well-formed UTF-8 sequence.
bool isLegalUtf8Sequence(const uint8_t* source, int length);
// Length of the maximal ill-formed subpart at position, the unit replaced by one U+FFFD.
int illFormedSubpartLength(const uint8_t* position, const uint8_t* end);

}
