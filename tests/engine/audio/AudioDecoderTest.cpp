/*
 * Checks that the decoder manager picks a decoder from the file's extension and contents, and that
 * the decoders return the right samples. The compressed inputs are made once per suite from
 * generated tones, in a directory that the tests share. Decoded samples are compared with what SoX
 * makes of the same file, exactly or nearly so for Vorbis and after alignment for MP3. Seeking is
 * checked against the decoder's own continuous output.
 */
#include "audio/AudioDecoder.h"
#include "audio/AudioDecoderManager.h"
#include "audio/AudioDecoderMp3.h"
#include "audio/AudioDecoderVorbis.h"
#include "audio/AudioDecoderWav.h"

#include "support/AudioFixtures.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using ax::AudioDecoder;
using ax::AudioDecoderManager;
using ax::test::TempDirectory;
using ax::test::Tone;

namespace {

// Decoders come from the manager and must go back to it, so the smart pointer calls
// destroyDecoder() instead of delete. A unique_ptr does not call its deleter for null, so a failed
// creation needs no special case.
struct DecoderDeleter {
    void operator()(AudioDecoder* decoder) const { AudioDecoderManager::destroyDecoder(decoder); }
};
using DecoderPtr = std::unique_ptr<AudioDecoder, DecoderDeleter>;

// Returns null both when no decoder is created and when the file cannot be opened. In the second
// case the smart pointer destroys the decoder on the way out.
DecoderPtr openDecoder(const std::string& path)
{
    DecoderPtr decoder(AudioDecoderManager::createDecoder(path));
    if (!decoder || !decoder->open(path))
        return nullptr;
    return decoder;
}

// Reads blocks of up to 4096 frames until a read returns 0. A frame holds one sample per channel,
// so frame counts are multiplied by the channel count. The decoder must produce 16-bit samples, as
// the buffer is read as int16_t.
std::vector<int16_t> decodeAll(AudioDecoder& decoder)
{
    std::vector<int16_t> samples;
    std::vector<int16_t> buffer(4096 * decoder.getChannelCount());
    while (const uint32_t frames = decoder.read(4096, reinterpret_cast<char*>(buffer.data())))
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + frames * decoder.getChannelCount());
    return samples;
}

// The lag of b against a (b[i + lag] ~ a[i]) within the window, and how well they match there (1 = equal).
std::pair<int, double> bestAlignment(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int window, uint32_t channels)
{
    std::pair<int, double> best{0, -1.0};
    // Leaving out two windows keeps both indices in range: i starts at window, so i + lag is at
    // least 0, and the largest i + lag stays a window short of the shorter input's end.
    const int frames = int(std::min(a.size(), b.size()) / channels) - 2 * window;
    for (int lag = -window; lag <= window; ++lag) {
        double dot = 0, normA = 0, normB = 0;
        // Only the first channel of every third frame is compared, which saves work over the many
        // lags tried.
        for (int i = window; i < frames; i += 3) {
            const double x = a[size_t(i) * channels];
            const double y = b[size_t(i + lag) * channels];
            dot += x * y;
            normA += x * x;
            normB += y * y;
        }
        // This is the normalised correlation: dividing by both norms cancels a constant difference
        // in volume. The small term avoids dividing by zero when a signal is silent.
        const double match = dot / std::sqrt(normA * normB + 1e-9);
        if (match > best.second)
            best = {lag, match};
    }
    return best;
}

// Encoding is slow compared with the tests, so the files are made once and the directory is a
// static pointer. Tests that add files to it use names of their own.
class CompressedFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDirectory();
        for (uint32_t channels : {1u, 2u}) {
            const std::string base = channels == 1 ? "mono" : "stereo";
            // Two seconds at 44100 Hz make 88200 frames, the length the decoder tests expect.
            const std::string wav = ax::test::makeToneWav(*dir, base + ".wav", Tone{44100, channels, 2.0, 440.0});
            ax::test::encodeOgg(*dir, wav, base + ".ogg");
            ax::test::encodeMp3(*dir, wav, base + ".mp3");
        }
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static TempDirectory* dir;
};

TempDirectory* CompressedFiles::dir = nullptr;

