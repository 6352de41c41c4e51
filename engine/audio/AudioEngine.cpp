/*
 * Checks each sound request, applies the limits and keeps the records of running instances, while
 * the OpenAL work is passed to impl. A play creates the engine if needed, tests the file and the
 * limits, and enters the new id in the maps after impl has accepted it. An id leaves the maps
 * through stop, stopAll or a call to remove from the engine's update. The maps have no lock, so
 * calls belong on one thread. Entries in audioIDInfoMap exist only while impl does, which is why
 * the functions that find an id there use impl without testing it.
 */
#include "audio/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/AudioEngineImpl.h"
#include "base/Director.h"
#include "base/scheduling/JobSystem.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "platform/FileUtils.h"

namespace ax {

namespace {

// Delays and last start times up to this many seconds count as not set.
constexpr double kDelayEpsilon = 0.0001;
constexpr float kMinPitch = 0.5f;
constexpr float kMaxPitch = 2.0f;

}

AudioEngineImpl* AudioEngine::impl = nullptr;
std::unordered_map<int, AudioEngine::AudioInfo> AudioEngine::audioIDInfoMap;
hlookup::string_map<std::list<int>> AudioEngine::audioPathIDMap;
// Entries are not erased, and an unordered_map keeps its elements in place when it grows, so the
// profileState pointers held by the instances stay valid.
std::unordered_map<std::string, AudioEngine::ProfileState> AudioEngine::audioPathProfileHelperMap;

// True when an engine exists afterwards. A failed start is undone completely, so the next call
// tries again.
bool AudioEngine::lazyInit()
{
    if (impl)
        return true;
    impl = new AudioEngineImpl();
    if (!impl->init()) {
        impl->release();
        impl = nullptr;
        return false;
    }
    // OpenAL's own exit cleanup aborts on a device still open, so a process that never ended the engine
    // ends it on the way out; registered after OpenAL is loaded, this runs before that cleanup.
    [[maybe_unused]] static const bool endsAtExit = std::atexit(end) == 0;
    return true;
}

int AudioEngine::play2d(std::string_view filePath, bool loop, float volume, const AudioProfile* profile)
{
    return play2d(filePath, AudioPlayerSettings{loop, volume, 0.0f}, profile);
}

// Each play overwrites the stored limits with the caller's, while the running ids and the last
// start time carry on under the same name.
AudioEngine::ProfileState* AudioEngine::profileStateFor(const AudioProfile* profile)
{
    if (!profile)
        return nullptr;
    ProfileState& state = audioPathProfileHelperMap[profile->name];
    state.profile = *profile;
    return &state;
}

bool AudioEngine::admits(std::string_view filePath, ProfileState* state)
{
    // With 128 instances known, the next play is refused; instances still waiting for their file
    // to decode count too.
    if (audioIDInfoMap.size() >= kMaxInstances) {
        logError("{}Fail to play {} cause by limited max instance of AudioEngine\n", filePath);
        return false;
    }
    if (!state)
        return true;
    const AudioProfile& profile = state->profile;
    if (profile.maxInstances != 0 && state->audioIDs.size() >= profile.maxInstances) {
        logError("{}Fail to play {} cause by limited max instance of AudioProfile\n", filePath);
        return false;
    }
    // A last start time of 0 means the profile has not played yet, so its first sound passes. With
    // a minDelay of 0.5 and a start at 10.0, a play at 10.5 is still refused and one at 10.6
    // passes.
    if (profile.minDelay > kDelayEpsilon && state->lastPlayTime > kDelayEpsilon &&
        utils::getTimeInSeconds() - state->lastPlayTime <= profile.minDelay) {
        logError("{}Fail to play {} cause by limited minimum delay\n", filePath);
        return false;
    }
    return true;
}

int AudioEngine::play2d(std::string_view filePath, const AudioPlayerSettings& settings, const AudioProfile* profile)
{
    // A NaN passes std::clamp and would fail the source's start after an id was handed out.
    if (!std::isfinite(settings.volume) || !std::isfinite(settings.time)) {
        logError("{}[AudioEngine] Refused to play {}: volume {} and start time {} must be finite\n", filePath,
            settings.volume, settings.time);
        return INVALID_AUDIO_ID;
    }
    // The engine must exist before impl is used below, and a missing file is turned away before it
    // touches a profile.
    if (!lazyInit() || !FileUtils::getInstance()->isFileExist(filePath))
        return INVALID_AUDIO_ID;
    ProfileState* state = profileStateFor(profile);
    if (!admits(filePath, state))
        return INVALID_AUDIO_ID;
    // A start volume is limited to 1, while setVolume later limits only the lower end: 1.5 becomes
    // 1 here and stays 1.5 there.
    const float volume = std::clamp(settings.volume, 0.0f, 1.0f);
    const int audioId = impl->play2d(filePath, settings.loop, volume, settings.time);
    if (audioId == INVALID_AUDIO_ID)
        return INVALID_AUDIO_ID;
    audioPathIDMap[std::string(filePath)].push_back(audioId);
    AudioInfo& info = audioIDInfoMap[audioId];
    info.filePath = std::string(filePath);
    info.volume = volume;
    info.loop = settings.loop;
    if (state) {
        // Set only for a sound that was accepted, so refused attempts do not prolong the delay.
        state->lastPlayTime = utils::getTimeInSeconds();
        state->audioIDs.push_back(audioId);
    }
    info.profileState = state;
    return audioId;
}

void AudioEngine::preload(std::string_view filePath, std::function<void(bool)> callback)
{
    if (!lazyInit())
        return;
    // A missing file is answered at once on the calling thread.
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        if (callback)
            callback(false);
        return;
    }
    impl->preload(filePath, std::move(callback));
}

