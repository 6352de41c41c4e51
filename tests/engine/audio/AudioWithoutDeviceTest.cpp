/*
 * Checks what the audio engine does when it can open no output, using two processes. The test
 * first starts its own executable again, filtered to this same test, with the OpenAL driver list
 * set to none. The second process sees the marker variable, makes the audio calls and returns. Its
 * failed expectations reach the first process through the exit code, which has to be 0.
 */
#include "audio/AudioEngine.h"

#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using ax::AudioEngine;

namespace {

// OpenAL reads its list of drivers once per process, so the machine without sound is a process of its own.
constexpr const char* kNoDeviceVariable = "KELVOR_AUDIO_NO_DEVICE";

void playWithoutDevice()
{
    ax::test::LogCapture log;
    ax::test::TempDirectory dir;
    const std::string path = dir / "short.wav";
    ax::test::writeWav(path, 22050, 1, 1, 16, ax::test::pcm16(ax::test::sine(22050, 1, 0.1, 440.0)));
    EXPECT_FALSE(AudioEngine::lazyInit());
    EXPECT_EQ(AudioEngine::play2d(path), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(path, true), AudioEngine::INVALID_AUDIO_ID);
    bool reported = false;
    // The callback holds a reference to a local, and the expectation right after the call shows
    // that it was not run during preload.
    AudioEngine::preload(path, [&](bool) { reported = true; });
    EXPECT_FALSE(reported);
    // Both plays were refused, so 1 is an id that play2d did not hand out here; these calls have
    // to cope with an unknown id.
    AudioEngine::setVolume(1, 0.5f);
    AudioEngine::setSourcePosition(1, 1.0f, 0.0f);
    AudioEngine::stop(1);
    AudioEngine::stopAll();
    AudioEngine::end();
    const auto texts = log.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.find("[AudioEngineImpl] No audio device") != std::string::npos; }),
              1);
}

TEST(AudioWithoutDevice, EveryPlayIsRefusedQuietlyAfterOneLogLine)
{
    if (std::getenv(kNoDeviceVariable)) {
        playWithoutDevice();
        return;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // AudioTestSupport.h sets ALSOFT_DRIVERS without overwriting, so the value none passed here
    // survives the child's static initialisation.
    EXPECT_EQ(ax::test::runChildProcess(ax::test::currentExecutable(), {filter}, std::filesystem::current_path(),
                                        {{"ALSOFT_DRIVERS", "none"}, {kNoDeviceVariable, "1"}}),
              0);
}

}
