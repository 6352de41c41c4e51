#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <AL/al.h>

#include "base/HashLookup.h"
#include "base/Object.h"

namespace ax {

class AudioCache;
class AudioPlayer;
class Scheduler;

// The OpenAL side of the audio engine: the device and context, a pool of 128 sources, one cache per file
// and one player per instance. Plays start on a job worker once a file has decoded; finished players are
// removed by an update on the main thread that also tells the facade (the one call back into it).
class AudioEngineImpl : public Object {
public:
    static constexpr size_t kMaxSources = 128;
    static constexpr float kUpdateInterval = 0.05f;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    // The new instance's id, or -1.
    int play2d(std::string_view filePath, bool loop, float volume, float time);
    AudioCache* preload(std::string_view filePath, std::function<void(bool)> callback);
    void setVolume(int audioId, float volume);
    void setPitch(int audioId, float pitch);
    void setSourcePosition(int audioId, float x, float z);
    void stop(int audioId);
    void stopAll();
    void uncacheAll();
    void update(float dt);

private:
    int findValidSource();
    void enableDeviceEvents();
    void disableStopOnDisconnect();
    // A cache's play callback: on a job worker, or at once when the cache was done already.
    void startPlayer(AudioCache* cache, int audioId);
    void markForRemoval(int audioId);
    void updatePlayers(bool forStop);
    AudioPlayer* findPlayer(int audioId);
    // Holds the lock only for the look-up: players are deleted on the main thread alone.
    AudioPlayer* lockedFind(int audioId);

    std::array<ALuint, kMaxSources> sources{};
    bool sourcesGenerated = false;
    std::deque<ALuint> unusedSources;
    hlookup::string_map<std::unique_ptr<AudioCache>> audioCaches;
    std::unordered_map<int, std::unique_ptr<AudioPlayer>> audioPlayers;
    std::recursive_mutex threadMutex;
    bool scheduled = false;
    Scheduler* scheduler = nullptr;
    bool stereoAnglesSupported = false;
};

}
