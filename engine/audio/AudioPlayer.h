#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AL/al.h>

namespace ax {

class AudioCache;
class AudioDecoder;

// One playing instance on one OpenAL source. A short file plays from the cache's shared buffer; a long
// one streams through three buffers of its own, refilled by a thread of its own that decodes the rest.
// Started on a job worker or the main thread; destroyed and deleted on the main thread.
class AudioPlayer {
public:
    static constexpr uint32_t kBufferCount = 3;

    AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;
    ~AudioPlayer();

    // Starts the source once the cache is ready; false when it was not started.
    bool play2d();
    // Stops the source and the streaming thread, once.
    void destroy();
    // Streaming: the thread has exited and the source has played what was queued.
    bool isFinished() const;

    // Stored, and applied at once when the source has started; the OpenAL error of applying it.
    ALenum setVolume(float volume);
    ALenum setPitch(float pitch);

    void setCache(AudioCache* newCache) { cache = newCache; }
    AudioCache* getCache() const { return cache; }
    void setSource(ALuint newSource) { source = newSource; }
    ALuint getSource() const { return source; }
    void setLoop(bool newLoop) { loop = newLoop; }
    // A start position in seconds; only a value above 0 moves the start.
    void setStartTime(float seconds);
    bool isReady() const { return ready; }
    bool isMarkedForRemoval() const { return removeByAudioEngine; }
    void markForRemoval() { removeByAudioEngine = true; }
    uint32_t getId() const { return id; }

private:
    // What the streaming thread needs of the cache, copied at the start: the cache may be detached later.
    struct StreamSource {
        std::string fullPath;
        ALenum format = -1;
        uint32_t framesPerBuffer = 0;
        float duration = 0.0f;
    };

    bool fillStreamBuffers();
    bool startSource();
    void rotateBufferThread(StreamSource stream, uint32_t startFrame);
    void streamLoop(AudioDecoder& decoder, const StreamSource& stream, uint32_t startFrame);
    // False once a non-looping file has no more frames.
    bool refillProcessedBuffers(AudioDecoder& decoder, const StreamSource& stream, std::vector<char>& block);
    bool restartDrainedSource();
    ALenum applyToSource(ALenum parameter, float value);

    AudioCache* cache = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> removeByAudioEngine{false};
    std::atomic<bool> ready{false};
    ALuint source = 0;
    // Owned by the streaming thread once it runs.
    float currentTime = 0.0f;
    bool timeDirty = false;
    bool streaming = false;
    std::array<ALuint, kBufferCount> bufferIds{};
    std::unique_ptr<std::thread> rotateBufferThreadHandle;
    std::atomic<bool> streamingThreadExited{false};
    std::mutex sleepMutex;
    std::condition_variable sleepCondition;
    std::mutex playMutex;
    uint32_t id;
};

}
