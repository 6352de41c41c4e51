/*
 * Decodes a sound file on a worker and reports the outcome to callbacks. readDataTask opens a
 * decoder, and decodeWith chooses by PCM size between one complete OpenAL buffer and three opening
 * chunks for streaming. The state settles on ready or failed before the waiting play callbacks run
 * on the worker, and load callbacks follow on the main thread. Destruction can overlap all of
 * this, so the Shared block, which outlives the cache, carries the destroyed flag and the task
 * state that both sides consult.
 */
#include "audio/AudioCache.h"

#include <chrono>
#include <thread>

#include <AL/alext.h>

#include "audio/AudioDecoder.h"
#include "audio/AudioDecoderManager.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/scheduling/Scheduler.h"

namespace ax {

namespace {

std::atomic<uint32_t> nextCacheId{1};

struct FormatEntry {
    uint16_t sourceFormat;
    ALenum mono;
    ALenum stereo;
    // The extension that provides the format; null for core formats.
    const char* extension;
};

constexpr FormatEntry kFormats[] = {
    {AudioDecoder::UNSIGNED_8, AL_FORMAT_MONO8, AL_FORMAT_STEREO8, nullptr},
    {AudioDecoder::SIGNED_16, AL_FORMAT_MONO16, AL_FORMAT_STEREO16, nullptr},
    {AudioDecoder::FLOAT_32, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, "AL_EXT_FLOAT32"},
    {AudioDecoder::FLOAT_64, AL_FORMAT_MONO_DOUBLE_EXT, AL_FORMAT_STEREO_DOUBLE_EXT, "AL_EXT_DOUBLE"},
    {AudioDecoder::MULAW, AL_FORMAT_MONO_MULAW_EXT, AL_FORMAT_STEREO_MULAW_EXT, "AL_EXT_MULAW"},
    {AudioDecoder::ALAW, AL_FORMAT_MONO_ALAW_EXT, AL_FORMAT_STEREO_ALAW_EXT, "AL_EXT_ALAW"},
    {AudioDecoder::MS_ADPCM, AL_FORMAT_MONO_MSADPCM_SOFT, AL_FORMAT_STEREO_MSADPCM_SOFT, "AL_SOFT_MSADPCM"},
    {AudioDecoder::IMA_ADPCM, AL_FORMAT_MONO_IMA4, AL_FORMAT_STEREO_IMA4, "AL_EXT_IMA4"},
};

// -1 when OpenAL has no format for the samples (24-, 32- and 64-bit integers, or a missing extension).
ALenum alFormatFor(uint16_t sourceFormat, uint32_t channels)
{
    // An entry whose extension is missing ends the search with -1 instead of trying another
    // layout, since the samples are not converted.
    for (const FormatEntry& entry : kFormats) {
        if (entry.sourceFormat != sourceFormat)
            continue;
        if (entry.extension && !alIsExtensionPresent(entry.extension))
            return -1;
        return channels < 2 ? entry.mono : entry.stereo;
    }
    return -1;
}

bool isAdpcm(uint16_t sourceFormat)
{
    return sourceFormat == AudioDecoder::MS_ADPCM || sourceFormat == AudioDecoder::IMA_ADPCM;
}

}

bool AudioCache::Shared::claimTask()
{
    // The destructor tries the same exchange from pending to cancelled, so just one side wins:
    // either the task runs or it is cancelled.
    int32_t expected = TASK_PENDING;
    return task.compare_exchange_strong(expected, TASK_RUNNING);
}

void AudioCache::setBlockAlignment(ALuint buffer, const AudioDecoder& decoder)
{
    if (isAdpcm(decoder.getSourceFormat()) && alIsExtensionPresent("AL_SOFT_block_alignment"))
        alBufferi(buffer, AL_UNPACK_BLOCK_ALIGNMENT_SOFT, ALint(decoder.getSamplesPerBlock()));
}

AudioCache::AudioCache() : id(nextCacheId++) {}

AudioCache::~AudioCache()
{
    // Set before the wait below, so that a static decode sees it between two reads and stops
    // early.
    shared->destroyed = true;
    int32_t expected = Shared::TASK_PENDING;
    // A failed exchange means the task was claimed, so its members must stay alive until
    // loadingFinished is set.
    if (!shared->task.compare_exchange_strong(expected, Shared::TASK_CANCELLED)) {
        while (!loadingFinished)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The worker sets loadingFinished while it holds this mutex and then runs the play callbacks,
    // so taking the mutex waits for those too.
    std::lock_guard lock(readDataMutex);
    const State current = state;
    if (current == State::READY) {
        if (hasBuffer)
            alDeleteBuffers(1, &buffer);
    } else {
        logWarn("{}AudioCache ({}), id={}, buffer isn't ready, state={}\n", fmt::ptr(this), id, int32_t(current));
    }
}

void AudioCache::readDataTask(uint32_t)
{
    // Once loading has finished the cache may go at any moment; only this copy stays valid.
    const std::shared_ptr<Shared> sharedState = shared;
    {
        std::lock_guard lock(readDataMutex);
        state = State::LOADING;
        if (!decode()) {
            state = State::FAILED;
            // The buffer is deleted here because the destructor deletes one only in the ready
            // state.
            if (hasBuffer)
                alDeleteBuffers(1, &buffer);
            hasBuffer = false;
        }
        loadingFinished = true;
        invokePlayCallbacks();
    }
    if (!sharedState->isDestroyed())
        postLoadCallbacks(sharedState);
}

bool AudioCache::decode()
{
    AudioDecoder* decoder = AudioDecoderManager::createDecoder(fullPath);
    const bool decoded = decoder && decoder->open(fullPath) && decodeWith(*decoder);
    AudioDecoderManager::destroyDecoder(decoder);
    return decoded;
}

bool AudioCache::decodeWith(AudioDecoder& decoder)
{
    totalFrames = decoder.getTotalFrames();
    sampleRate = decoder.getSampleRate();
    format = alFormatFor(decoder.getSourceFormat(), decoder.getChannelCount());
    // In seconds: 88200 frames at 44100 Hz give 2.0, and a zero rate gives 0 instead of a division
    // by zero.
    duration = sampleRate ? float(totalFrames) / float(sampleRate) : 0.0f;
    const float framesPerStep = float(sampleRate) * kQueueBufferSeconds;
    const uint64_t dataSize = decoder.framesToBytes(totalFrames);
    // The limit itself still counts as static. For 16-bit stereo at 4 bytes a frame, that is up to
    // 262144 frames, about 5.9 s at 44100 Hz.
    if (dataSize <= kStaticBufferLimit)
        return decodeStatic(decoder, uint32_t(dataSize), framesPerStep);
    return decodeQueued(decoder, framesPerStep);
}

bool AudioCache::decodeStatic(AudioDecoder& decoder, uint32_t dataSize, float framesPerStep)
{
    // Three steps per read: 6615 frames at 44100 Hz, or the whole file if it is shorter.
    const uint32_t framesPerRead = std::min(uint32_t(framesPerStep * 3), totalFrames);
    // Clears any earlier error, so that the check below reports only on alGenBuffers.
    alGetError();
    alGenBuffers(1, &buffer);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        logError("{}{}: attaching audio to buffer fail: {:#x}\n", "ax::AudioCache::readDataTask", error);
        return false;
    }
    // Recorded before any later return, so that readDataTask can delete the buffer when the decode
    // fails.
    hasBuffer = true;
    std::vector<char> block(dataSize, 0);
    if (!shared->isDestroyed())
        framesRead = decoder.readFixedFrames(framesPerRead, block.data());
    // The destroyed flag is tested before each read, which keeps a waiting destructor from sitting
    // through the whole file.
    while (!shared->isDestroyed() && framesRead < totalFrames) {
        const uint32_t frames = std::min(framesPerRead, totalFrames - framesRead);
        const uint32_t got = decoder.read(frames, block.data() + decoder.framesToBytes(framesRead));
        if (got == 0)
            break;
        framesRead += got;
    }
    // The zero-filled block already stands for frames the file did not deliver.
    if (shared->isDestroyed())
        return false;
    setBlockAlignment(buffer, decoder);
    alBufferData(buffer, format, block.data(), ALsizei(dataSize), ALsizei(sampleRate));
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        logError("{}{}:alBufferData error code:{:#x}\n", "ax::AudioCache::readDataTask", error);
        return false;
    }
    state = State::READY;
    return true;
}

