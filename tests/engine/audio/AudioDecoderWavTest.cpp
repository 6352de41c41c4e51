/*
 * Builds small RIFF WAVE files byte by byte, opens them with AudioDecoderWav and compares the
 * layout, frame counts and bytes it reports with values worked out by hand. The append helpers
 * nest: fields go into a format body, bodies into chunks and chunks into a file, which the fixture
 * writes to its temporary directory so that its path can go to open(). Other tests damage such
 * files, at chosen places or at random. The last two take files encoded by sox and use sox's own
 * reading of them as the reference.
 */
#include "audio/AudioDecoderWav.h"

#include "platform/FileStream.h"
#include "support/AudioFixtures.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using ax::AudioDecoder;
using ax::AudioDecoderWav;
using ax::test::TempDirectory;

namespace {

// Writes the low byte first, as RIFF wants it, whatever the byte order of the host. Bits above the
// sixteenth are dropped.
void appendU16(std::string& out, uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

// The low half goes first, so 0x12345678 comes out as 78 56 34 12.
void appendU32(std::string& out, uint32_t value)
{
    appendU16(out, value & 0xFFFF);
    appendU16(out, value >> 16);
}

// Exactly four characters of the id are copied, hence the trailing space in "fmt ". The size field
// counts the body alone: "abc" is stored with size 3 but takes four bytes with its pad byte.
void appendChunk(std::string& out, const char* id, const std::string& body, bool pad = true)
{
    out.append(id, 4);
    appendU32(out, uint32_t(body.size()));
    out += body;
    if (pad && body.size() % 2)
        out.push_back('\0');
}

// The defaults describe valid 16-bit stereo PCM, so a test can spoil one field and leave the rest
// sound. Cases fill the struct by position, so reordering the members would silently change them.
struct FormatFields {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t blockAlign = 4;
    uint16_t bits = 16;
};

// Gives 16 bytes: 2 + 2 + 4 + 4 + 2 + 2. The byte rate is rate times block align for each tag,
// 44100 * 4 = 176400 by default, even for ADPCM, where one block holds many frames.
std::string formatBody(const FormatFields& f)
{
    std::string body;
    appendU16(body, f.tag);
    appendU16(body, f.channels);
    appendU32(body, f.rate);
    appendU32(body, f.rate * f.blockAlign);
    appendU16(body, f.blockAlign);
    appendU16(body, f.bits);
    return body;
}

// A RIFF WAVE file of the given chunks.
std::string wavFile(const std::string& chunks, const char* form = "WAVE")
{
    // The RIFF size counts what follows it, the four bytes of the form type and the chunks. With
    // no chunks it is 4 and the file is 12 bytes long.
    std::string out = "RIFF";
    appendU32(out, uint32_t(chunks.size() + 4));
    out.append(form, 4);
    return out + chunks;
}

// The bytes run 3, 10, 17 and on, modulo 256. As 7 is odd, 256 neighbouring bytes all differ, so
// data taken from a wrong offset shows unless the error is a multiple of 256.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// Starts at the decoder's current position, so after a seek it returns just the rest. A read may
// give fewer frames than asked, so only the bytes of the frames reported are kept.
std::string readAll(AudioDecoder& decoder)
{
    std::string out;
    // The extra byte keeps the vector from being empty even if framesToBytes gives 0.
    std::vector<char> buffer(decoder.framesToBytes(4096) + 1);
    while (const uint32_t frames = decoder.read(4096, buffer.data()))
        out.append(buffer.data(), decoder.framesToBytes(frames));
    return out;
}

class WavFiles : public testing::Test {
protected:
    // Tests that loop over cases pass the same name each time, so they rely on writeFile replacing
    // the earlier contents.
    std::string write(const std::string& name, const std::string& contents)
    {
        dir.writeFile(name, contents);
        return dir / name;
    }

    TempDirectory dir;
};

TEST_F(WavFiles, HeadersGiveLayoutFramesAndBlockSizes)
{
    struct Case {
        const char* name;
        FormatFields format;
        size_t dataBytes;
        uint16_t sourceFormat;
        // The frames one block decodes to, 1 for uncompressed formats. An MS ADPCM mono block has
        // a 7-byte header carrying two samples, then two samples a byte: (256 - 7) * 2 + 2 = 500.
        // IMA has 4 header bytes and one sample per channel: (256 - 4) * 2 + 1 = 505 for mono,
        // (2048 - 8) * 2 / 2 + 1 = 2041 for stereo.
        uint32_t samplesPerBlock;
        // Whole blocks times samplesPerBlock: 768 / 256 = 3 blocks of 505 make 1515.
        uint32_t totalFrames;
    };
    const Case cases[] = {
        {"stereo 16-bit", {1, 2, 44100, 4, 16}, 40000, AudioDecoder::SIGNED_16, 1, 10000},
        {"mono 8-bit", {1, 1, 8000, 1, 8}, 1001, AudioDecoder::UNSIGNED_8, 1, 1001},
        {"24-bit", {1, 1, 48000, 3, 24}, 300, AudioDecoder::INTEGER_24, 1, 100},
        {"32-bit integer", {1, 1, 48000, 4, 32}, 400, AudioDecoder::INTEGER_32, 1, 100},
        {"32-bit float", {3, 2, 48000, 8, 32}, 800, AudioDecoder::FLOAT_32, 1, 100},
        {"64-bit float", {3, 1, 48000, 8, 64}, 800, AudioDecoder::FLOAT_64, 1, 100},
        {"mu-law", {7, 1, 8000, 1, 8}, 50, AudioDecoder::MULAW, 1, 50},
        {"A-law", {6, 2, 8000, 2, 8}, 50, AudioDecoder::ALAW, 1, 25},
        {"MS ADPCM mono", {2, 1, 22050, 256, 4}, 512, AudioDecoder::MS_ADPCM, 500, 1000},
        {"IMA ADPCM mono", {17, 1, 22050, 256, 4}, 768, AudioDecoder::IMA_ADPCM, 505, 1515},
        {"IMA ADPCM stereo", {17, 2, 22050, 2048, 4}, 2048, AudioDecoder::IMA_ADPCM, 2041, 2041},
        // A partial trailing block is no frame.
        {"MS ADPCM partial block", {2, 1, 22050, 256, 4}, 300, AudioDecoder::MS_ADPCM, 500, 500},
    };
    for (const Case& c : cases) {
        std::string chunks;
        appendChunk(chunks, "fmt ", formatBody(c.format));
        appendChunk(chunks, "data", pattern(c.dataBytes));
        const std::string path = write("a.wav", wavFile(chunks));
        AudioDecoderWav decoder;
        ASSERT_TRUE(decoder.open(path)) << c.name;
        EXPECT_EQ(decoder.getSourceFormat(), c.sourceFormat) << c.name;
        EXPECT_EQ(decoder.getChannelCount(), c.format.channels) << c.name;
        EXPECT_EQ(decoder.getSampleRate(), c.format.rate) << c.name;
        EXPECT_EQ(decoder.getBytesPerBlock(), c.format.blockAlign) << c.name;
        EXPECT_EQ(decoder.getSamplesPerBlock(), c.samplesPerBlock) << c.name;
        EXPECT_EQ(decoder.getTotalFrames(), c.totalFrames) << c.name;
    }
}

TEST_F(WavFiles, ChunksAroundTheDataAreSkippedWithTheirPadByte)
{
    std::string chunks;
    // Three bytes, so a pad byte stands before "fmt ". A reader that moved on by the size alone
    // would look for the next id one byte early.
    appendChunk(chunks, "JUNK", "abc");
    appendChunk(chunks, "fmt ", formatBody({1, 1, 8000, 2, 16}));
    // Odd size: a pad byte follows, which is not part of the next chunk's header.
    appendChunk(chunks, "LIST", "INFOISFT\x05\0\0\0sox!!");
    const std::string samples = pattern(64);
    appendChunk(chunks, "data", samples);
    // Comes after the samples, so a decoder that read to the end of the file instead of the end of
    // the data would return extra bytes below.
    appendChunk(chunks, "LIST", "INFOtrailing chunk, not sound");
    AudioDecoderWav decoder;
    ASSERT_TRUE(decoder.open(write("list.wav", wavFile(chunks))));
    EXPECT_EQ(decoder.getTotalFrames(), 32u);
    EXPECT_EQ(readAll(decoder), samples);
    // Frame 30 starts at byte 60 of 64, which leaves two frames. The decoder has just read to its
    // end, so this also covers seeking back from there.
    ASSERT_TRUE(decoder.seek(30));
    EXPECT_EQ(readAll(decoder), samples.substr(60));
}

TEST_F(WavFiles, DataSizeBeyondTheFileIsCutToWhatTheFileHolds)
{
    std::string chunks;
    appendChunk(chunks, "fmt ", formatBody({1, 1, 8000, 2, 16}));
    // Written by hand because appendChunk would store the true size. The 100 bytes present make 50
    // frames of two bytes.
    chunks += "data";
    appendU32(chunks, 0xFFFFFFFFu);
    chunks += pattern(100);
    AudioDecoderWav decoder;
    ASSERT_TRUE(decoder.open(write("long.wav", wavFile(chunks))));
    EXPECT_EQ(decoder.getTotalFrames(), 50u);
    // The limit for seeking follows the cut count of 50, not the size the header claims.
    EXPECT_FALSE(decoder.seek(51));
}

TEST_F(WavFiles, MalformedHeadersAreRefused)
{
    auto withFormat = [](const FormatFields& format, bool withData = true) {
        std::string chunks;
        appendChunk(chunks, "fmt ", formatBody(format));
        if (withData)
            appendChunk(chunks, "data", pattern(16));
        return wavFile(chunks);
    };
    // Cutting the body to 12 bytes drops the block align and bit fields. The chunk's size field
    // says 12 too, so only the missing fields are wrong.
    std::string shortFormat;
    appendChunk(shortFormat, "fmt ", formatBody({}).substr(0, 12));
    appendChunk(shortFormat, "data", pattern(16));
    struct Case {
        const char* name;
        std::string contents;
        // Text the log must contain; null leaves the log unchecked.
        const char* logged;
    };
    // Both ADPCM cases are one byte short: two channels need 2 * 7 = 14 header bytes for MS and 2
    // * 4 = 8 for IMA. Tag 0x55 appears in the log in decimal, as 85.
    const Case cases[] = {
        {"empty file", "", nullptr},
        {"not WAVE", withFormat({}).replace(8, 4, "AVI "), nullptr},
        {"no data chunk", withFormat({}, false), nullptr},
        {"no format chunk", wavFile(""), nullptr},
        {"format chunk cut short", wavFile(shortFormat), "[AudioDecoderWav]"},
        {"zero channels", withFormat({1, 0, 44100, 4, 16}), "[AudioDecoderWav]"},
        {"zero rate", withFormat({1, 2, 0, 4, 16}), "[AudioDecoderWav]"},
        {"zero block align", withFormat({1, 2, 44100, 0, 16}), "[AudioDecoderWav]"},
        {"MS ADPCM block smaller than its channel headers", withFormat({2, 2, 22050, 13, 4}), "too small"},
        {"IMA ADPCM block smaller than its channel headers", withFormat({17, 2, 22050, 7, 4}), "too small"},
        {"unknown tag", withFormat({0x55, 2, 44100, 4, 16}), "The wav format 85 doesn't supported currently!"},
        {"odd PCM width", withFormat({1, 1, 44100, 2, 12}), "doesn't supported"},
    };
    for (const Case& c : cases) {
        ax::test::LogCapture log;
        AudioDecoderWav decoder;
        EXPECT_FALSE(decoder.open(write("bad.wav", c.contents))) << c.name;
        EXPECT_FALSE(decoder.isOpened()) << c.name;
        // The null buffer means that a refused decoder must return 0 before it touches the
        // destination.
        EXPECT_EQ(decoder.read(10, nullptr), 0u) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        }
    }
}

// Every mutation of a valid header either opens with frames that fit the file or is refused; under
// AddressSanitizer a read past a buffer ends the run.
TEST_F(WavFiles, MutatedHeadersNeverReadOutOfBounds)
{
    std::string chunks;
    appendChunk(chunks, "fmt ", formatBody({17, 2, 22050, 2048, 4}));
    appendChunk(chunks, "LIST", "INFOx");
    appendChunk(chunks, "data", pattern(4096));
    const std::string valid = wavFile(chunks);
    const std::string path = dir / "mutated.wav";
    // The fixed seed gives the same mutations on each run, so a failing round can be repeated.
    std::mt19937 random(27);
    ax::test::LogCapture quiet;
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = valid;
        const int edits = 1 + int(random() % 4);
        // The RIFF header (12 bytes), format chunk (24), padded LIST chunk (14) and data header
        // (8) end at byte 58, so edits reach all of them and the first 14 sample bytes. They come
        // before the cut below, after which an index under 72 could lie past the end.
        for (int e = 0; e < edits; ++e)
            mutated[random() % 72] = char(random());
        // The new length is always below the old one and may be 0, so cuts can fall inside a
        // header as well as in the samples.
        if (round % 5 == 0)
            mutated.resize(random() % mutated.size());
        dir.writeFile("mutated.wav", mutated);
        AudioDecoderWav decoder;
        if (!decoder.open(path))
            continue;
        ASSERT_LE(uint64_t(decoder.framesToBytes(decoder.getTotalFrames())), mutated.size());
        // The room for two blocks is computed from the header the decoder accepted, mutated or
        // not, so a block size that disagrees with what is really read would overrun it.
        std::vector<char> buffer(decoder.framesToBytes(decoder.getSamplesPerBlock() * 2u) + 16);
        while (decoder.readFixedFrames(decoder.getSamplesPerBlock() * 2u, buffer.data()) != 0) {
        }
    }
}

