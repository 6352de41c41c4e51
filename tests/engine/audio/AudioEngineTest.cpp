/*
 * Plays generated WAV files through the static AudioEngine and checks the result from two sides:
 * what getInfo() records and what OpenAL holds for the source. Starting a sound is asynchronous,
 * so play2d() hands out an id first and the tests run frames until the state or a callback
 * changes. Refusals are read from the returned id and the captured log. Each test shares the one
 * engine, which the fixture shuts down afterwards, and several tests depend on no other sound
 * playing.
 */
#include "audio/AudioEngine.h"

#include "base/scheduling/JobSystem.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alext.h>

#include <atomic>
#include <limits>
#include <condition_variable>
#include <memory>
#include <mutex>

using ax::AudioEngine;
using ax::AudioProfile;
using ax::test::TempDirectory;

namespace {

// The sources OpenAL is playing now. OpenAL Soft names sources by small numbers, so a scan finds them all.
std::vector<ALuint> playingSources()
{
    // Names are checked with alIsSource first because querying an unknown one would leave an
    // OpenAL error pending, which a later alGetError would then report.
    std::vector<ALuint> playing;
    for (ALuint name = 1; name < 4096; ++name) {
        if (!alIsSource(name))
            continue;
        ALint state = 0;
        alGetSourcei(name, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            playing.push_back(name);
    }
    return playing;
}

// OpenAL leaves the value alone when a query fails, so -1 comes back. That is no valid gain, pitch
// or offset, and the comparisons in the tests fail on it.
float sourceFloat(ALuint source, ALenum parameter)
{
    ALfloat value = -1.0f;
    alGetSourcef(source, parameter, &value);
    return value;
}

// Runs frames until the instance reports PLAYING. An instance that is already gone counts as not
// playing, so a sound short enough to end between two frames could be missed; the callers use
// looping or long sounds.
bool startedPlaying(int id)
{
    return ax::test::runFramesUntil([&] {
        const AudioEngine::AudioInfo* info = AudioEngine::getInfo(id);
        return info && info->state == AudioEngine::AudioInfo::State::PLAYING;
    });
}

// The one source that plays the one instance started.
ALuint soleSourceOf(int id)
{
    // Nothing links an id to its source from outside, so the answer is right only while no other
    // sound plays. A sound that never starts, or any count other than one, gives 0, which is no
    // valid source name.
    if (!startedPlaying(id))
        return 0;
    const std::vector<ALuint> playing = playingSources();
    return playing.size() == 1 ? playing[0] : 0;
}

class AudioEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so nothing is played without
        // the null driver.
        ASSERT_TRUE(ax::test::kNullAudioDriver);
        shortSound = dir / "short.wav";
        ax::test::writeWav(shortSound, 22050, 1, 1, 16, ax::test::pcm16(ax::test::sine(22050, 1, 0.1, 440.0)));
        loopSound = dir / "loop.wav";
        ax::test::writeWav(loopSound, 22050, 1, 1, 16, ax::test::pcm16(ax::test::sine(22050, 1, 0.5, 440.0)));
        // 1.1 MiB of 16-bit stereo: streamed.
        longSound = dir / "long.wav";
        ax::test::writeWav(longSound, 44100, 2, 1, 16, ax::test::pcm16(ax::test::sine(44100, 2, 6.6, 440.0)));
        // The form type is followed by no format or data chunk, so the file exists but cannot be
        // decoded.
        dir.writeFile("broken.wav", "RIFF\x10\0\0\0WAVEjunk");
        brokenSound = dir / "broken.wav";
    }

    // The engine is static and outlives the fixture, so instances left playing by one test would
    // count against the limits of the next.
    void TearDown() override
    {
        AudioEngine::end();
        ax::test::runAudioFrame();
    }

    TempDirectory dir;
    std::string shortSound;
    std::string loopSound;
    std::string longSound;
    std::string brokenSound;
};

