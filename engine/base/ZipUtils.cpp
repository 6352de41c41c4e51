/*
 * Inflates zlib and gzip streams into a growing or caller-owned buffer, and CCZ containers into a
 * malloc'ed block. The stream functions check the input, open an InflateStream and call its step
 * until the stream ends, fails or passes the output bound. The CCZ path checks signature and
 * header, unscrambles a protected body, and only then reads the unpacked length, because that
 * field is itself protected. The only state shared between calls is the key and the table derived
 * from it, which sit behind one mutex.
 */
#include "base/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "base/Log.h"

namespace ax {

namespace {

// 15 window bits plus 32: zlib or gzip header detected automatically.
constexpr int kAutoHeaderWindowBits = 47;
constexpr int kDefaultInflateHint = 262144;
// 20 MiB. The trailer comes from the input, so it may not reserve more than this up front; bigger
// outputs are reached by growing.
constexpr int64_t kTrailerHintLimit = 20971520;
constexpr size_t kChunkSize = 512;
// Guarantees that hintFromTrailer can read the last four bytes.
constexpr int64_t kMinimumStreamLength = 8;

// As read here: signature at 0, compression method at 4, version at 6, unpacked length at 12, with
// the zlib stream following at 16.
constexpr size_t kCCZHeaderSize = 16;
constexpr size_t kKeystreamWords = 1024;
// The first 512 words (2048 bytes) are all XORed; after that only one word in 64, so one in every
// 256 bytes.
constexpr size_t kFullyProtectedWords = 512;
constexpr size_t kProtectedWordDistance = 64;
constexpr uint32_t kXxteaDelta = 2654435769u;

using Keystream = std::array<uint32_t, kKeystreamWords>;

// One inflate stream over an input that may exceed zlib's 32-bit length fields.
class InflateStream {
public:
    // Keeps a pointer to the input, which must outlive the stream. The zeroed z_stream has
    // avail_in 0, so the first step loads the first piece.
    InflateStream(const uint8_t* in, int64_t inLength) : next(in), remaining(inLength)
    {
        started = inflateInit2(&stream, kAutoHeaderWindowBits) == Z_OK;
    }
    ~InflateStream()
    {
        if (started)
            inflateEnd(&stream);
    }
    // zlib's internal state belongs to one z_stream; a copy would end the same state twice.
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool isStarted() const { return started; }