bool AudioCache::decodeQueued(AudioDecoder& decoder, float framesPerStep)
{
    // A nonzero value also marks the cache as streamed. At 44100 Hz it is 2205 frames; a rate
    // below 20 Hz truncates to 0 and fails.
    queueBufferFrames = uint32_t(framesPerStep);
    if (queueBufferFrames == 0) {
        logError("{}(_queBufferFrames == 0) failed, message: _queBufferFrames == 0\n");
        return false;
    }
    for (std::vector<char>& queueBuffer : queueBuffers) {
        // The chunks follow each other in the file: at 2205 frames each, they start at frames 0,
        // 2205 and 4410.
        queueBuffer.assign(decoder.framesToBytes(queueBufferFrames), 0);
        decoder.readFixedFrames(queueBufferFrames, queueBuffer.data());
    }
    state = State::READY;
    return true;
}

void AudioCache::addPlayCallback(std::function<void()> callback)
{
    // The state is read under the mutex that invokePlayCallbacks takes after the state has
    // settled. A callback is therefore either queued before the drain or called at once, and none
    // is left behind.
    std::unique_lock lock(playCallbackMutex);
    switch (state.load()) {
    case State::INITIAL:
    case State::LOADING:
        playCallbacks.push_back(std::move(callback));
        break;
    case State::READY:
    case State::FAILED:
        // Unlocked first, so that the callback may itself call addPlayCallback.
        lock.unlock();
        callback();
        break;
    }
}

void AudioCache::addLoadCallback(std::function<void(bool)> callback)
{
    switch (state.load()) {
    case State::INITIAL:
    case State::LOADING:
        loadCallbacks.push_back(std::move(callback));
        break;
    case State::READY:
        callback(true);
        break;
    case State::FAILED:
        callback(false);
        break;
    }
}

void AudioCache::invokePlayCallbacks()
{
    std::lock_guard lock(playCallbackMutex);
    for (auto& callback : playCallbacks)
        callback();
    playCallbacks.clear();
}

void AudioCache::postLoadCallbacks(const std::shared_ptr<Shared>& sharedState)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    scheduler->runOnMainThread([this, sharedState] {
        // The destructor runs on this same thread, so the cache cannot go between the test and the
        // call.
        if (!sharedState->isDestroyed())
            invokeLoadCallbacks();
    });
}

void AudioCache::invokeLoadCallbacks()
{
    const bool ready = state == State::READY;
    // The list and the result are locals from here on, so the loop touches no member even if a
    // callback destroys the cache.
    auto callbacks = std::move(loadCallbacks);
    loadCallbacks.clear();
    for (auto& callback : callbacks)
        callback(ready);
}

}