TEST_F(AudioEngineTest, AShortSoundStartsPlaysToItsEndAndIsForgotten)
{
    const int id = AudioEngine::play2d(shortSound);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    // The instance is on record as soon as play2d returns, before any frame has run.
    ASSERT_NE(AudioEngine::getInfo(id), nullptr);
    EXPECT_EQ(AudioEngine::getInfo(id)->filePath, shortSound);
    bool sawPlaying = false;
    // PLAYING has to be remembered when it is seen, because the record vanishes at the end of the
    // sound. The pointer is fetched anew each frame for the same reason.
    EXPECT_TRUE(ax::test::runFramesUntil([&] {
        const AudioEngine::AudioInfo* info = AudioEngine::getInfo(id);
        sawPlaying = sawPlaying || (info && info->state == AudioEngine::AudioInfo::State::PLAYING);
        return info == nullptr;
    }));
    EXPECT_TRUE(sawPlaying);
}

// Extensions OpenAL Soft 1.19 lacks are skipped; nothing they could leave pending may fail the first sound.
TEST_F(AudioEngineTest, InitialisationLeavesNoOpenALErrorPending)
{
    ASSERT_TRUE(AudioEngine::lazyInit());
    // OpenAL keeps an error until alGetError reads it, so one left over from start-up would be
    // blamed on the next call that is checked.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioEngineTest, TheHundredAndTwentyNinthInstanceIsRefusedUntilOneStops)
{
    std::vector<int> ids;
    // Looping keeps each instance alive, so all 128 still count when the next one is tried.
    for (int i = 0; i < 128; ++i) {
        ids.push_back(AudioEngine::play2d(loopSound, true));
        ASSERT_NE(ids.back(), AudioEngine::INVALID_AUDIO_ID) << i;
    }
    ax::test::LogCapture log;
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(log.contains("Fail to play " + loopSound + " cause by limited max instance of AudioEngine"));
    ax::test::runFramesFor(std::chrono::milliseconds(100));
    // A stop frees its place at once: the record is gone and a new play succeeds with no frame in
    // between.
    AudioEngine::stop(ids[17]);
    EXPECT_EQ(AudioEngine::getInfo(ids[17]), nullptr);
    EXPECT_NE(AudioEngine::play2d(loopSound, true), AudioEngine::INVALID_AUDIO_ID);
}

TEST_F(AudioEngineTest, ProfilesLimitTheirOwnInstancesAndStartDelay)
{
    // At most two instances and no delay between starts.
    const AudioProfile pair{"pair", 2, 0.0};
    ax::test::LogCapture log;
    EXPECT_NE(AudioEngine::play2d(loopSound, true, 1.0f, &pair), AudioEngine::INVALID_AUDIO_ID);
    const int second = AudioEngine::play2d(loopSound, true, 1.0f, &pair);
    EXPECT_NE(second, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(loopSound, true, 1.0f, &pair), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(log.contains("cause by limited max instance of AudioProfile"));
    // The full profile holds back only plays that name it; the same file without a profile still
    // starts.
    EXPECT_NE(AudioEngine::play2d(loopSound, true), AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::stop(second);
    EXPECT_NE(AudioEngine::play2d(loopSound, true, 1.0f, &pair), AudioEngine::INVALID_AUDIO_ID);

    // An hour apart: however slow the machine, the second play comes within the delay.
    const AudioProfile spaced{"spaced", 0, 3600.0};
    EXPECT_NE(AudioEngine::play2d(shortSound, false, 1.0f, &spaced), AudioEngine::INVALID_AUDIO_ID);
    log.clear();
    EXPECT_EQ(AudioEngine::play2d(shortSound, false, 1.0f, &spaced), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(log.contains("cause by limited minimum delay"));
}

TEST_F(AudioEngineTest, VolumeAndPitchAreClampedAndRecorded)
{
    // At play time the volume is held to 0 to 1, so -0.3 becomes 0 and 1.7 becomes 1. No frame
    // runs in this test, so the values are recorded without waiting for the sounds to start.
    const int quiet = AudioEngine::play2d(loopSound, true, -0.3f);
    const int loud = AudioEngine::play2d(loopSound, true, 1.7f);
    ASSERT_NE(AudioEngine::getInfo(quiet), nullptr);
    ASSERT_NE(AudioEngine::getInfo(loud), nullptr);
    EXPECT_EQ(AudioEngine::getInfo(quiet)->volume, 0.0f);
    EXPECT_EQ(AudioEngine::getInfo(loud)->volume, 1.0f);
    struct Case {
        float pitch;
        float recorded;
    };
    // Pitch is held to 0.5 to 2: a value below, one above and one inside, which passes unchanged.
    for (const Case& c : {Case{0.1f, 0.5f}, Case{3.0f, 2.0f}, Case{1.25f, 1.25f}}) {
        AudioEngine::setPitch(loud, c.pitch);
        EXPECT_EQ(AudioEngine::getInfo(loud)->pitch, c.recorded) << c.pitch;
    }
    // Only the lower bound applies to a later volume.
    AudioEngine::setVolume(loud, 5.0f);
    EXPECT_EQ(AudioEngine::getInfo(loud)->volume, 5.0f);
    AudioEngine::setVolume(loud, -1.0f);
    EXPECT_EQ(AudioEngine::getInfo(loud)->volume, 0.0f);
}

TEST_F(AudioEngineTest, VolumeAndPitchReachOpenALOnceForEachChange)
{
    const int id = AudioEngine::play2d(loopSound, true, 0.8f);
    const ALuint source = soleSourceOf(id);
    ASSERT_NE(source, 0u);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), 0.8f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.0f);
    struct Case {
        float volume;
        float pitch;
        float gain;
        float appliedPitch;
    };
    // Each case changes both values, so each call has something to send. OpenAL is read straight
    // after the setters, with no frame between: on a playing source they take effect at once.
    for (const Case& c : {Case{0.25f, 0.1f, 0.25f, 0.5f}, Case{5.0f, 3.0f, 5.0f, 2.0f}, Case{-1.0f, 1.25f, 0.0f, 1.25f}}) {
        AudioEngine::setVolume(id, c.volume);
        AudioEngine::setPitch(id, c.pitch);
        EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), c.gain) << c.volume;
        EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), c.appliedPitch) << c.pitch;
    }
    // Values moved behind the engine's back show whether a repeated setting made a second call.
    alSourcef(source, AL_GAIN, 0.7f);
    alSourcef(source, AL_PITCH, 1.5f);
    // -3 is clamped to 0, the volume already set, so the comparison must use the clamped value.
    // Comparing the raw -3 with the earlier -1 would send a second call and overwrite the 0.7.
    AudioEngine::setVolume(id, -3.0f);
    AudioEngine::setPitch(id, 1.25f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), 0.7f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.5f);
}