    // One inflate call into [out, out + room); returns zlib's code and the bytes produced.
    int step(uint8_t* out, uInt room, uInt& produced)
    {
        // Refills only once zlib has used up the previous piece. With a 32-bit uInt, an input of
        // 5368709120 bytes goes in as 4294967295 and then 1073741825.
        if (stream.avail_in == 0 && remaining > 0) {
            const auto piece = uInt(std::min<int64_t>(remaining, UINT_MAX));
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = piece;
            next += piece;
            remaining -= piece;
        }
        stream.next_out = out;
        stream.avail_out = room;
        const int code = inflate(&stream, Z_NO_FLUSH);
        produced = room - stream.avail_out;
        return code;
    }

private:
    z_stream stream{};
    const uint8_t* next;
    int64_t remaining;
    bool started = false;
};

// Z_BUF_ERROR counts as failure. That is what ends the inflate loops on a truncated stream, where
// zlib can make no more progress.
bool isSuccess(int code)
{
    return code == Z_OK || code == Z_STREAM_END;
}

void logInflateFailure(int code)
{
    switch (code) {
    case Z_VERSION_ERROR:
        logWarn("{}ZipUtils: Incompatible zlib version!\n");
        break;
    case Z_MEM_ERROR:
        logWarn("{}ZipUtils: Out of memory while decompressing map data!\n");
        break;
    case Z_DATA_ERROR:
        logWarn("{}ZipUtils: Incorrect zlib compressed data!\n");
        break;
    default:
        logWarn("{}ZipUtils: Decompress data fail, err:{}\n", code);
        break;
    }
}

bool hasStreamLength(const uint8_t* in, int64_t inLength)
{
    if (in && inLength >= kMinimumStreamLength)
        return true;
    logWarn("{}ZipUtils: Invalid gz compress data!\n");
    return false;
}

// The gzip trailer's unpacked size (for zlib input this is the checksum), clamped to a sane reservation.
int64_t hintFromTrailer(const uint8_t* in, int64_t inLength)
{
    const uint8_t* tail = in + inLength - 4;
    // Little-endian: the bytes 00 00 10 00 give 1048576. Sizes from 2 GiB up turn negative and
    // clamp to 1. A wrong hint costs only reallocations or spare memory, as the result is cut to
    // the real length later.
    const auto size = int32_t(uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 | uint32_t(tail[3]) << 24);
    return std::clamp<int64_t>(size, 1, kTrailerHintLimit);
}

// Grows by half or to what is needed, whichever is more: at size 1000 with 900 produced, a
// 512-byte chunk needs 1412 and gets 1500. The caller must have checked that the chunk fits
// outLimit, or the capped resize would leave too little room for the copy.
void appendChunk(Data& result, int64_t& produced, const uint8_t* chunk, uInt length, int64_t outLimit)
{
    const int64_t needed = produced + length;
    if (needed > result.getSize()) {
        const int64_t grown = std::max(needed, result.getSize() + result.getSize() / 2);
        result.resize(std::min(grown, outLimit));
    }
    std::memcpy(result.getBytes() + produced, chunk, length);
    produced = needed;
}

uint16_t readBigEndian16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The published XXTEA block cipher (corrected block TEA), enciphering in place.
void encipherXxtea(Keystream& words, const std::array<uint32_t, 4>& key)
{
    const size_t n = words.size();
    // With 1024 words, 52 / 1024 is 0, so the table gets 6 rounds.
    uint32_t rounds = 6 + 52 / uint32_t(n);
    uint32_t sum = 0;
    uint32_t z = words[n - 1];
    // Captures z and sum by reference, so each call sees the word just enciphered and the current
    // round's sum.
    auto mix = [&](uint32_t y, size_t p, uint32_t e) {
        return ((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    };
    while (rounds-- > 0) {
        sum += kXxteaDelta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n - 1; ++p)
            z = words[p] += mix(words[p + 1], p, e);
        // The last word wraps round to word 0, which this round has already changed.
        z = words[n - 1] += mix(words[0], n - 1, e);
    }
}

class CCZProtection {
public:
    static CCZProtection& get()
    {
        static CCZProtection instance;
        return instance;
    }

    void setKey(const std::array<uint32_t, 4>& newKey)
    {
        std::lock_guard lock(mutex);
        key = newKey;
        hasKey = true;
        // Dropping the table makes the next getKeystream build one from the new key.
        keystream.reset();
    }

    // Built once per key; callers keep their own reference, so a later key change cannot pull
    // the table from under a running unscramble.
    std::shared_ptr<const Keystream> getKeystream()
    {
        std::lock_guard lock(mutex);
        if (!hasKey)
            return nullptr;
        if (!keystream) {
            // The table starts value-initialized to zeros, so the keystream depends on the key
            // alone.
            auto table = std::make_shared<Keystream>();
            encipherXxtea(*table, key);
            keystream = std::move(table);
        }
        return keystream;
    }

private:
    std::mutex mutex;
    std::array<uint32_t, 4> key{};
    bool hasKey = false;
    std::shared_ptr<const Keystream> keystream;
};

// XORs the keystream into the words; the same operation protects and unprotects.
void applyKeystream(uint8_t* words, size_t wordCount, const Keystream& keystream)
{
    size_t tableIndex = 0;
    auto xorWord = [&](size_t i) {
        uint32_t word;
        // memcpy because the buffer may not be aligned for 32-bit access.
        std::memcpy(&word, words + i * 4, 4);
        word ^= keystream[tableIndex];
        std::memcpy(words + i * 4, &word, 4);
        // The index advances per XORed word, not per position: word 512 uses entry 512, but word
        // 576 uses entry 513.
        tableIndex = (tableIndex + 1) % kKeystreamWords;
    };
    size_t i = 0;
    for (; i < wordCount && i < kFullyProtectedWords; ++i)
        xorWord(i);
    for (; i < wordCount; i += kProtectedWordDistance)
        xorWord(i);
}

// Checks the header of a buffer with a CCZ signature and removes the protection in place.
bool prepareCCZBuffer(uint8_t* buffer, int64_t length)
{
    const bool plain = std::memcmp(buffer, "CCZ!", 4) == 0;
    const uint16_t version = readBigEndian16(buffer + 6);
    // Plain containers may have version 0 to 2, protected ones only 0.
    if (plain ? version > 2 : version != 0) {
        logWarn("{}Unsupported CCZ header format\n");
        return false;
    }
    if (readBigEndian16(buffer + 4) != 0) {
        logWarn("{}CCZ Unsupported compression method\n");
        return false;
    }
    if (plain)
        return true;
    const auto keystream = CCZProtection::get().getKeystream();
    if (!keystream) {
        logWarn("{}CCZ: No key set for protected data\n");
        return false;
    }
    // Starts at the unpacked length; up to three bytes after the last whole word stay as they are.
    // The signature is not changed, so a second pass over the same buffer would scramble it again.
    applyKeystream(buffer + 12, size_t(length - 12) / 4, *keystream);
    return true;
}

}

Data ZipUtils::inflateMemoryWithHint(const uint8_t* in, int64_t inLength, int outLengthHint, int64_t outLimit)
{
    if (!hasStreamLength(in, inLength))
        return {};
    InflateStream stream(in, inLength);
    if (!stream.isStarted())
        return {};
    const int64_t hint = outLengthHint >= 1 ? outLengthHint : hintFromTrailer(in, inLength);
    Data result;
    result.resize(std::min(hint, std::max<int64_t>(outLimit, 1)));
    int64_t produced = 0;
    uint8_t chunk[kChunkSize];
    for (;;) {
        uInt length = 0;
        const int code = stream.step(chunk, kChunkSize, length);
        if (!isSuccess(code)) {
            logInflateFailure(code);
            return {};
        }
        // Checked before appending. With a limit of 1000, chunks of 512 and 488 bytes pass, while
        // 512 and 489 fail.
        if (produced + length > outLimit) {
            logWarn("{}ZipUtils: Inflated data exceeds the limit of {} bytes!\n", outLimit);
            return {};
        }
        appendChunk(result, produced, chunk, length, outLimit);
        if (code == Z_STREAM_END) {
            result.resize(produced);
            return result;
        }
    }
}

int64_t ZipUtils::inflateMemory(const uint8_t* in, int64_t inLength, uint8_t** out, int64_t outLimit)
{
    Data inflated = inflateMemoryWithHint(in, inLength, kDefaultInflateHint, outLimit);
    int64_t size = 0;
    uint8_t* block = inflated.takeBuffer(&size);
    // Size 0 means either a failure or a stream that inflates to nothing; both give the caller
    // null.
    if (size == 0) {
        std::free(block);
        block = nullptr;
    }
    if (out)
        *out = block;
    else
        std::free(block);
    return size;
}

int64_t ZipUtils::inflateMemoryInto(const uint8_t* in, int64_t inLength, uint8_t* out, int64_t outCapacity)
{
    if (!hasStreamLength(in, inLength))
        return -1;
    InflateStream stream(in, inLength);
    if (!stream.isStarted())
        return -1;
    outCapacity = std::max<int64_t>(outCapacity, 0);
    int64_t produced = 0;
    for (;;) {
        // Once the buffer is full, one spare byte tells whether the stream holds more.
        uint8_t spare;
        const bool full = produced >= outCapacity;
        uint8_t* target = full ? &spare : out + produced;
        // The room is at least 1, since zlib reports an error when it has no space to make
        // progress. With capacity 100, a 101st byte lands in spare and the call returns 101; if
        // the stream just ends there, it returns 100.
        const auto room = full ? uInt(1) : uInt(std::min<int64_t>(outCapacity - produced, UINT_MAX));
        uInt length = 0;
        const int code = stream.step(target, room, length);
        if (!isSuccess(code)) {
            logInflateFailure(code);
            return -1;
        }
        produced += length;
        if (produced > outCapacity)
            return outCapacity + 1;
        if (code == Z_STREAM_END)
            return produced;
    }
}

int ZipUtils::inflateCCZBuffer(uint8_t* buffer, int64_t length, uint8_t** out)
{
    *out = nullptr;
    if (!isCCZBuffer(buffer, length)) {
        logWarn("{}Invalid CCZ file\n");
        return -1;
    }
    if (!prepareCCZBuffer(buffer, length))
        return -1;
    // Must come after prepareCCZBuffer, which unscrambles this field.
    const uint32_t unpackedLength = readBigEndian32(buffer + 12);
    if (unpackedLength == 0) {
        logWarn("{}CCZ: Failed to allocate memory for texture\n");
        return -1;
    }
    if (unpackedLength > kAssetInflateLimit) {
        logWarn("{}CCZ: Unpacked length {} exceeds the limit\n", unpackedLength);
        return -1;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(unpackedLength));
    if (!block)
        throw std::bad_alloc();
    // Goes in as the block's capacity and comes back as the bytes written; a stream shorter than
    // declared is rejected below.
    uLongf written = unpackedLength;
    const int code = uncompress(block, &written, buffer + kCCZHeaderSize, uLong(length) - kCCZHeaderSize);
    if (code != Z_OK || written != unpackedLength) {
        logWarn("{}CCZ: Failed to uncompress data\n");
        std::free(block);
        return -1;
    }
    *out = block;
    return int(unpackedLength);
}

bool ZipUtils::isCCZBuffer(const uint8_t* buffer, int64_t length)
{
    // The full 16-byte header must be present, which covers the later header reads.
    if (!buffer || length <= 15)
        return false;
    return std::memcmp(buffer, "CCZ!", 4) == 0 || std::memcmp(buffer, "CCZp", 4) == 0;
}

bool ZipUtils::isGZipBuffer(const uint8_t* buffer, int64_t length)
{
    return buffer && length > 1 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

void ZipUtils::setCCZKey(const std::array<uint32_t, 4>& key)
{
    CCZProtection::get().setKey(key);
}

}
