/*
 * Plays one sound on one OpenAL source. play2d either attaches the cache's shared buffer or fills
 * the player's own buffers, queues them and starts a thread that refills each one as the source
 * finishes it. playMutex keeps starting, destroying and changing volume or pitch apart; sleepMutex
 * guards the handover to the thread and its sleep. Teardown sets destroyed, wakes and joins the
 * thread, and only then stops the source.
 */
#include "audio/AudioPlayer.h"

#include <chrono>

#include "audio/AudioCache.h"
#include "audio/AudioDecoder.h"
#include "audio/AudioDecoderManager.h"
#include "base/scheduling/JobSystem.h"
#include "base/Log.h"

namespace ax {

namespace {

std::atomic<uint32_t> nextPlayerId{1};

constexpr auto kRefillWait = std::chrono::milliseconds(25);
constexpr auto kLoadPoll = std::chrono::milliseconds(5);

}

AudioPlayer::AudioPlayer() : id(nextPlayerId++) {}

AudioPlayer::~AudioPlayer()
{
    destroy();
    if (streaming)
        alDeleteBuffers(ALsizei(kBufferCount), bufferIds.data());
}

// A static sound takes this position as an offset right after it starts. A streamed one seeks when
// the thread refills its first processed buffer, which is what timeDirty requests.
void AudioPlayer::setStartTime(float seconds)
{
    if (seconds <= 0.0f)
        return;
    currentTime = seconds;
    timeDirty = true;
}

bool AudioPlayer::play2d()
{
    // Held for the whole start, so destroy waits for a start in progress, and a start that comes
    // after destroy sees the flag and gives up.
    std::lock_guard playLock(playMutex);
    if (destroyed)
        return false;
    if (!cache || cache->getState() != AudioCache::State::READY) {
        logError("{}alBuffer isn't ready for play!\n");
        markForRemoval();
        return false;
    }
    alSourcei(source, AL_BUFFER, 0);
    alSourcef(source, AL_PITCH, pitch);
    alSourcef(source, AL_GAIN, volume);
    // Only a static sound loops through OpenAL. A streamed source must run through its queue, and
    // the thread loops the file by seeking the decoder back to 0.
    alSourcei(source, AL_LOOPING, AL_FALSE);
    if (cache->isStreamed()) {
        if (!fillStreamBuffers()) {
            markForRemoval();
            return false;
        }
    } else if (loop) {
        alSourcei(source, AL_LOOPING, AL_TRUE);
    }
    if (!startSource()) {
        markForRemoval();
        return false;
    }
    // Set last: until then setVolume and setPitch only store their values, which were applied
    // above.
    ready = true;
    return true;
}

bool AudioPlayer::fillStreamBuffers()
{
    // Clears an error left by earlier calls, so that the check below reports alGenBuffers alone.
    alGetError();
    alGenBuffers(ALsizei(kBufferCount), bufferIds.data());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        logError("{}{}:alGenBuffers error code: {:#x}\n", "ax::AudioPlayer::play2d", error);
        return false;
    }
    // Set as soon as the buffer names exist, so the destructor deletes them even when the upload
    // below fails.
    streaming = true;
    for (uint32_t i = 0; i < kBufferCount; ++i) {
        const std::vector<char>& chunk = cache->queueBuffers[i];
        alBufferData(bufferIds[i], cache->format, chunk.data(), ALsizei(chunk.size()), ALsizei(cache->sampleRate));
    }
    // A format OpenAL lacks fails here rather than as a silent source.
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        logError("{}{}:alBufferData error code:{:#x}\n", "ax::AudioPlayer::play2d", error);
        return false;
    }
    return true;
}

bool AudioPlayer::startSource()
{
    {
        std::lock_guard sleepLock(sleepMutex);
        if (destroyed)
            return false;
        if (streaming) {
            alSourceQueueBuffers(source, ALsizei(kBufferCount), bufferIds.data());
            StreamSource stream{cache->fullPath, cache->format, cache->queueBufferFrames, cache->duration};
            // The queued chunks hold frames 0 to 3 * frames per buffer - 1; the thread goes on from there.
            const uint32_t startFrame = kBufferCount * cache->queueBufferFrames;
            rotateBufferThreadHandle =
                std::make_unique<std::thread>(&AudioPlayer::rotateBufferThread, this, std::move(stream), startFrame);
        } else {
            alSourcei(source, AL_BUFFER, ALint(cache->buffer));
        }
        alSourcePlay(source);
    }
    // The streaming thread may already be running when this fails; its handle is set, so destroy
    // still joins it.
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        logError("{}{}:alSourcePlay error code:{:#x}\n", "ax::AudioPlayer::play2d", error);
        return false;
    }
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        logError("{}state isn't playing, {}, {}, cache id={}, player id={}\n", state, cache->fullPath, cache->getId(), id);
    if (!streaming && currentTime >= 0.0f)
        alSourcef(source, AL_SEC_OFFSET, currentTime);
    return true;
}