TEST_F(AudioEngineTest, ANewInstanceAtPitchOneMakesNoPitchCall)
{
    const int id = AudioEngine::play2d(loopSound, true);
    const ALuint source = soleSourceOf(id);
    ASSERT_NE(source, 0u);
    // A new OpenAL source has pitch 1, so setting 1 on a fresh instance counts as no change. The
    // 1.5 put in here would be overwritten if a call were made after all.
    alSourcef(source, AL_PITCH, 1.5f);
    AudioEngine::setPitch(id, 1.0f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.5f);
}

TEST_F(AudioEngineTest, StartTimeAndSourcePositionAreWhatOpenALSees)
{
    // Forty seconds of 8 kHz mono still make one static buffer, so the start is a plain offset into it; the
    // length leaves a loaded machine ten seconds between the start and the look.
    const std::string longStatic = dir / "static.wav";
    // 8000 frames a second * 40 seconds * 2 bytes make 640000 bytes, well under the size of the
    // streamed file in the fixture.
    ax::test::writeWav(longStatic, 8000, 1, 1, 16, ax::test::pcm16(ax::test::sine(8000, 1, 40.0, 330.0)));
    const int id = AudioEngine::play2d(longStatic, ax::AudioPlayerSettings{false, 1.0f, 30.0f});
    // Set before the player is known to have started, so the engine has to keep the position and
    // apply it at the start. The two values are x and z; y stays 0.
    AudioEngine::setSourcePosition(id, 1.0f, -2.0f);
    const ALuint source = soleSourceOf(id);
    ASSERT_NE(source, 0u);
    // Only a lower bound is possible, because the sound plays on while the test looks.
    EXPECT_GE(sourceFloat(source, AL_SEC_OFFSET), 30.0f);
    ALint relative = AL_FALSE;
    alGetSourcei(source, AL_SOURCE_RELATIVE, &relative);
    // The position is relative to the listener, so moving the listener would not change how the
    // sound is placed.
    EXPECT_EQ(relative, AL_TRUE);
    ALfloat position[3] = {};
    alGetSourcefv(source, AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[1], 0.0f);
    EXPECT_FLOAT_EQ(position[2], -2.0f);
    if (alIsExtensionPresent("AL_EXT_STEREO_ANGLES")) {
        ALfloat angles[2] = {};
        alGetSourcefv(source, AL_STEREO_ANGLES, angles);
        // An absolute tolerance is used because EXPECT_FLOAT_EQ allows only a few representable
        // steps, which next to 0 is practically nothing.
        EXPECT_NEAR(angles[0], 0.0f, 1e-6f);
        EXPECT_NEAR(angles[1], -2.0f * 0.5235988f, 1e-6f);
    }
}

