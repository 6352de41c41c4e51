/*
 * Plays the game's music, effects and ambience through the audio engine, with one manager made on
 * first use. One-shot sounds end in playSound, after the variant and placement methods have worked
 * out name, pitch, pan and gain. Music is one engine id plus an optional fade, whose tween calls
 * back into applyTweenValue. Ambience takes two steps: setAmbience only records what is wanted,
 * and update turns the records into track volumes every frame.
 */
#include "base/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "audio/AudioEngine.h"
#include "base/actions/ActionTween.h"
#include "base/Configuration.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"

namespace kelvor {

namespace {

AudioManager* instance = nullptr;
// Kept outside the instance, so a source can be registered before the manager exists and stays
// registered after it is destroyed.
AudioManager::ListenerSource listenerSource = nullptr;

constexpr const char* kMusicVolumeKey = "musicVolume";
constexpr const char* kPreloads[] = {"theme-v1-loop", "jetpack", "wind_desert_01_30", "forest_rain_01_15",
                                     "rain_forest_02_15", "thunder_14"};

std::string fileOf(std::string_view name)
{
    return fmt::format("{}.{}", name, "ogg");
}

// A uniform number in [0, 1) from the top 24 bits of the shared generator.
float uniformRandom()
{
    // A float holds 24 bits exactly, so the largest draw, 16777215 / 16777216, does not round up
    // to 1.
    return float(ax::getRandomEngine()() >> 8) * (1.0f / 16777216.0f);
}

}

AudioManager* AudioManager::getInstance()
{
    if (instance)
        return instance;
    auto* manager = new AudioManager();
    // A failed init leaves the instance null, so the next call tries again.
    if (!manager->init()) {
        delete manager;
        return nullptr;
    }
    instance = manager;
    return instance;
}

void AudioManager::destroyInstance()
{
    if (!instance)
        return;
    AudioManager* manager = instance;
    // Cleared before the release, so that nothing running during destruction is handed the dying
    // manager.
    instance = nullptr;
    manager->release();
}

void AudioManager::setListenerSource(ListenerSource source)
{
    listenerSource = source;
}

bool AudioManager::init()
{
    if (!Node::init())
        return false;
    for (const char* name : kPreloads) {
        std::string path = fileOf(name);
        // The path is captured by value because the callback may run after this pass of the loop
        // has ended.
        ax::AudioEngine::preload(path, [path](bool loaded) {
            if (loaded)
                ax::logInfo("{}[AudioManager] Preloaded audio file {}\n", path);
            else
                ax::logWarn("{}[AudioManager] Failed to preload audio file {}\n", path);
        });
    }
    return true;
}

void AudioManager::configure(const ax::ValueMap& audio)
{
    // getConfiguration returns this very map, so a caller may pass it back; there is nothing to
    // copy then.
    if (&audio != &configuration)
        configuration = audio;
}

void AudioManager::update(float)
{
    for (const auto& [name, layer] : ambienceLayers)
        updateAmbience(name, layer);
}

void AudioManager::playMusic(const std::string& name)
{
    // Ends the current track and any running fade first; an old fade would otherwise go on
    // lowering the new track.
    stopMusic();
    musicId = ax::AudioEngine::play2d(fileOf(name), true, musicVolume * masterVolume);
}

void AudioManager::playTitleMusic()
{
    playMusic("theme-v1-loop");
}

void AudioManager::stopMusic()
{
    // The tween pointer holds no reference of its own, so it has to be nulled whenever the action
    // is stopped.
    if (musicTween)
        stopAction(musicTween);
    ax::AudioEngine::stop(musicId);
    musicId = -1;
    musicTween = nullptr;
}

void AudioManager::fadeOutMusic(float duration)
{
    // A fade already under way is dropped, so that two tweens never drive the volume together.
    if (musicTween)
        stopAction(musicTween);
    musicTween = ax::ActionTween::create(duration, kMusicVolumeKey, 1.0f, 0.0f);
    runAction(musicTween);
}

void AudioManager::applyTweenValue(float value, std::string_view key)
{
    if (key != kMusicVolumeKey)
        return;
    ax::AudioEngine::setVolume(musicId, value);
    // Music goes on until the product is exactly zero, which the fade's final value brings about.
    // A music or master volume of zero ends it at the first step.
    if (musicVolume * masterVolume * value != 0.0f)
        return;
    ax::ActionTween* tween = musicTween;
    musicTween = nullptr;
    ax::AudioEngine::stop(musicId);
    musicId = -1;
    // Last: the action manager may drop the tween that is calling here.
    if (tween)
        stopAction(tween);
}

int AudioManager::playSound(const std::string& name, float pitch, float pan, float volume)
{
    // A name not played before gets an entry of 0. With a last start at 10.0 s, a call at 10.05 s
    // returns -1 and one at 10.25 s plays.
    double& lastStart = lastStarts[name];
    if (ax::utils::getTimeInSeconds() < lastStart + kRestartGuard)
        return -1;
    const int id = ax::AudioEngine::play2d(fileOf(name), false, effectsVolume * masterVolume * volume);
    ax::AudioEngine::setPitch(id, pitch);
    ax::AudioEngine::setSourcePosition(id, pan, -0.5f);
    lastStart = ax::utils::getTimeInSeconds();
    return id;
}

void AudioManager::playClick()
{
    playSound("click", 1.0f, 0.0f, 0.3f);
}

int AudioManager::playSoundVariant(const std::string& group, const std::string& variant, float pitchSpread,
                                   float pan, float volume)
{
    static const ax::ValueVector none;
    const ax::Value& listed = ax_util::getValueAtPath(configuration, fmt::format("{}.{}", group, variant), ax::Value::Null);
    // Only a variant that is not a list falls back to the group's default. A variant listed as
    // empty is taken as it is and plays nothing.
    const ax::ValueVector& list = listed.getType() == ax::Value::Type::VECTOR
                                      ? listed.asValueVector()
                                      : ax_util::getValueVector(configuration, fmt::format("{}.default", group), none);
    if (list.empty())
        return -1;
    const std::string name = list[size_t(std::rand()) % list.size()].asString();
    // A spread of 0.2 gives 0.9 to 1.1; a draw of 0.25 then yields a pitch of 0.95.
    const float low = 1.0f - pitchSpread / 2.0f;
    const float high = 1.0f + pitchSpread / 2.0f;
    return playSound(name, low + uniformRandom() * (high - low), pan, volume);
}

AudioManager::Placement AudioManager::placeSound(const ax::Vec2& position, const ax::Vec2& listener, float loudness)
{
    // The reach is 2000 units up to loudness 1 and grows to 4800 at loudness 2. At loudness 1, a
    // sound 500 units to the right gets a gain of 0.75 and a pan of about 0.33.
    const float range = ax_util::lerpClamped(25.0f, 60.0f, loudness - 1.0f) * 80.0f;
    const float distance = ax_util::distance(position.x, position.y, listener.x, listener.y);
    Placement placement;
    placement.pan = std::clamp((position.x - listener.x) / 1520.0f, -1.0f, 1.0f);
    // Sounds less than 304 units to either side (0.2 × 1520) play centred.
    if (std::fabs(placement.pan) < 0.2f)
        placement.pan = 0.0f;
    placement.gain = (1.0f - distance / range) * std::clamp(loudness, 0.0f, 1.0f);
    return placement;
}

int AudioManager::playSoundAt(const std::string& name, const ax::Vec2& position, float pitch, float loudness)
{
    // The listener is asked for at each start, and the placement is not updated while the sound
    // plays.
    const Placement placement = placeSound(position, listenerSource ? listenerSource() : ax::Vec2(), loudness);
    return playSound(name, pitch, placement.pan, placement.gain);
}

void AudioManager::setAmbience(const std::string& layer, float position, float volume)
{
    ambienceLayers[layer] = AmbienceLayer{position, volume};
}

void AudioManager::stopAmbience()
{
    for (const auto& [track, id] : ambienceTracks)
        ax::AudioEngine::stop(id);
    ambienceTracks.clear();
    // The layers have to go along with the tracks, or the next update would start them again.
    ambienceLayers.clear();
}

double AudioManager::getLastStart(const std::string& name) const
{
    const auto found = lastStarts.find(name);
    return found == lastStarts.end() ? 0.0 : found->second;
}

int AudioManager::getAmbienceTrackId(const std::string& track) const
{
    auto found = ambienceTracks.find(track);
    return found == ambienceTracks.end() ? -1 : found->second;
}

// The layer's name is also the configuration key of its track list. The position runs along that
// list, and the two tracks around it share the volume.
void AudioManager::updateAmbience(const std::string& name, const AmbienceLayer& layer)
{
    static const ax::ValueVector none;
    const ax::ValueVector& tracks = ax_util::getValueVector(configuration, name, none);
    if (tracks.empty())
        return;
    const size_t last = tracks.size() - 1;
    // With three tracks and position 0.6, scaled is 1.2, so first is 1 and second is 2. The
    // fraction comes to 0.2, which gives them factors of 0.8 and 0.2.
    const float scaled = float(last) * layer.position;
    // Positions outside 0..1 stay on the list's ends.
    const size_t first = scaled > 0.0f ? std::min(size_t(scaled), last) : 0;
    const size_t second = std::min(first + 1, last);
    float fraction = layer.position;
    // A single track would divide by zero here; its fraction stays the position itself, which then
    // acts as a volume.
    if (tracks.size() > 1) {
        // Kept just below 1 because the remainder at exactly 1 can be 0, which would silence the
        // last track instead of playing it in full.
        const float clamped = std::clamp(layer.position, 0.0f, 0.9999999f);
        fraction = std::fmod(clamped, 1.0f / float(last)) * float(last);
    }
    for (size_t i = 0; i <= last; ++i) {
        const std::string track = tracks[i].asString();
        float factor = 0.0f;
        if (i == first) {
            // Both indices meet at the end of the list, where the fraction alone is the track's
            // share.
            factor = i == second ? fraction : 1.0f - fraction;
        } else if (i == second) {
            factor = fraction;
        } else {
            // Tracks out of range are muted but keep looping, so they come back without a restart;
            // those never started stay that way.
            if (auto found = ambienceTracks.find(track); found != ambienceTracks.end())
                ax::AudioEngine::setVolume(found->second, 0.0f);
            continue;
        }
        auto found = ambienceTracks.find(track);
        // A track starts once and its id is reused on later frames. The starting volume of 1 is
        // replaced by the next call.
        const int id = found != ambienceTracks.end() ? found->second : ax::AudioEngine::play2d(fileOf(track), true, 1.0f);
        ax::AudioEngine::setVolume(id, effectsVolume * masterVolume * factor * layer.volume);
        ax::AudioEngine::setSourcePosition(id, 0.0f, -0.5f);
        ambienceTracks[track] = id;
    }
}

}
