#include "audio/AudioEngine.h"

#include "support/ChildProcess.h"
#include "support/TempDirectory.h"

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

using ax::AudioEngine;
using ax::test::Capture;
using ax::test::TempDirectory;

namespace {

// The wave writer is chosen when OpenAL first loads its configuration, so each capture is made by a
// copy of this executable started with the variable set; it plays, closes the device and exits.
constexpr const char* kCaptureVariable = "KELVOR_AUDIO_CAPTURE_DIR";
constexpr uint32_t kOutputRate = 48000;

const char* captureFolder()
{
    return std::getenv(kCaptureVariable);
}

// Plays the sound in a process of its own and returns what OpenAL wrote.
Capture captureOf(const TempDirectory& dir)
{
    const std::string config = dir / "alsoft.conf";
    std::ofstream(config) << "[general]\nfrequency = " << kOutputRate
                          << "\nchannels = stereo\nsample-type = float32\nstereo-encoding = panpot\nhrtf = false\n"
                             "output-limiter = false\ndither = false\n[wave]\nfile = "
                          << (dir / "capture.wav") << "\n";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    EXPECT_EQ(ax::test::runChildProcess(ax::test::currentExecutable(), {filter}, dir.path(),
                                        {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", config}, {kCaptureVariable, dir.path()}}),
              0);
    return ax::test::readCapture(dir / "capture.wav");
}

// Frame index of the first and last sample louder than the threshold on the left channel.
std::pair<size_t, size_t> soundingRange(const Capture& capture, float threshold = 0.01f)
{
    const size_t frames = capture.samples.size() / capture.channels;
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (std::fabs(capture.samples[i * capture.channels]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {first, last};
}

double frequencyOver(const Capture& capture, size_t startFrame, size_t frames, double low, double high)
{
    return ax::test::dominantFrequency(capture.samples.data() + startFrame * capture.channels, frames, capture.channels,
                                       capture.rate, low, high);
}

void playToEnd(const std::string& path)
{
    const int id = AudioEngine::play2d(path);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(ax::test::runFramesUntil([&] { return AudioEngine::getInfo(id) == nullptr; }));
    ax::test::runFramesFor(std::chrono::milliseconds(100));
    AudioEngine::end();
}

TEST(AudioCapture, AnOggToneOf440HzIsHeardAt440Hz)
{
    if (const char* folder = captureFolder()) {
        playToEnd(std::string(folder) + "tone.ogg");
        return;
    }
    TempDirectory dir;
    const std::string wav = ax::test::makeToneWav(dir, "tone.wav", {44100, 1, 1.0, 440.0});
    ASSERT_FALSE(ax::test::encodeOgg(dir, wav, "tone.ogg").empty());
    const Capture capture = captureOf(dir);
    ASSERT_EQ(capture.rate, kOutputRate);
    const auto [first, last] = soundingRange(capture);
    ASSERT_GT(last, first + kOutputRate * 8 / 10);
    EXPECT_NEAR(frequencyOver(capture, first + 1000, kOutputRate * 3 / 4, 100.0, 2000.0), 440.0, 2.0);
}

// 2.9 s of float stereo is more than 1 MiB, so it streams; after 3.4 s it has looped and still plays.
TEST(AudioCapture, ALoopingStreamedTrackKeepsPlayingPastItsEnd)
{
    if (const char* folder = captureFolder()) {
        const int id = AudioEngine::play2d(std::string(folder) + "loop.wav", true);
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
        ax::test::runFramesFor(std::chrono::milliseconds(3400));
        ASSERT_NE(AudioEngine::getInfo(id), nullptr);
        EXPECT_EQ(AudioEngine::getInfo(id)->state, AudioEngine::AudioInfo::State::PLAYING);
        AudioEngine::end();
        return;
    }
    TempDirectory dir;
    ax::test::writeWav(dir / "loop.wav", kOutputRate, 2, 3, 32, ax::test::floatSamples(ax::test::sine(kOutputRate, 2, 2.9, 440.0)));
    const Capture capture = captureOf(dir);
    const auto [first, last] = soundingRange(capture);
    ASSERT_LT(first, last);
    const size_t windowStart = first + kOutputRate * 3;
    ASSERT_GT(last, windowStart + kOutputRate / 4);
    EXPECT_NEAR(frequencyOver(capture, windowStart, kOutputRate / 4, 100.0, 2000.0), 440.0, 2.0);
    double energy = 0;
    for (size_t i = windowStart; i < windowStart + kOutputRate / 4; ++i)
        energy += capture.samples[i * capture.channels] * capture.samples[i * capture.channels];
    EXPECT_GT(std::sqrt(energy / (kOutputRate / 4)), 0.1);
}

// The last 0.15 s of a streamed track is 880 Hz; it is still queued when the decoder reaches the end.
TEST(AudioCapture, ANonLoopingStreamPlaysItsTail)
{
    if (const char* folder = captureFolder()) {
        playToEnd(std::string(folder) + "tail.wav");
        return;
    }
    TempDirectory dir;
    std::vector<float> samples = ax::test::sine(kOutputRate, 2, 2.8, 440.0);
    const std::vector<float> tail = ax::test::sine(kOutputRate, 2, 0.15, 880.0);
    samples.insert(samples.end(), tail.begin(), tail.end());
    ax::test::writeWav(dir / "tail.wav", kOutputRate, 2, 3, 32, ax::test::floatSamples(samples));
    const Capture capture = captureOf(dir);
    const auto [first, last] = soundingRange(capture);
    ASSERT_GT(last, first + kOutputRate * 2);
    const size_t window = kOutputRate / 10;
    EXPECT_NEAR(frequencyOver(capture, last - window, window, 100.0, 2000.0), 880.0, 12.0);
    EXPECT_NEAR(double(last - first) / kOutputRate, 2.95, 0.05);
}

// A sawtooth rises by one step per frame, so a frame skipped or repeated where streaming takes over
// from the three cached chunks shows as a step of another size.
TEST(AudioCapture, StreamingResumesAtTheExactFrame)
{
    if (const char* folder = captureFolder()) {
        const int id = AudioEngine::play2d(std::string(folder) + "ramp.wav");
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
        ax::test::runFramesFor(std::chrono::milliseconds(500));
        AudioEngine::end();
        return;
    }
    TempDirectory dir;
    constexpr size_t kPeriod = 1000;
    std::vector<float> ramp(size_t(kOutputRate * 5.5));
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.05f + 0.5f * float(i % kPeriod) / kPeriod;
    ax::test::writeWav(dir / "ramp.wav", kOutputRate, 1, 3, 32, ax::test::floatSamples(ramp));
    const Capture capture = captureOf(dir);
    const auto [first, last] = soundingRange(capture, 0.001f);
    ASSERT_GT(last, first + 12000);
    const auto sampleAt = [&](size_t frame) { return capture.samples[frame * capture.channels]; };
    // Past the start's gain ramp the step is constant; the cached chunks end 7,200 frames in.
    const size_t from = first + 2000;
    const float step = sampleAt(from + 1) - sampleAt(from);
    ASSERT_GT(step, 0.0f);
    size_t odd = 0;
    for (size_t i = from; i < first + 12000; ++i) {
        const float difference = sampleAt(i + 1) - sampleAt(i);
        const bool wrapped = difference < -100 * step;
        if (!wrapped && std::fabs(difference - step) > step * 0.25f)
            ++odd;
    }
    EXPECT_EQ(odd, 0u);
}

}