TEST_F(AudioEngineTest, NonFiniteVolumePitchAndPositionAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ax::test::LogCapture log;
    // One bad volume and one bad start time; each refused play writes one log line, which makes
    // the 2 expected below.
    for (const ax::AudioPlayerSettings& settings :
        {ax::AudioPlayerSettings{true, nan, 0.0f}, ax::AudioPlayerSettings{true, 0.5f, inf}}) {
        EXPECT_EQ(AudioEngine::play2d(loopSound, settings), AudioEngine::INVALID_AUDIO_ID);
    }
    EXPECT_EQ(log.lines().size(), 2u);
    const int id = AudioEngine::play2d(loopSound, true, 0.5f);
    // Neither coordinate is 0, while the refused calls below pair a bad value with 0. Applying
    // just the good half of such a pair would therefore show.
    AudioEngine::setSourcePosition(id, 0.5f, 1.0f);
    const ALuint source = soleSourceOf(id);
    ASSERT_NE(source, 0u);
    log.clear();
    for (float bad : {nan, inf, -inf}) {
        AudioEngine::setVolume(id, bad);
        AudioEngine::setPitch(id, bad);
        AudioEngine::setSourcePosition(id, bad, 0.0f);
        AudioEngine::setSourcePosition(id, 0.0f, bad);
    }
    // Three bad values through four calls each make 12 lines. Infinity is refused before clamping;
    // otherwise the pitch below would read 2 or 0.5 instead of 1.
    EXPECT_EQ(log.lines().size(), 12u);
    EXPECT_EQ(AudioEngine::getInfo(id)->volume, 0.5f);
    EXPECT_EQ(AudioEngine::getInfo(id)->pitch, 1.0f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.0f);
    ALfloat position[3] = {};
    alGetSourcefv(source, AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 0.5f);
    EXPECT_FLOAT_EQ(position[2], 1.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioEngineTest, UnknownIdsAndMissingFilesDoNothing)
{
    // Done before the capture begins, so start-up messages cannot upset the check for an empty
    // log.
    ASSERT_TRUE(AudioEngine::lazyInit());
    ax::test::LogCapture log;
    EXPECT_EQ(AudioEngine::play2d(dir / "missing.ogg"), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(log.empty());
    // There is nothing to compare here: the calls only have to return without harm for ids that
    // name no instance.
    for (int id : {AudioEngine::INVALID_AUDIO_ID, 0, 123456}) {
        AudioEngine::setVolume(id, 0.5f);
        AudioEngine::setPitch(id, 1.5f);
        AudioEngine::setSourcePosition(id, 1.0f, 0.0f);
        AudioEngine::stop(id);
    }
    const int id = AudioEngine::play2d(loopSound, true);
    AudioEngine::stop(id);
    // The second stop and the later volume use an id that was valid a moment ago, as a caller that
    // missed the end of a sound would.
    AudioEngine::stop(id);
    AudioEngine::setVolume(id, 0.2f);
    EXPECT_EQ(AudioEngine::getInfo(id), nullptr);
}

TEST_F(AudioEngineTest, PreloadReportsMissingAtOnceAndDecodedOnTheMainThread)
{
    std::vector<std::pair<std::string, bool>> reports;
    // The name is copied into the callback, which may run long after this lambda's argument is
    // gone. The reports need no lock because the callbacks run on the main thread.
    auto reportFor = [&](const std::string& name) { return [&reports, name](bool ok) { reports.emplace_back(name, ok); }; };
    AudioEngine::preload(dir / "missing.wav", reportFor("missing"));
    // No frame has run yet, so the report for a missing file must come from inside preload itself.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(std::string("missing"), false));
    AudioEngine::preload(shortSound, reportFor("short"));
    AudioEngine::preload(brokenSound, reportFor("broken"));
    EXPECT_TRUE(ax::test::runFramesUntil([&] { return reports.size() == 3; }));
    // The two decodes may finish in either order, so the reports are searched for instead of being
    // compared by position.
    EXPECT_NE(std::find(reports.begin(), reports.end(), std::make_pair(std::string("short"), true)), reports.end());
    EXPECT_NE(std::find(reports.begin(), reports.end(), std::make_pair(std::string("broken"), false)), reports.end());
    // A cached result comes back at once.
    AudioEngine::preload(brokenSound, reportFor("broken again"));
    EXPECT_EQ(reports.back(), std::make_pair(std::string("broken again"), false));
}

TEST_F(AudioEngineTest, AFileThatFailsToDecodeGetsAnIdAndIsRemovedWithItsSource)
{
    std::vector<int> ids;
    // More plays than the pool has sources: each failed instance gives its source back.
    for (int round = 0; round < 3; ++round) {
        // 100 plays stay under the limit of 128 instances, but the 300 of all rounds do not, so
        // each round needs the places of the one before.
        for (int i = 0; i < 100; ++i)
            ids.push_back(AudioEngine::play2d(brokenSound));
        // The ids are valid because the failure is found only after play2d has returned; the
        // instance then disappears in a later frame.
        EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](int id) { return id == AudioEngine::INVALID_AUDIO_ID; }));
        EXPECT_TRUE(ax::test::runFramesUntil([&] {
            return std::all_of(ids.begin(), ids.end(), [](int id) { return AudioEngine::getInfo(id) == nullptr; });
        }));
    }
}

