#pragma once

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "support/AudioFixtures.h"
#include "support/WaitUntil.h"

namespace ax::test {

// Sound goes to OpenAL Soft's null output unless the run asks for another (the wave writer's tests do).
inline const bool kNullAudioDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// One main-loop turn as far as audio is concerned: the scheduler runs its timers and posted functions.
inline void runAudioFrame()
{
    Director::getInstance()->getScheduler()->update(0.05f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

template <typename Done>
bool runFramesUntil(Done&& done, std::chrono::milliseconds timeout = kHangTimeout)
{
    return waitUntil(done, [] { runAudioFrame(); }, timeout);
}

inline void runFramesFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        runAudioFrame();
}

// Mono or stereo float samples of a sine.
inline std::vector<float> sine(uint32_t rate, uint32_t channels, double seconds, double frequency, float amplitude = 0.5f)
{
    const size_t frames = size_t(rate * seconds);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = amplitude * float(std::sin(2.0 * M_PI * frequency * double(i) / rate));
    return samples;
}

inline std::string pcm16(const std::vector<float>& samples)
{
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (float value : samples) {
        const int16_t sample = int16_t(std::lround(value * 32767.0f));
        bytes.push_back(char(sample & 0xFF));
        bytes.push_back(char((sample >> 8) & 0xFF));
    }
    return bytes;
}

}