void AudioEngine::addTask(std::function<void()> task)
{
    // The result is not needed: the task runs whether or not there is a sound engine.
    lazyInit();
    // After the director has stopped its workers, a task runs on the caller.
    if (JobSystem* jobs = Director::getInstance()->getJobSystem())
        jobs->enqueueTask(task);
    else
        task();
}

void AudioEngine::setVolume(int audioId, float volume)
{
    if (!std::isfinite(volume)) {
        logError("{}[AudioEngine] Refused volume {} for audio id {}\n", volume, audioId);
        return;
    }
    auto found = audioIDInfoMap.find(audioId);
    const float clamped = std::max(volume, 0.0f);
    // Unknown ids end here, before impl is used, and an unchanged value saves the OpenAL call.
    if (found == audioIDInfoMap.end() || found->second.volume == clamped)
        return;
    impl->setVolume(audioId, clamped);
    found->second.volume = clamped;
}

void AudioEngine::setPitch(int audioId, float pitch)
{
    if (!std::isfinite(pitch)) {
        logError("{}[AudioEngine] Refused pitch {} for audio id {}\n", pitch, audioId);
        return;
    }
    auto found = audioIDInfoMap.find(audioId);
    // Keeps the pitch between half and double speed: 3 becomes 2 and 0.1 becomes 0.5.
    const float clamped = std::clamp(pitch, kMinPitch, kMaxPitch);
    if (found == audioIDInfoMap.end() || found->second.pitch == clamped)
        return;
    impl->setPitch(audioId, clamped);
    found->second.pitch = clamped;
}

void AudioEngine::setSourcePosition(int audioId, float x, float z)
{
    if (!std::isfinite(x) || !std::isfinite(z)) {
        logError("{}[AudioEngine] Refused source position ({}, {}) for audio id {}\n", x, z, audioId);
        return;
    }
    // No record is looked up here, so impl has to be tested directly.
    if (impl)
        impl->setSourcePosition(audioId, x, z);
}

void AudioEngine::stop(int audioId)
{
    if (!audioIDInfoMap.contains(audioId))
        return;
    impl->stop(audioId);
    // The stop's own update may have forgotten the instance already.
    remove(audioId);
}

// Takes the id out of the profile's and the path's lists. It needs the record's path, so it must
// run before the record is erased.
void AudioEngine::forget(int audioId, const AudioInfo& info)
{
    if (info.profileState)
        info.profileState->audioIDs.remove(audioId);
    audioPathIDMap[info.filePath].remove(audioId);
}

void AudioEngine::remove(int audioId)
{
    auto found = audioIDInfoMap.find(audioId);
    // One stop can lead here twice, first from the engine's update and then from stop itself; the
    // second call finds nothing and returns.
    if (found == audioIDInfoMap.end())
        return;
    forget(audioId, found->second);
    audioIDInfoMap.erase(found);
}

void AudioEngine::stopAll()
{
    if (!impl)
        return;
    // This may already call remove for the instances it drops, changing the map, so the loop over
    // the map has to come after it.
    impl->stopAll();
    for (const auto& [audioId, info] : audioIDInfoMap) {
        if (info.profileState)
            info.profileState->audioIDs.remove(audioId);
    }
    audioPathIDMap.clear();
    audioIDInfoMap.clear();
}

void AudioEngine::end()
{
    // Makes a repeated call harmless, such as the one at exit after the engine was ended by hand.
    if (!impl)
        return;
    stopAll();
    // The instances are stopped first, so the decoded audio is freed after its players and before
    // the device closes.
    impl->uncacheAll();
    impl->release();
    impl = nullptr;
}

// The pointer is good until the instance is removed, so it should not be kept across a stop or an
// update.
const AudioEngine::AudioInfo* AudioEngine::getInfo(int audioId)
{
    auto found = audioIDInfoMap.find(audioId);
    return found != audioIDInfoMap.end() ? &found->second : nullptr;
}

void AudioEngine::setPlaying(int audioId)
{
    auto found = audioIDInfoMap.find(audioId);
    // The notice is posted from the decode side and may arrive after the instance was stopped; it
    // is then dropped.
    if (found != audioIDInfoMap.end())
        found->second.state = AudioInfo::State::PLAYING;
}

}