TEST_F(AudioEngineTest, IdsKeepCountingAcrossEnd)
{
    const int before = AudioEngine::play2d(shortSound);
    ASSERT_NE(before, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getInfo(before), nullptr);
    const int after = AudioEngine::play2d(shortSound);
    // Ids are not reused after a shutdown, so an id kept from before end() cannot name a newer
    // sound.
    EXPECT_GT(after, before);
}

// Every job worker is held while the engine shuts down: the decode queued behind them is cancelled,
// so end() returns without waiting for a worker.
TEST_F(AudioEngineTest, EndCancelsDecodesThatHaveNotStarted)
{
    ASSERT_TRUE(AudioEngine::lazyInit());
    ax::JobSystem* jobs = ax::Director::getInstance()->getJobSystem();
    // Shared by pointer between the test and the worker tasks, so it lives until the last task has
    // let go of it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<size_t> held{0};
        std::atomic<size_t> left{0};
    };
    auto gate = std::make_shared<Gate>();
    // One blocking task per worker: each occupies its worker until the gate opens, so no worker is
    // left for the decodes.
    for (size_t i = 0; i < jobs->getWorkerCount(); ++i) {
        jobs->enqueueTask([gate] {
            ++gate->held;
            std::unique_lock lock(gate->mutex);
            // Waiting on the flag covers spurious wake-ups and a gate that was opened before this
            // task began to wait.
            gate->opened.wait(lock, [&] { return gate->open; });
            ++gate->left;
        });
    }
    // All workers must be held before the sound is played, or a free one could start the decode
    // and there would be nothing to cancel.
    ASSERT_TRUE(ax::test::waitUntil([&] { return gate->held == jobs->getWorkerCount(); }));
    const int id = AudioEngine::play2d(longSound, true);
    EXPECT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::preload(shortSound, [](bool) { ADD_FAILURE() << "a cancelled load reports nothing"; });
    // The gate is still shut, so an end() that waited for a queued decode would never return.
    AudioEngine::end();
    {
        // The flag changes under the mutex so that a worker between its check and its wait cannot
        // miss the notification.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    EXPECT_TRUE(ax::test::waitUntil([&] { return gate->left == jobs->getWorkerCount(); }));
    // The cancelled tasks run now and must leave the freed caches alone.
    ax::test::runFramesFor(std::chrono::milliseconds(100));
}