TEST_F(CompressedFiles, ExtensionChoosesTheDecoderWithoutRegardToCase)
{
    dir->writeFile("upper.OGG", ax::test::readWholeFile(*dir / "mono.ogg"));
    dir->writeFile("upper.Mp3", ax::test::readWholeFile(*dir / "mono.mp3"));
    struct Case {
        std::string path;
        const char* kind;
    };
    const Case cases[] = {
        {*dir / "upper.OGG", "vorbis"}, {*dir / "upper.Mp3", "mp3"}, {*dir / "mono.wav", "wav"},
        {*dir / "mono.flac", nullptr},  {"a.b", nullptr},            {*dir / "missing.ogg", nullptr},
    };
    for (const Case& c : cases) {
        DecoderPtr decoder(AudioDecoderManager::createDecoder(c.path));
        // A dynamic_cast of a null pointer gives null, so a missing decoder ends up as a null
        // kind. EXPECT_STREQ treats two null pointers as equal, which covers the cases where no
        // decoder is expected.
        const char* kind = dynamic_cast<ax::AudioDecoderVorbis*>(decoder.get()) ? "vorbis"
                           : dynamic_cast<ax::AudioDecoderMp3*>(decoder.get()) ? "mp3"
                           : dynamic_cast<ax::AudioDecoderWav*>(decoder.get()) ? "wav"
                                                                                : nullptr;
        EXPECT_STREQ(kind, c.kind) << c.path;
    }
}

TEST_F(CompressedFiles, OggHoldingAnotherCodecIsRefusedWithTheCodecMessage)
{
    std::string opus = ax::test::readWholeFile(*dir / "mono.ogg");
    // An Ogg page header is 27 bytes plus its segment table, here one byte, so the first packet
    // starts at byte 28. Overwriting its first 8 bytes replaces the Vorbis identification with
    // that of Opus.
    opus.replace(28, 8, "OpusHead");
    dir->writeFile("opus.ogg", opus);
    // The marker ends at byte 28 + 8 = 36, so 35 bytes cut off its last letter. Such a file is
    // refused without the codec message, because the codec cannot be told.
    dir->writeFile("short.ogg", opus.substr(0, 35));
    ax::test::LogCapture log;
    EXPECT_EQ(AudioDecoderManager::createDecoder(*dir / "short.ogg"), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(AudioDecoderManager::createDecoder(*dir / "opus.ogg"), nullptr);
    EXPECT_TRUE(log.contains("Fail create decoder due to codec error in file: "));
}

TEST_F(CompressedFiles, VorbisDecodesWhatSoxDecodesAndSeeksToTheFrame)
{
    for (const char* name : {"mono.ogg", "stereo.ogg"}) {
        const std::string path = *dir / name;
        DecoderPtr decoder = openDecoder(path);
        ASSERT_TRUE(decoder) << name;
        const std::vector<int16_t> expected = ax::test::decodeWithSox(path);
        const uint32_t channels = decoder->getChannelCount();
        EXPECT_EQ(channels, std::string(name) == "mono.ogg" ? 1u : 2u);
        EXPECT_EQ(decoder->getSampleRate(), 44100u);
        EXPECT_EQ(decoder->getSourceFormat(), AudioDecoder::SIGNED_16);
        EXPECT_EQ(decoder->getTotalFrames(), 88200u) << name;
        const std::vector<int16_t> samples = decodeAll(*decoder);
        ASSERT_EQ(samples.size(), expected.size()) << name;
        int worst = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            worst = std::max(worst, std::abs(samples[i] - expected[i]));
        // One step of difference is allowed, since two decoders may round the same value
        // differently when converting to 16 bits.
        EXPECT_LE(worst, 1) << name;

        // Decoding from the target must give exactly the samples that continuous decoding gave
        // there. The offset is multiplied by the channel count because the samples are
        // interleaved.
        const uint32_t target = 30001;
        ASSERT_TRUE(decoder->seek(target)) << name;
        std::vector<int16_t> part(500 * channels);
        ASSERT_EQ(decoder->readFixedFrames(500, reinterpret_cast<char*>(part.data())), 500u);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), samples.begin() + target * channels)) << name;
    }
}

