#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AL/al.h>

namespace ax {

class AudioDecoder;
class AudioEngineImpl;
class AudioPlayer;

// The decoded form of one sound file. A file whose PCM fits in 1 MiB becomes one OpenAL buffer that
// every instance shares; a longer one keeps its first three 0.05 s chunks and each player streams the rest.
// Decoding runs on a job worker; everything else on the main thread.
class AudioCache {
public:
    enum class State : int32_t {
        INITIAL = 0,
        LOADING = 1,
        READY = 2,
        FAILED = 3,
    };

    static constexpr uint32_t kStaticBufferLimit = 0x100000;
    static constexpr uint32_t kQueueBufferCount = 3;
    static constexpr float kQueueBufferSeconds = 0.05f;

    // What tasks and callbacks that may outlive the cache share with it.
    class Shared {
    public:
        bool isDestroyed() const { return destroyed.load(); }
        // The decode task calls this first; false when the cache was destroyed before the task started.
        bool claimTask();

    private:
        friend class AudioCache;
        enum TaskState : int32_t { TASK_PENDING, TASK_RUNNING, TASK_CANCELLED };

        std::atomic<bool> destroyed{false};
        std::atomic<int32_t> task{TASK_PENDING};
    };

    AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;
    // Waits for a decode in progress to leave its loop; a decode not yet started is cancelled.
    ~AudioCache();

    void readDataTask(uint32_t selfId);
    // Any state other than initial or loading calls the callback at once, on the caller.
    void addPlayCallback(std::function<void()> callback);
    // Main thread only.
    void addLoadCallback(std::function<void(bool)> callback);

    State getState() const { return state.load(); }
    bool isLoadingFinished() const { return loadingFinished.load(); }
    bool isStreamed() const { return queueBufferFrames != 0; }
    uint32_t getId() const { return id; }
    const std::string& getFullPath() const { return fullPath; }
    void setFullPath(std::string path) { fullPath = std::move(path); }
    const std::shared_ptr<Shared>& getShared() const { return shared; }

private:
    friend class AudioPlayer;

    // ADPCM buffers need their frames per block before their data.
    static void setBlockAlignment(ALuint buffer, const AudioDecoder& decoder);

    bool decode();
    bool decodeWith(AudioDecoder& decoder);
    bool decodeStatic(AudioDecoder& decoder, uint32_t dataSize, float framesPerStep);
    bool decodeQueued(AudioDecoder& decoder, float framesPerStep);
    void invokePlayCallbacks();
    // The loaded cache may be gone by the time the main thread runs them.
    void postLoadCallbacks(const std::shared_ptr<Shared>& sharedState);
    void invokeLoadCallbacks();

    ALenum format = -1;
    uint32_t sampleRate = 0;
    float duration = 0.0f;
    uint32_t totalFrames = 0;
    uint32_t framesRead = 0;
    ALuint buffer = 0;
    bool hasBuffer = false;
    std::array<std::vector<char>, kQueueBufferCount> queueBuffers;
    uint32_t queueBufferFrames = 0;

    std::mutex playCallbackMutex;
    std::vector<std::function<void()>> playCallbacks;
    std::vector<std::function<void(bool)>> loadCallbacks;
    std::mutex readDataMutex;
    std::atomic<State> state{State::INITIAL};
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::string fullPath;
    uint32_t id;
    std::atomic<bool> loadingFinished{false};
};

}
