/*
 * Tests inflating zlib, gzip and CCZ data with ax::ZipUtils, including the exact warnings for
 * refused input. Helpers produce repeatable plain bytes, pack them with zlib and, for CCZ, put a
 * 16-byte header in front and optionally scramble the result with a keystream computed here. The
 * unpacked bytes are then compared with the plain ones. The CCZ key is state of the whole process,
 * so tests on scrambled data set it first, and the test without a key runs in a fresh process.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "base/ZipUtils.h"
#include "support/LogCapture.h"

using ax::ZipUtils;

namespace {

using Bytes = std::vector<uint8_t>;

// Repeats a few short words, so the result packs well. The loop may overshoot by part of a word,
// and the final resize cuts to the exact length. The generator's sequence is fixed by the C++
// standard, so a seed gives the same bytes on each run.
Bytes textBytes(size_t length, uint32_t seed = 1)
{
    static const std::string words[] = {"block ", "chunk ", "zone ", "player ", "item ", "42 ", "\n"};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < length) {
        const std::string& word = words[random() % std::size(words)];
        out.insert(out.end(), word.begin(), word.end());
    }
    out.resize(length);
    return out;
}

// Takes the low byte of each random number. Such bytes hardly compress, which keeps the packed
// stream about as long as the input.
Bytes noiseBytes(size_t length, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    Bytes out(length);
    for (auto& byte : out)
        byte = uint8_t(random());
    return out;
}

// windowBits 15 gives a zlib stream, 31 a gzip stream.
Bytes deflateBytes(const Bytes& input, int windowBits)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound() is called after the init so that it accounts for the chosen wrapper. With
    // that much room a single Z_FINISH call completes the stream.
    Bytes out(deflateBound(&stream, uLong(input.size())) + 32);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = uInt(input.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes zlibBytes(const Bytes& input)
{
    return deflateBytes(input, 15);
}

Bytes gzipBytes(const Bytes& input)
{
    return deflateBytes(input, 31);
}

Bytes dataBytes(const ax::Data& data)
{
    return {data.getBytes(), data.getBytes() + data.getSize()};
}

}

TEST(ZipUtils, InflatesZlibAndGzipWithAnyHint)
{
    struct Case {
        const char* name;
        Bytes plain;
    };
    const std::vector<Case> cases = {
        {"one byte", {'x'}},
        {"text of 1000 bytes", textBytes(1000)},
        {"text across many chunks", textBytes(300000)},
        {"noise", noiseBytes(70000)},
    };
    for (const auto& c : cases) {
        for (int windowBits : {15, 31}) {
            const Bytes packed = deflateBytes(c.plain, windowBits);
            // The hint may affect how the output buffer grows but not the result, so the list has
            // negative, zero, far too small, exact and far too large values.
            for (int hint : {-1, 0, 1, 512, int(c.plain.size()), 1 << 22}) {
                const ax::Data inflated = ZipUtils::inflateMemoryWithHint(packed.data(), int64_t(packed.size()), hint);
                EXPECT_EQ(dataBytes(inflated), c.plain) << c.name << ", window bits " << windowBits << ", hint " << hint;
            }
        }
    }
}

// A gzip stream ends with its unpacked length in little-endian order, whereas a zlib stream ends
// with a checksum. Read as a signed length, that checksum is negative when the last byte is 0x80
// or more. The loop tries seeds until it meets such a stream.
TEST(ZipUtils, ZlibStreamWhoseChecksumReadsNegativeStillInflatesCompletely)
{
    Bytes plain;
    Bytes packed;
    for (uint32_t seed = 1;; ++seed) {
        plain = textBytes(5000, seed);
        packed = zlibBytes(plain);
        if (packed.back() >= 0x80)
            break;
    }
    const ax::Data inflated = ZipUtils::inflateMemoryWithHint(packed.data(), int64_t(packed.size()), 0);
    EXPECT_EQ(dataBytes(inflated), plain);
}

TEST(ZipUtils, InputOfSevenBytesOrLessIsRefusedWithTheGzipWarning)
{
    // Packing no data still gives a complete gzip stream, so the refusals below are due to the
    // length passed and not to the bytes.
    const Bytes packed = gzipBytes({});
    ASSERT_GT(packed.size(), 7u);
    for (int64_t length : {0, 1, 7}) {
        // A new capture per length starts with no lines, so the comparison sees just this call's
        // warning.
        ax::test::LogCapture capture;
        EXPECT_TRUE(ZipUtils::inflateMemoryWithHint(packed.data(), length, 0).isNull());
        EXPECT_EQ(capture.texts(), std::vector<std::string>{"ZipUtils: Invalid gz compress data!\n"}) << length;
    }
    ax::test::LogCapture capture;
    EXPECT_TRUE(ZipUtils::inflateMemoryWithHint(nullptr, 100, 0).isNull());
    EXPECT_EQ(capture.texts().size(), 1u);
}

TEST(ZipUtils, StreamCutShortGivesNothingAndTheBufferError)
{
    const Bytes plain = textBytes(20000);
    for (const Bytes& packed : {zlibBytes(plain), gzipBytes(plain)}) {
        // 8 is the shortest length that gets past the size check. Dropping the last byte removes
        // part of the trailer, not of the data, and must still fail. The -5 in the message is
        // zlib's Z_BUF_ERROR.
        for (size_t cut : {size_t(8), packed.size() / 2, packed.size() - 1}) {
            ax::test::LogCapture capture;
            const ax::Data inflated = ZipUtils::inflateMemoryWithHint(packed.data(), int64_t(cut), 0);
            EXPECT_TRUE(inflated.isNull()) << cut;
            EXPECT_EQ(inflated.getBytes(), nullptr) << cut;
            EXPECT_EQ(capture.texts(), std::vector<std::string>{"ZipUtils: Decompress data fail, err:-5\n"}) << cut;
        }
    }
}

TEST(ZipUtils, CorruptStreamGivesNothingAndTheDataError)
{
    Bytes packed = gzipBytes(textBytes(4000));
    // Without the first gzip signature byte the data has neither a gzip nor a valid zlib header,
    // which zlib reports as a data error, logged with its own text.
    packed[0] = 0x42;
    ax::test::LogCapture capture;
    EXPECT_TRUE(ZipUtils::inflateMemoryWithHint(packed.data(), int64_t(packed.size()), 0).isNull());
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"ZipUtils: Incorrect zlib compressed data!\n"});
}

TEST(ZipUtils, OutputBeyondTheLimitFailsAndUpToItSucceeds)
{
    const Bytes plain(100000, 'a');
    const Bytes packed = gzipBytes(plain);
    // The limit is inclusive: 100000 bytes pass with a limit of 100000 and fail with 99999.
    EXPECT_EQ(ZipUtils::inflateMemoryWithHint(packed.data(), int64_t(packed.size()), 0, 100000).getSize(), 100000);
    ax::test::LogCapture capture;
    EXPECT_TRUE(ZipUtils::inflateMemoryWithHint(packed.data(), int64_t(packed.size()), 0, 99999).isNull());
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"ZipUtils: Inflated data exceeds the limit of 99999 bytes!\n"});
}

TEST(ZipUtils, InflateMemoryHandsOutTheBlockOrFreesItWithoutAnOutPointer)
{
    const Bytes plain = textBytes(3000);
    const Bytes packed = zlibBytes(plain);
    uint8_t* block = nullptr;
    ASSERT_EQ(ZipUtils::inflateMemory(packed.data(), int64_t(packed.size()), &block), 3000);
    EXPECT_EQ(Bytes(block, block + 3000), plain);
    // The caller owns the block and releases it with free(), so it has to come from the malloc
    // family.
    std::free(block);
    EXPECT_EQ(ZipUtils::inflateMemory(packed.data(), int64_t(packed.size()), nullptr), 3000);

    ax::test::LogCapture capture;
    // Any non-null value serves here; the null check afterwards then shows that the failing call
    // overwrote the pointer.
    block = reinterpret_cast<uint8_t*>(&block);
    EXPECT_EQ(ZipUtils::inflateMemory(packed.data(), int64_t(packed.size()) - 3, &block), 0);
    EXPECT_EQ(block, nullptr);
}

// The result is the full length when the output fits and capacity + 1 when it does not. Capacity
// 100 gives 101, and capacity 49999 gives 50000, the same number as a complete result, so callers
// must compare the result with the capacity they passed.
TEST(ZipUtils, InflateIntoStopsOneBytePastTheCapacity)
{
    const Bytes plain = textBytes(50000);
    const Bytes packed = gzipBytes(plain);
    struct Case {
        int64_t capacity;
        int64_t result;
    };
    for (const Case c : {Case{60000, 50000}, Case{50000, 50000}, Case{49999, 50000}, Case{100, 101}, Case{0, 1}}) {
        // The extra byte behind the capacity is a marker: 0xEE must survive the call.
        Bytes out(size_t(c.capacity) + 1, 0xEE);
        EXPECT_EQ(ZipUtils::inflateMemoryInto(packed.data(), int64_t(packed.size()), out.data(), c.capacity), c.result)
            << c.capacity;
        EXPECT_EQ(out[size_t(c.capacity)], 0xEE) << "wrote past the capacity " << c.capacity;
        const size_t kept = std::min(size_t(c.capacity), plain.size());
        // Even when the output does not fit, the part up to the capacity holds correct data.
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + ptrdiff_t(kept), out.begin())) << c.capacity;
    }
}

TEST(ZipUtils, InflateIntoReportsBrokenStreamsAsFailure)
{
    const Bytes packed = zlibBytes(textBytes(50000));
    Bytes out(60000);
    ax::test::LogCapture capture;
    // A broken stream gives -1, which cannot be mistaken for the capacity + 1 of a full buffer.
    // The second call is refused for its length before any inflating, hence the different warning.
    EXPECT_EQ(ZipUtils::inflateMemoryInto(packed.data(), int64_t(packed.size()) - 1, out.data(), 60000), -1);
    EXPECT_EQ(ZipUtils::inflateMemoryInto(packed.data(), 5, out.data(), 60000), -1);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"ZipUtils: Decompress data fail, err:-5\n",
                                                        "ZipUtils: Invalid gz compress data!\n"}));
}

TEST(ZipUtils, SignatureTestsCheckLengthAndMagic)
{
    struct Case {
        std::string bytes;
        bool ccz;
        bool gzip;
    };
    const std::vector<Case> cases = {
        {"CCZ!" + std::string(12, '\0'), true, false},
        {"CCZp" + std::string(12, '\0'), true, false},
        {"CCZ!" + std::string(11, '\0'), false, false},
        {"CCZx" + std::string(12, '\0'), false, false},
        {"\x1f\x8b", false, true},
        {"\x1f", false, false},
        {"\x1f\x8c", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(ZipUtils::isCCZBuffer(bytes, int64_t(c.bytes.size())), c.ccz) << c.bytes;
        EXPECT_EQ(ZipUtils::isGZipBuffer(bytes, int64_t(c.bytes.size())), c.gzip) << c.bytes;
    }
}

namespace {

// The defaults describe a plain, valid container, so a test names just the fields it changes.
// Designated initializers must follow the order of declaration here.
struct CCZHeader {
    const char* signature = "CCZ!";
    uint16_t compressionType = 0;
    uint16_t version = 2;
    uint32_t unpackedLength = 0;
};

// Writes the lowest bytes of value, highest first: 2 in two bytes becomes 00 02.
void putBigEndian(Bytes& out, uint32_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// Lays out the header as signature at 0, compression type at 4, version at 6, a fixed word at 8
// and the unpacked length at 12, with the stream from 16 on. Scrambling starts at offset 12, so it
// covers the length but not the fields before it.
Bytes cczBytes(const CCZHeader& header, const Bytes& stream)
{
    Bytes out(header.signature, header.signature + 4);
    putBigEndian(out, header.compressionType, 2);
    putBigEndian(out, header.version, 2);
    putBigEndian(out, 0xDEADBEEF, 4);
    putBigEndian(out, header.unpackedLength, 4);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// Overwrites any unpackedLength given in the header with the real size. Tests that need a wrong
// length call cczBytes() directly.
Bytes cczOf(const Bytes& plain, CCZHeader header = {})
{
    header.unpackedLength = uint32_t(plain.size());
    return cczBytes(header, zlibBytes(plain));
}

// protect() and the calls to setCCZKey() have to use the same words, or the containers would not
// unscramble.
constexpr std::array<uint32_t, 4> kKey = {0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321};

// Reference keystream: the XXTEA encoder as published by Wheeler and Needham, over 1024 zero words.
std::vector<uint32_t> referenceKeystream()
{
    std::vector<uint32_t> v(1024, 0);
    const uint32_t n = 1024;
    // For 1024 words q is 6 + 52 / 1024, that is six rounds. z carries the word written last, and
    // starts as the final word because the block is treated as a ring.
    uint32_t z = v[n - 1], y, sum = 0, e, p, q = 6 + 52 / n;
    while (q-- > 0) {
        sum += 0x9e3779b9;
        e = sum >> 2 & 3;
        for (p = 0; p < n; p++) {
            y = v[(p + 1) % n];
            const uint32_t mx = ((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (kKey[(p & 3) ^ e] ^ z));
            z = v[p] += mx;
        }
    }
    return v;
}

// XORs the words after the first 12 bytes with the keystream, so a second call would restore them.
// Words 0 to 512 are touched one by one, then one in 64: 576, 640 and so on. The keystream
// advances per touched word, not per position, so word 576 takes entry 513. One to three bytes at
// the end that fill no word stay as they are.
void protect(Bytes& ccz)
{
    static const std::vector<uint32_t> keystream = referenceKeystream();
    const size_t words = (ccz.size() - 12) / 4;
    size_t next = 0;
    for (size_t i = 0; i < words; i = i < 512 ? i + 1 : i + 64) {
        uint32_t word;
        // memcpy avoids reading a uint32_t through a byte pointer, which could break alignment and
        // aliasing rules.
        std::memcpy(&word, &ccz[12 + i * 4], 4);
        word ^= keystream[next];
        next = (next + 1) % 1024;
        std::memcpy(&ccz[12 + i * 4], &word, 4);
    }
}

Bytes protectedCczOf(const Bytes& plain)
{
    Bytes ccz = cczOf(plain, {.signature = "CCZp", .version = 0});
    protect(ccz);
    return ccz;
}

Bytes firstBytes(Bytes bytes, size_t count)
{
    bytes.resize(count);
    return bytes;
}

// Takes the container by mutable reference because unpacking a protected one changes it in place.
// Returns the length or -1, and checks on each call that the block is null exactly when the call
// failed. Freeing a null block does nothing.
int unpack(Bytes& ccz, Bytes* plain = nullptr)
{
    uint8_t* block = nullptr;
    const int length = ZipUtils::inflateCCZBuffer(ccz.data(), int64_t(ccz.size()), &block);
    if (plain && block)
        plain->assign(block, block + length);
    EXPECT_EQ(block == nullptr, length == -1);
    std::free(block);
    return length;
}

}

// The key is process-wide and nothing clears it, so this runs in a fresh process whatever ran before.
TEST(ZipUtilsCCZDeathTest, ProtectedBufferWithoutAKeyIsRefused)
{
    // In this style the child starts the test program anew instead of forking the current process,
    // so it does not inherit a key set by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 if the container was refused with exactly this
    // one warning, otherwise 1.
    EXPECT_EXIT(
        {
            Bytes ccz = protectedCczOf(textBytes(100));
            ax::test::LogCapture capture;
            const bool refused = unpack(ccz) == -1 &&
                capture.texts() == std::vector<std::string>{"CCZ: No key set for protected data\n"};
            std::_Exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ZipUtilsCCZ, PlainContainerUnpacksToTheDeclaredLength)
{
    const Bytes plain = textBytes(10000);
    for (uint16_t version : {0, 1, 2}) {
        Bytes ccz = cczOf(plain, {.version = version});
        Bytes unpacked;
        EXPECT_EQ(unpack(ccz, &unpacked), 10000) << version;
        EXPECT_EQ(unpacked, plain) << version;
    }
}

TEST(ZipUtilsCCZ, BadHeadersAndStreamsAreRefusedWithTheirWarning)
{
    const Bytes plain = textBytes(1000);
    const Bytes stream = zlibBytes(plain);
    struct Case {
        const char* name;
        Bytes ccz;
        const char* line;
    };
    // The declared length must match exactly, so 1001 and 999 both fail for a stream of 1000
    // bytes. The protected rows are not scrambled; they fail on type and version, which lie in
    // front of the scrambled part.
    const std::vector<Case> cases = {
        {"plain version 3", cczOf(plain, {.version = 3}), "Unsupported CCZ header format\n"},
        {"protected version 1", cczOf(plain, {.signature = "CCZp", .version = 1}), "Unsupported CCZ header format\n"},
        {"compression type 1", cczOf(plain, {.compressionType = 1}), "CCZ Unsupported compression method\n"},
        {"protected compression type 2", cczOf(plain, {.signature = "CCZp", .compressionType = 2, .version = 0}),
         "CCZ Unsupported compression method\n"},
        {"other signature", cczOf(plain, {.signature = "CCZ?"}), "Invalid CCZ file\n"},
        {"15 bytes", firstBytes(cczOf(plain), 15), "Invalid CCZ file\n"},
        {"length 0", cczBytes({.unpackedLength = 0}, stream), "CCZ: Failed to allocate memory for texture\n"},
        {"length beyond the bound", cczBytes({.unpackedLength = 0xFFFFFFFF}, stream),
         "CCZ: Unpacked length 4294967295 exceeds the limit\n"},
        {"declared longer", cczBytes({.unpackedLength = 1001}, stream), "CCZ: Failed to uncompress data\n"},
        {"declared shorter", cczBytes({.unpackedLength = 999}, stream), "CCZ: Failed to uncompress data\n"},
        {"stream cut short", firstBytes(cczOf(plain), cczOf(plain).size() - 10), "CCZ: Failed to uncompress data\n"},
        {"no stream", cczBytes({.unpackedLength = 1000}, {}), "CCZ: Failed to uncompress data\n"},
    };
    // Copied because the table is const, while unpack() needs a container it may change.
    for (auto c : cases) {
        ax::test::LogCapture capture;
        EXPECT_EQ(unpack(c.ccz), -1) << c.name;
        EXPECT_EQ(capture.texts(), std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(ZipUtilsCCZ, ProtectedContainerUnpacksAndIsLeftUnscrambledInPlace)
{
    ZipUtils::setCCZKey(kKey);
    // Noise keeps the stream long enough to reach the sparsely protected words past 512.
    for (const Bytes& plain : {textBytes(5000), noiseBytes(40000)}) {
        const Bytes clear = cczOf(plain, {.signature = "CCZp", .version = 0});
        Bytes ccz = protectedCczOf(plain);
        // Makes sure that scrambling changed something; otherwise the comparison with clear at the
        // end would prove nothing.
        ASSERT_NE(ccz, clear);
        Bytes unpacked;
        EXPECT_EQ(unpack(ccz, &unpacked), int(plain.size()));
        EXPECT_EQ(unpacked, plain);
        // The buffer is left unscrambled but keeps its CCZp signature, so unpacking it again would
        // scramble it before reading. A protected buffer is good for one unpack.
        EXPECT_EQ(ccz, clear);
    }
}

TEST(ZipUtilsCCZ, ProtectedContainerOf18BytesUnscramblesOneWordOnly)
{
    ZipUtils::setCCZKey(kKey);
    // (18 - 12) / 4 is one word, the length field at offset 12. The two stream bytes do not fill a
    // word and stay clear, as the check on byte 16 confirms.
    Bytes clear = cczBytes({.signature = "CCZp", .version = 0, .unpackedLength = 1}, {0xAB, 0xCD});
    Bytes ccz = clear;
    protect(ccz);
    EXPECT_EQ(ccz[16], 0xAB);
    ax::test::LogCapture capture;
    EXPECT_EQ(unpack(ccz), -1);
    // The two bytes are no valid stream, so unpacking fails, yet the length word has already been
    // unscrambled by then.
    EXPECT_EQ(ccz, clear);
}

TEST(ZipUtilsCCZ, ProtectedContainersUnpackOnSeveralThreadsAtOnce)
{
    // The key is shared by the threads, so it is set before they start. Otherwise each thread
    // works on its own container and writes its own slot in lengths, and neither vector is resized
    // while they run.
    ZipUtils::setCCZKey(kKey);
    const Bytes plain = textBytes(20000);
    std::vector<Bytes> containers(4, protectedCczOf(plain));
    std::vector<int> lengths(containers.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < containers.size(); ++i)
        threads.emplace_back([&, i] { lengths[i] = unpack(containers[i]); });
    for (auto& thread : threads)
        thread.join();
    for (int length : lengths)
        EXPECT_EQ(length, 20000);
}
