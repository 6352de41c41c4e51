// The UTF conversions on the input read as UTF-8, UTF-16 and UTF-32 text: the string helpers (strict,
// whose successful results must convert back to the same text) and the raw conversions in both modes
// into targets of a size the first byte picks, whose cursors must stay inside their ranges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/StringUtils.h"
#include "base/Utf.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace utf = ax::utf;

namespace {

// Passes the addresses of both cursors with the fixed range ends, then checks only where the
// cursors stopped. The conversion's result is ignored, since refusing ill-formed text or running
// out of target is an accepted outcome.
template <typename Source, typename Target, typename Convert>
void convertRaw(const std::vector<Source>& source, size_t targetUnits, Convert convert)
{
    std::vector<Target> target(targetUnits);
    const Source* sourceCursor = source.data();
    Target* targetCursor = target.data();
    convert(&sourceCursor, source.data() + source.size(), &targetCursor, target.data() + target.size());
    if (sourceCursor < source.data() || sourceCursor > source.data() + source.size() || targetCursor < target.data() ||
        targetCursor > target.data() + target.size())
        __builtin_trap();
}

// Copies instead of casting, because the input bytes need not be aligned for Unit. Bytes that do
// not fill a last unit are dropped: 7 bytes give three char16_t or one char32_t.
template <typename Unit>
std::vector<Unit> unitsOf(const uint8_t* data, size_t size)
{
    std::vector<Unit> units(size / sizeof(Unit));
    // data() of an empty vector may be null, which memcpy must not receive.
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(Unit));
    return units;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    // Bit 0 picks the mode, bit 1 the partial flag, bits 2 to 4 the target room and bits 6 and 7
    // the length for the legality check. For 10 bytes of text, bit 2 gives a room of 40 units;
    // without it, bits 3 and 4 give 0, 5, 10 or 15.
    const uint8_t selector = data[0];
    ++data;
    --size;
    const std::string utf8(reinterpret_cast<const char*>(data), size);
    const auto utf16 = unitsOf<char16_t>(data, size);
    const auto utf32 = unitsOf<char32_t>(data, size);

    std::u16string to16;
    std::u32string to32;
    std::string back;
    // The way back is tried only if the first conversion succeeds, so a refusal passes, but
    // accepted text must return byte for byte.
    if (ax::StringUtils::UTF8ToUTF16(utf8, to16) && (!ax::StringUtils::UTF16ToUTF8(to16, back) || back != utf8))
        __builtin_trap();
    if (ax::StringUtils::UTF8ToUTF32(utf8, to32) && (!ax::StringUtils::UTF32ToUTF8(to32, back) || back != utf8))
        __builtin_trap();
    std::u16string back16;
    // Arbitrary units can hold unpaired surrogates, so a refusal is accepted here too.
    if (ax::StringUtils::UTF16ToUTF8({utf16.data(), utf16.size()}, back) &&
        (!ax::StringUtils::UTF8ToUTF16(back, back16) || back16 != std::u16string_view(utf16.data(), utf16.size())))
        __builtin_trap();
    std::u32string back32;
    if (ax::StringUtils::UTF32ToUTF8({utf32.data(), utf32.size()}, back) &&
        (!ax::StringUtils::UTF8ToUTF32(back, back32) || back32 != std::u32string_view(utf32.data(), utf32.size())))
        __builtin_trap();

    const auto mode = selector & 1 ? utf::UTF_LENIENT : utf::UTF_STRICT;
    const bool partial = selector & 2;
    // Room for every unit in the worst case, or a cut target that runs out.
    const size_t room = selector & 4 ? size * 4 : size * ((selector >> 3) & 3) / 2;
    // Unlike the string, the vector has no terminator after its last byte, so a read past the end
    // does not land on a harmless zero.
    std::vector<char> source8(utf8.begin(), utf8.end());
    convertRaw<char, char16_t>(source8, room, [&](auto... cursors) { return utf::convert8to16(cursors..., mode); });
    convertRaw<char, char32_t>(source8, room, [&](auto... cursors) { return utf::convert8to32(cursors..., mode, partial); });
    convertRaw<char16_t, char>(utf16, room, [&](auto... cursors) { return utf::convert16to8(cursors..., mode); });
    convertRaw<char32_t, char>(utf32, room, [&](auto... cursors) { return utf::convert32to8(cursors..., mode); });

    const auto* bytes = reinterpret_cast<const uint8_t*>(source8.data());
    // Starting at each of the first 64 offsets also begins in the middle of sequences. The length
    // must be at least 1, so that skipping by it makes progress, and must not exceed the bytes
    // left. The legality check gets 1 to 4 bytes, cut to what remains, and its answer is not
    // checked.
    for (size_t at = 0; at < size && at < 64; ++at) {
        const int length = utf::illFormedSubpartLength(bytes + at, bytes + size);
        if (length < 1 || size_t(length) > size - at)
            __builtin_trap();
        (void)utf::isLegalUtf8Sequence(bytes + at, int(std::min<size_t>(size - at, 1 + (selector >> 6))));
    }
    return 0;
}
