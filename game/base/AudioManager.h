#pragma once

// The game's single entry to sound, a node under the game manager so that it can tween the music volume:
// the looping title music and its fade, one-shot effects by name (a name restarts at most every 0.1 s),
// random variants from the server's audio configuration, sounds placed relative to a listener (the local
// player, which the world registers as the listener source: this room stands below the world), and ambience
// layers that crossfade the two tracks around their position in a track list.

#include <map>
#include <string>
#include <string_view>

#include "base/actions/ActionTweenDelegate.h"
#include "base/math/Vec2.h"
#include "base/Node.h"
#include "base/Value.h"

namespace ax {
class ActionTween;
}

namespace kelvor {

class AudioManager : public ax::Node, public ax::ActionTweenDelegate {
public:
    struct AmbienceLayer {
        float position = 0.0f;
        float volume = 0.0f;
    };
    // Gain and pan of a sound at a point, heard from the listener's point.
    struct Placement {
        float gain = 0.0f;
        float pan = 0.0f;
    };

    static constexpr double kRestartGuard = 0.1;

    // Where placed sounds are heard from; with no source, the origin.
    using ListenerSource = ax::Vec2 (*)();

    static AudioManager* getInstance();
    static void destroyInstance();
    static void setListenerSource(ListenerSource source);

    bool init() override;
    // The server configuration's "audio" section.
    void configure(const ax::ValueMap& audio);
    void update(float dt) override;

    void playMusic(const std::string& name);
    void playTitleMusic();
    void stopMusic();
    void fadeOutMusic(float duration);

    // -1 when the same name started less than 0.1 s ago or the engine refuses the sound.
    int playSound(const std::string& name, float pitch, float pan, float volume);
    void playClick();
    // A random entry of "group.variant", else of "group.default"; the pitch is uniform in 1 ± spread / 2.
    int playSoundVariant(const std::string& group, const std::string& variant, float pitchSpread, float pan,
                         float volume);
    int playSoundAt(const std::string& name, const ax::Vec2& position, float pitch, float loudness);
    static Placement placeSound(const ax::Vec2& position, const ax::Vec2& listener, float loudness);

    void setAmbience(const std::string& layer, float position, float volume);
    void stopAmbience();

    void applyTweenValue(float value, std::string_view key) override;

    const ax::ValueMap& getConfiguration() const { return configuration; }
    int getMusicId() const { return musicId; }
    // -1 for a track that was never started.
    int getAmbienceTrackId(const std::string& track) const;
    // Wall-clock seconds the named effect last started; 0 when it never did.
    double getLastStart(const std::string& name) const;
    // The latest position and volume asked for each ambience layer.
    const std::map<std::string, AmbienceLayer>& getAmbienceLayers() const { return ambienceLayers; }

private:
    AudioManager() = default;

    void updateAmbience(const std::string& name, const AmbienceLayer& layer);

    ax::ValueMap configuration;
    std::map<std::string, int> ambienceTracks;
    std::map<std::string, AmbienceLayer> ambienceLayers;
    std::map<std::string, double> lastStarts;
    int musicId = -1;
    float masterVolume = 1.0f;
    float effectsVolume = 1.0f;
    float musicVolume = 1.0f;
    ax::ActionTween* musicTween = nullptr;
};

}