// sox writes each encoding; the decoder hands on the same samples sox reads from the file.
TEST_F(WavFiles, EachEncodingMatchesWhatSoxReads)
{
    struct Case {
        const char* name;
        std::vector<std::string> soxArguments;
        uint32_t channels;
        uint16_t sourceFormat;
    };
    const Case cases[] = {
        {"unsigned 8-bit", {"-e", "unsigned-integer", "-b", "8"}, 1, AudioDecoder::UNSIGNED_8},
        {"signed 16-bit", {"-e", "signed-integer", "-b", "16"}, 2, AudioDecoder::SIGNED_16},
        {"24-bit", {"-e", "signed-integer", "-b", "24"}, 2, AudioDecoder::INTEGER_24},
        {"32-bit", {"-e", "signed-integer", "-b", "32"}, 1, AudioDecoder::INTEGER_32},
        {"float", {"-e", "floating-point", "-b", "32"}, 2, AudioDecoder::FLOAT_32},
        {"mu-law", {"-e", "mu-law"}, 1, AudioDecoder::MULAW},
        {"A-law", {"-e", "a-law"}, 2, AudioDecoder::ALAW},
    };
    for (const Case& c : cases) {
        // 0.3 seconds at 22050 Hz give the 6615 frames expected below.
        const std::string path = ax::test::makeToneWav(dir, "tone.wav", {22050, c.channels, 0.3, 440.0}, c.soxArguments);
        ASSERT_FALSE(path.empty()) << c.name;
        const std::string expected = ax::test::rawWithSox(path);
        AudioDecoderWav decoder;
        ASSERT_TRUE(decoder.open(path)) << c.name;
        EXPECT_EQ(decoder.getSourceFormat(), c.sourceFormat) << c.name;
        EXPECT_EQ(decoder.getChannelCount(), c.channels) << c.name;
        EXPECT_EQ(decoder.getTotalFrames(), 6615u) << c.name;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both byte strings on a
        // failure.
        EXPECT_TRUE(readAll(decoder) == expected) << c.name;
        const uint32_t middle = 3000;
        ASSERT_TRUE(decoder.seek(middle)) << c.name;
        EXPECT_TRUE(readAll(decoder) == expected.substr(decoder.framesToBytes(middle))) << c.name;
    }
}