TEST_F(CompressedFiles, Mp3MatchesSoxWithinTheEncoderPaddingAndSeeksToTheFrame)
{
    for (const char* name : {"mono.mp3", "stereo.mp3"}) {
        const std::string path = *dir / name;
        DecoderPtr decoder = openDecoder(path);
        ASSERT_TRUE(decoder) << name;
        const std::vector<int16_t> expected = ax::test::decodeWithSox(path);
        const uint32_t channels = decoder->getChannelCount();
        EXPECT_EQ(channels, std::string(name) == "mono.mp3" ? 1u : 2u);
        EXPECT_EQ(decoder->getSampleRate(), 44100u);
        const std::vector<int16_t> samples = decodeAll(*decoder);
        EXPECT_EQ(samples.size(), size_t(decoder->getTotalFrames()) * channels) << name;
        // An MP3 frame is 1152 samples; the encoder adds its delay and up to a frame of padding.
        const long soxFrames = long(expected.size() / channels);
        // SoX may keep the encoder's delay and padding that this decoder leaves out, so the
        // lengths may differ by up to 2 * 1152 + 529 = 2833 frames. The check below holds the
        // decoder to within one MP3 frame of the true length.
        EXPECT_LE(std::labs(long(decoder->getTotalFrames()) - soxFrames), 2 * 1152 + 529) << name;
        EXPECT_LE(std::labs(long(decoder->getTotalFrames()) - 88200), 1152) << name;
        // The two outputs can start at different points, so they are matched over lags of up to
        // 2400 frames either way before being compared.
        const auto [lag, match] = bestAlignment(samples, expected, 2400, channels);
        EXPECT_GT(match, 0.99) << name << " lag " << lag;

        // After a seek the decoder primes itself with earlier frames, which may round the first samples
        // differently; the position must still be the exact frame.
        const uint32_t target = 40000;
        ASSERT_TRUE(decoder->seek(target)) << name;
        std::vector<int16_t> part(700 * channels);
        ASSERT_EQ(decoder->readFixedFrames(700, reinterpret_cast<char*>(part.data())), 700u);
        const std::vector<int16_t> continuous(samples.begin() + target * channels, samples.begin() + (target + 700) * channels);
        int worst = 0;
        for (size_t i = 0; i < part.size(); ++i)
            worst = std::max(worst, std::abs(part[i] - continuous[i]));
        EXPECT_LE(worst, 64) << name;
    }
}

TEST_F(CompressedFiles, OpenFailuresAreReported)
{
    // MPEG audio frames begin with a 0xFF byte, which never occurs here, so the file can be read
    // but holds no frame to decode.
    dir->writeFile("noise.mp3", std::string(3000, '\x5a'));
    ax::test::LogCapture log;
    ax::AudioDecoderMp3 mp3;
    EXPECT_FALSE(mp3.open(*dir / "missing.mp3"));
    EXPECT_TRUE(log.contains("Trouble with minimp3(1): "));
    // The same decoder object is used again after a failed open, and it must still report itself
    // as closed after the second failure.
    EXPECT_FALSE(mp3.open(*dir / "noise.mp3"));
    EXPECT_FALSE(mp3.isOpened());
    ax::AudioDecoderVorbis vorbis;
    EXPECT_FALSE(vorbis.open(*dir / "missing.ogg"));
    EXPECT_TRUE(log.contains("Trouble with ogg(1): "));
}

TEST_F(CompressedFiles, ReadFixedFramesZeroFillsPastTheEnd)
{
    DecoderPtr decoder = openDecoder(*dir / "stereo.wav");
    ASSERT_TRUE(decoder);
    const uint32_t total = decoder->getTotalFrames();
    ASSERT_TRUE(decoder->seek(total - 1000));
    // The buffer asks for more than the 1000 frames left and is filled with a nonzero byte, so the
    // last 1205 frames are zero only if the decoder writes them.
    std::vector<char> buffer(decoder->framesToBytes(2205), '\x7f');
    EXPECT_EQ(decoder->readFixedFrames(2205, buffer.data()), 1000u);
    const size_t filled = decoder->framesToBytes(1000);
    EXPECT_TRUE(std::any_of(buffer.begin(), buffer.begin() + filled, [](char b) { return b != 0; }));
    EXPECT_TRUE(std::all_of(buffer.begin() + filled, buffer.end(), [](char b) { return b == 0; }));
    // At the end of the file the result is 0, as it counts decoded frames and not the zeros added
    // to fill the buffer.
    EXPECT_EQ(decoder->readFixedFrames(10, buffer.data()), 0u);
}

}