// The exit flag is set on every path, also when the file can't be opened; otherwise isFinished
// would stay false for good.
void AudioPlayer::rotateBufferThread(StreamSource stream, uint32_t startFrame)
{
    setThreadName("engine-audio");
    // The starting thread holds the sleep lock until the source plays.
    { std::lock_guard sleepLock(sleepMutex); }
    AudioDecoder* decoder = AudioDecoderManager::createDecoder(stream.fullPath);
    if (decoder && decoder->open(stream.fullPath))
        streamLoop(*decoder, stream, startFrame);
    AudioDecoderManager::destroyDecoder(decoder);
    streamingThreadExited = true;
}

void AudioPlayer::streamLoop(AudioDecoder& decoder, const StreamSource& stream, uint32_t startFrame)
{
    std::vector<char> block(decoder.framesToBytes(stream.framesPerBuffer), 0);
    if (startFrame != 0)
        decoder.seek(startFrame);
    // A playing source gets refills, a paused one is left alone, and one in any other state has
    // run dry and is restarted.
    while (!destroyed) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        bool ended = false;
        if (state == AL_PLAYING)
            ended = !refillProcessedBuffers(decoder, stream, block);
        else if (state != AL_PAUSED)
            ended = !restartDrainedSource();
        // destroy sets destroyed under this same lock, so its wakeup can't slip in between the
        // check and the wait.
        std::unique_lock sleepLock(sleepMutex);
        if (ended || destroyed)
            break;
        sleepCondition.wait_for(sleepLock, kRefillWait);
    }
}

// Each processed buffer is decoded into block first, and then taken off the queue, filled and
// queued again at the end.
bool AudioPlayer::refillProcessedBuffers(AudioDecoder& decoder, const StreamSource& stream, std::vector<char>& block)
{
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        if (timeDirty) {
            timeDirty = false;
            // A start position of 2.5 s at 44100 Hz seeks to frame 110250.
            decoder.seek(uint32_t(currentTime * float(decoder.getSampleRate())));
        } else {
            currentTime += AudioCache::kQueueBufferSeconds;
            if (currentTime > stream.duration)
                currentTime = loop ? 0.0f : stream.duration;
        }
        uint32_t frames = decoder.readFixedFrames(stream.framesPerBuffer, block.data());
        // No frames means the end of the file. A looping sound rewinds and reads once more; if
        // that also yields nothing, the thread ends instead of spinning.
        if (frames == 0 && loop) {
            decoder.seek(0);
            frames = decoder.readFixedFrames(stream.framesPerBuffer, block.data());
        }
        if (frames == 0)
            return false;
        ALuint buffer = 0;
        // OpenAL refuses new data for a buffer that is still queued on a source, so it is unqueued
        // before the upload.
        alSourceUnqueueBuffers(source, 1, &buffer);
        AudioCache::setBlockAlignment(buffer, decoder);
        // The last chunk of a file may be short; only the frames actually read are uploaded, not
        // the stale rest of block.
        alBufferData(buffer, stream.format, block.data(), ALsizei(decoder.framesToBytes(frames)),
                     ALsizei(decoder.getSampleRate()));
        alSourceQueueBuffers(source, 1, &buffer);
    }
    return true;
}

// A source that ran out of data between two wakeups has stopped with its buffers still queued, so
// it is played again. With nothing queued there is nothing to play, and false ends the thread.
bool AudioPlayer::restartDrainedSource()
{
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (queued == 0)
        return false;
    alSourcePlay(source);
    if (alGetError() != AL_NO_ERROR) {
        logError("{}Error restarting playback!\n");
        return false;
    }
    return true;
}

void AudioPlayer::destroy()
{
    std::lock_guard playLock(playMutex);
    {
        std::lock_guard sleepLock(sleepMutex);
        if (destroyed)
            return;
        destroyed = true;
    }
    // Blocks the caller, looking every 5 ms, until a load under way has finished. A cache still in
    // INITIAL is not waited for.
    if (cache && cache->getState() != AudioCache::State::INITIAL) {
        while (!cache->isLoadingFinished())
            std::this_thread::sleep_for(kLoadPoll);
    }
    if (rotateBufferThreadHandle) {
        sleepCondition.notify_all();
        rotateBufferThreadHandle->join();
        rotateBufferThreadHandle.reset();
    }
    // Must follow the join: a running thread would take the stopped source for a drained one and
    // play it again.
    alSourceStop(source);
    // Detaches the buffers from the source; OpenAL won't delete buffers in use, and the destructor
    // deletes the streaming ones next.
    alSourcei(source, AL_BUFFER, 0);
    markForRemoval();
    ready = false;
}

bool AudioPlayer::isFinished() const
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (streaming)
        return streamingThreadExited && state != AL_PLAYING && state != AL_PAUSED;
    // A source that was never started is in AL_INITIAL, so it doesn't count as finished.
    return state == AL_STOPPED;
}

ALenum AudioPlayer::setVolume(float newVolume)
{
    // With the lock, a new value is either stored before play2d reads it or applied here after the
    // start.
    std::lock_guard playLock(playMutex);
    volume = newVolume;
    return ready ? applyToSource(AL_GAIN, volume) : AL_NO_ERROR;
}

ALenum AudioPlayer::setPitch(float newPitch)
{
    std::lock_guard playLock(playMutex);
    pitch = newPitch;
    return ready ? applyToSource(AL_PITCH, pitch) : AL_NO_ERROR;
}

ALenum AudioPlayer::applyToSource(ALenum parameter, float value)
{
    alSourcef(source, parameter, value);
    return alGetError();
}

}