// ADPCM stays compressed for OpenAL, so its blocks are checked against sox's decode through the
// samples each block header carries: IMA's first sample, MS ADPCM's first two (stored second, first).
TEST_F(WavFiles, AdpcmBlocksLineUpWithSoxDecode)
{
    struct Case {
        const char* name;
        const char* encoding;
        uint16_t sourceFormat;
    };
    for (const Case& c : {Case{"IMA", "ima-adpcm", AudioDecoder::IMA_ADPCM}, Case{"MS", "ms-adpcm", AudioDecoder::MS_ADPCM}}) {
        const std::string path = ax::test::makeToneWav(dir, "adpcm.wav", {22050, 1, 0.5, 440.0}, {"-e", c.encoding});
        ASSERT_FALSE(path.empty()) << c.name;
        const std::vector<int16_t> decoded = ax::test::decodeWithSox(path);
        AudioDecoderWav decoder;
        ASSERT_TRUE(decoder.open(path)) << c.name;
        ASSERT_EQ(decoder.getSourceFormat(), c.sourceFormat) << c.name;
        const uint32_t perBlock = decoder.getSamplesPerBlock();
        // sox counts the valid samples of the last block; whole blocks cover them.
        EXPECT_GE(decoder.getTotalFrames(), decoded.size()) << c.name;
        // With the bound above, the surplus over sox's count stays under one block: only the last
        // block may be partly filled.
        EXPECT_LT(decoder.getTotalFrames(), decoded.size() + perBlock) << c.name;
        const std::string blocks = readAll(decoder);
        ASSERT_EQ(blocks.size(), decoder.framesToBytes(decoder.getTotalFrames())) << c.name;
        // Copies the bytes because offsets such as start + 3 can be odd, where reading through an
        // int16_t pointer would be misaligned.
        auto sampleAt = [&](size_t offset) {
            int16_t value;
            std::memcpy(&value, blocks.data() + offset, 2);
            return value;
        };
        // The + 1 ensures that both samples compared for MS ADPCM exist in sox's output, so a last
        // block with a single valid sample is left out.
        for (size_t block = 0; block * perBlock + 1 < decoded.size(); ++block) {
            const size_t start = block * decoder.getBytesPerBlock();
            if (c.sourceFormat == AudioDecoder::IMA_ADPCM) {
                ASSERT_EQ(sampleAt(start), decoded[block * perBlock]) << c.name << " block " << block;
            } else {
                // A mono MS ADPCM header is one predictor byte, a two-byte delta, the later sample
                // at offset 3 and the earlier one at offset 5.
                ASSERT_EQ(sampleAt(start + 5), decoded[block * perBlock]) << c.name << " block " << block;
                ASSERT_EQ(sampleAt(start + 3), decoded[block * perBlock + 1]) << c.name << " block " << block;
            }
        }
    }
}

}