// A long file streams on a thread of its player; stopping it while it decodes or streams joins it.
TEST_F(AudioEngineTest, StreamedSoundsPlayAndStopWhileDecodingOrStreaming)
{
    const int early = AudioEngine::play2d(longSound, true);
    // No frame has run since the play, so the stop comes before the sound has been seen to start.
    AudioEngine::stop(early);
    EXPECT_EQ(AudioEngine::getInfo(early), nullptr);
    const int id = AudioEngine::play2d(longSound, true);
    EXPECT_TRUE(ax::test::runFramesUntil([&] {
        const AudioEngine::AudioInfo* info = AudioEngine::getInfo(id);
        return info && info->state == AudioEngine::AudioInfo::State::PLAYING;
    }));
    // Gives the player time to stream before it is stopped. The sound lasts 6.6 seconds and loops,
    // so it cannot end by itself meanwhile.
    ax::test::runFramesFor(std::chrono::milliseconds(300));
    ASSERT_NE(AudioEngine::getInfo(id), nullptr);
    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getInfo(id), nullptr);
    // Left playing on purpose, so that the shutdown in TearDown meets a streamed sound.
    const int later = AudioEngine::play2d(longSound, false, 0.5f);
    EXPECT_NE(later, AudioEngine::INVALID_AUDIO_ID);
}

// Volume and pitch set on the main thread while job workers start the same players.
TEST_F(AudioEngineTest, ConcurrentVolumeAndPitchWhilePlayersStart)
{
    std::vector<int> ids;
    for (int i = 0; i < 24; ++i) {
        // Each file has its own path, so no play can use data cached for another and each needs
        // its own decode.
        const std::string path = dir / ("fresh" + std::to_string(i) + ".wav");
        ax::test::writeWav(path, 22050, 1, 1, 16, ax::test::pcm16(ax::test::sine(22050, 1, 0.3, 220.0 + i)));
        ids.push_back(AudioEngine::play2d(path, true, 0.5f));
    }
    for (int step = 0; step < 40; ++step) {
        for (int id : ids) {
            // Volume climbs from 0.1 to 0.49 and pitch from 0.6 to 1.38, both inside their limits,
            // so no step is clamped and each one is a real change.
            AudioEngine::setVolume(id, 0.1f + 0.01f * float(step));
            AudioEngine::setPitch(id, 0.6f + 0.02f * float(step));
            AudioEngine::setSourcePosition(id, float(step % 3) - 1.0f, 0.0f);
        }
        ax::test::runAudioFrame();
    }
    // Whether a player started before, during or after the settings, its source ends with the last ones.
    for (int id : ids)
        ASSERT_TRUE(startedPlaying(id)) << id;
    const std::vector<ALuint> playing = playingSources();
    // One source for each instance: a player that never started or started twice would change the
    // count.
    EXPECT_EQ(playing.size(), ids.size());
    for (ALuint source : playing) {
        EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), 0.1f + 0.01f * 39.0f) << source;
        EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 0.6f + 0.02f * 39.0f) << source;
        ALfloat position[3] = {};
        alGetSourcefv(source, AL_POSITION, position);
        // The last step is 39, and 39 % 3 - 1 = -1.
        EXPECT_FLOAT_EQ(position[0], -1.0f) << source;
    }
    AudioEngine::stopAll();
    for (int id : ids)
        EXPECT_EQ(AudioEngine::getInfo(id), nullptr);
    // No frame runs after stopAll, so it must have silenced the sources itself before returning.
    EXPECT_TRUE(playingSources().empty());
}

}
