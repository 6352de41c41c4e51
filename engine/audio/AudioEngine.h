#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/HashLookup.h"

namespace ax {

class AudioEngineImpl;

struct AudioPlayerSettings {
    bool loop = false;
    float volume = 1.0f;
    // A start position in seconds; only a value above 0 has an effect.
    float time = 0.0f;
};

struct AudioProfile {
    std::string name;
    // 0: no limit.
    uint32_t maxInstances = 0;
    // Seconds between two starts; at most 0.0001 means no check.
    double minDelay = 0.0;
};

// Sound playback: static operations for the main thread, which hand out instance ids, keep the global
// and per-profile limits and forward the work to the OpenAL engine, made on first use.
class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr size_t kMaxInstances = 128;

    struct ProfileState {
        AudioProfile profile;
        std::list<int> audioIDs;
        double lastPlayTime = 0.0;
    };

    struct AudioInfo {
        enum class State : int32_t {
            INITIALIZING = 0,
            PLAYING = 1,
        };

        std::string filePath;
        ProfileState* profileState = nullptr;
        float volume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        State state = State::INITIALIZING;
    };

    static bool lazyInit();
    static int play2d(std::string_view filePath, const AudioPlayerSettings& settings, const AudioProfile* profile = nullptr);
    static int play2d(std::string_view filePath, bool loop = false, float volume = 1.0f, const AudioProfile* profile = nullptr);
    static void preload(std::string_view filePath, std::function<void(bool)> callback);
    static void addTask(std::function<void()> task);
    static void setVolume(int audioId, float volume);
    static void setPitch(int audioId, float pitch);
    static void setSourcePosition(int audioId, float x, float z);
    static void stop(int audioId);
    static void stopAll();
    // Forgets an instance the OpenAL engine has finished; called from its update.
    static void remove(int audioId);
    // Stops every instance and frees the decoded audio and the device.
    static void end();

    // The record of a known instance, or null.
    static const AudioInfo* getInfo(int audioId);

private:
    friend class AudioEngineImpl;

    // The OpenAL engine started the instance's source.
    static void setPlaying(int audioId);
    static ProfileState* profileStateFor(const AudioProfile* profile);
    static bool admits(std::string_view filePath, ProfileState* state);
    static void forget(int audioId, const AudioInfo& info);

    static AudioEngineImpl* impl;
    static std::unordered_map<int, AudioInfo> audioIDInfoMap;
    static hlookup::string_map<std::list<int>> audioPathIDMap;
    static std::unordered_map<std::string, ProfileState> audioPathProfileHelperMap;
};

}
