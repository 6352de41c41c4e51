/*
 * Carries each sound from request to cleanup. A play takes a source from the pool, ties a player
 * to the file's cache and leaves a callback there that starts the player once the decode has
 * ended. A periodic update then drops finished players and returns their sources to the pool.
 * threadMutex guards audioPlayers, because those callbacks can run on a worker, while the caches
 * and the pool have no lock of their own. The device and context are shared by the whole file, so
 * one engine can exist at a time, and init must succeed before sounds are played.
 */
#include "audio/AudioEngineImpl.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include "audio/AudioCache.h"
#include "audio/AudioDecoderManager.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/scheduling/Scheduler.h"
#include "platform/FileUtils.h"

namespace ax {

namespace {

// Device events, device reopening and hold-on-disconnect come with later OpenAL Soft releases than
// Debian's 1.19; each is looked up and used only when the library reports it.
constexpr ALCenum kEventTypeDefaultDeviceChanged = 0x19D6;
constexpr ALenum kStopSourcesOnDisconnect = 0x19AB;
// 30 degrees in radians, half the default spread between the two stereo channels.
constexpr float kSixthOfPi = 0.5235988f;

using EventCallback = void (*)(ALCenum eventType, ALCenum deviceType, ALCdevice* device, ALCsizei length,
                               const ALCchar* message, void* userParam);
using EventControlFunction = void (*)(ALCsizei count, const ALCenum* events, ALCboolean enable);
using EventCallbackFunction = void (*)(EventCallback callback, void* userParam);
using ReopenDeviceFunction = ALCboolean (*)(ALCdevice* device, const ALCchar* deviceName, const ALCint* attributes);

// Kept outside the class so that a queued device event can see whether the device is still open
// without holding a pointer to an engine.
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
// Ids keep counting across engines, so an id from before AudioEngine::end never names a new instance.
int lastAudioId = 0;
// Outlives the engine, since each further play on a machine without sound tries to start it again.
bool noDeviceLogged = false;

void onDeviceEvent(ALCenum eventType, ALCenum, ALCdevice*, ALCsizei, const ALCchar*, void*)
{
    if (eventType != kEventTypeDefaultDeviceChanged)
        return;
    // OpenAL may call this from a thread of its own, so the reopening is handed to the director's
    // queue.
    Director::getInstance()->queueOperation(
        [](void*) {
            // Tested when the operation runs, not when it is queued: the engine may have ended in
            // between.
            if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_reopen_device"))
                return;
            // The null name passed to this function asks for the current default device; sources
            // and buffers stay as they are.
            auto reopen = reinterpret_cast<ReopenDeviceFunction>(alcGetProcAddress(device, "alcReopenDeviceSOFT"));
            if (reopen)
                reopen(device, nullptr, nullptr);
        },
        nullptr);
}

const char* alText(ALenum name)
{
    // OpenAL returns null on an error, and init builds strings from the result.
    const ALchar* text = alGetString(name);
    return text ? text : "";
}

}

AudioEngineImpl::AudioEngineImpl()
{
    audioCaches.max_load_factor(0.5f);
}

// Tears down in reverse order of use, and each step tests whether its part was made, so it also
// serves an init that stopped halfway.
AudioEngineImpl::~AudioEngineImpl()
{
    // Comes first, so that the scheduler no longer holds a pointer to this object.
    if (scheduled)
        scheduler->unscheduleSelector(static_cast<SEL_SCHEDULE>(&AudioEngineImpl::update), this);
    audioPlayers.clear();
    if (context) {
        // Sources go before the caches, because OpenAL refuses to delete a buffer that is still
        // attached to a source. Both need the context to be current.
        if (sourcesGenerated)
            alDeleteSources(ALsizei(kMaxSources), sources.data());
        audioCaches.clear();
        // A context must not be current when it is destroyed, and the device can be closed only
        // after its contexts are gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(device);
        device = nullptr;
    }
    AudioDecoderManager::destroy();
}

// On false, whatever was made so far stays in place for the destructor, which the caller triggers
// by releasing the engine.
bool AudioEngineImpl::init()
{
    device = alcOpenDevice(nullptr);
    if (!device) {
        // A machine without sound plays silently; saying so once is enough.
        if (!noDeviceLogged)
            logWarn("{}[AudioEngineImpl] No audio device could be opened; sound stays off\n");
        noDeviceLogged = true;
        return false;
    }
    context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        logError("{}[AudioEngineImpl] The OpenAL context could not be made\n");
        return false;
    }
    // Clears an older error, so the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(ALsizei(kMaxSources), sources.data());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        logError("{}{}:generating sources failed! error = {:#x}\n\n", "ax::AudioEngineImpl::init", error);
        return false;
    }
    sourcesGenerated = true;
    // The whole pool starts out free; its 128 sources cap how many players can exist at once.
    unusedSources.assign(sources.begin(), sources.end());
    scheduler = Director::getInstance()->getScheduler();
    const std::string vendor = alText(AL_VENDOR);
    const std::string version = alText(AL_VERSION);
    enableDeviceEvents();
    disableStopOnDisconnect();
    stereoAnglesSupported = alIsExtensionPresent("AL_EXT_STEREO_ANGLES");
    // Nothing an absent extension left behind may fail the first sound.
    alGetError();
    AudioDecoderManager::init();
    logInfo("{}OpenAL was initialized successfully, vender:{}, version:{}\n", vendor, version);
    return true;
}

void AudioEngineImpl::enableDeviceEvents()
{
    // Without the extension, or one of its two functions, the engine simply stays on the device it
    // opened.
    if (!alcIsExtensionPresent(device, "ALC_SOFT_system_events"))
        return;
    auto control = reinterpret_cast<EventControlFunction>(alcGetProcAddress(device, "alcEventControlSOFT"));
    auto install = reinterpret_cast<EventCallbackFunction>(alcGetProcAddress(device, "alcEventCallbackSOFT"));
    if (!control || !install)
        return;
    control(1, &kEventTypeDefaultDeviceChanged, ALC_TRUE);
    install(onDeviceEvent, nullptr);
}

void AudioEngineImpl::disableStopOnDisconnect()
{
    // With this state disabled, sources keep playing through the loss of a device, so they can go
    // on after it is reopened.
    if (alIsExtensionPresent("AL_SOFT_hold_on_disconnect"))
        alDisable(kStopSourcesOnDisconnect);
}

// Takes the source that has been free the longest, as returned ones join at the back. Returns -1
// when all are in use.
int AudioEngineImpl::findValidSource()
{
    if (unusedSources.empty())
        return -1;
    const ALuint source = unusedSources.front();
    unusedSources.pop_front();
    return int(source);
}

int AudioEngineImpl::play2d(std::string_view filePath, bool loop, float volume, float time)
{
    if (!device)
        return AudioEngine::INVALID_AUDIO_ID;
    const int source = findValidSource();
    if (source == -1)
        return AudioEngine::INVALID_AUDIO_ID;
    auto player = std::make_unique<AudioPlayer>();
    player->setSource(ALuint(source));
    player->setLoop(loop);
    player->setVolume(volume);
    player->setStartTime(time);
    // Starts the decode if the file is new; further plays of the same path share one cache.
    AudioCache* cache = preload(filePath, nullptr);
    player->setCache(cache);
    int audioId = 0;
    {
        std::lock_guard lock(threadMutex);
        audioId = ++lastAudioId;
        // The player must be in the map before the callback is added below: the callback finds it
        // by id and may run at once.
        audioPlayers.emplace(audioId, std::move(player));
    }
    // The cache may be gone by the time this runs, so shared is captured as well and asked first;
    // the cache pointer is used only if it was not destroyed.
    cache->addPlayCallback([this, cache, audioId, shared = cache->getShared()] {
        if (shared->isDestroyed())
            markForRemoval(audioId);
        else
            startPlayer(cache, audioId);
    });
    // The update runs only while there are players; updatePlayers ends it once the map is empty.
    if (!scheduled) {
        scheduled = true;
        scheduler->scheduleSelectorForever(static_cast<SEL_SCHEDULE>(&AudioEngineImpl::update), this, kUpdateInterval, false);
    }
    return audioId;
}

void AudioEngineImpl::markForRemoval(int audioId)
{
    std::lock_guard lock(threadMutex);
    // Sets a mark and leaves the erasing to the next update, so a worker does not delete a player.
    if (AudioPlayer* player = findPlayer(audioId))
        player->markForRemoval();
}

void AudioEngineImpl::startPlayer(AudioCache* cache, int audioId)
{
    std::lock_guard lock(threadMutex);
    AudioPlayer* player = findPlayer(audioId);
    // The instance was stopped while its file was still decoding, so there is nothing left to
    // start.
    if (!player)
        return;
    // The decode ended without usable sound; the next update frees the source and the id.
    if (cache->getState() != AudioCache::State::READY) {
        player->markForRemoval();
        return;
    }
    // The facade's records have no lock, so the change of state is posted to the main thread. It
    // carries the id, not the player, which may be gone by then.
    if (player->play2d())
        scheduler->runOnMainThread([audioId] { AudioEngine::setPlaying(audioId); });
}

AudioCache* AudioEngineImpl::preload(std::string_view filePath, std::function<void(bool)> callback)
{
    // The key is the path as given, so two spellings of one file get two caches.
    auto found = audioCaches.find(filePath);
    AudioCache* cache = found != audioCaches.end() ? found->second.get() : nullptr;
    if (!cache) {
        auto created = std::make_unique<AudioCache>();
        cache = created.get();
        // The map owns the cache through a pointer, so its address holds when the map grows; the
        // task and the players rely on that.
        audioCaches.emplace(std::string(filePath), std::move(created));
        cache->setFullPath(FileUtils::getInstance()->fullPathForFilename(filePath));
        AudioEngine::addTask([cache, cacheId = cache->getId(), shared = cache->getShared()] {
            // A cache destroyed before its task started cancelled the task; it must not be touched.
            if (shared->claimTask())
                cache->readDataTask(cacheId);
        });
    }
    if (callback)
        cache->addLoadCallback(std::move(callback));
    return cache;
}

// The caller must hold threadMutex.
AudioPlayer* AudioEngineImpl::findPlayer(int audioId)
{
    auto found = audioPlayers.find(audioId);
    return found != audioPlayers.end() ? found->second.get() : nullptr;
}

AudioPlayer* AudioEngineImpl::lockedFind(int audioId)
{
    std::lock_guard lock(threadMutex);
    return findPlayer(audioId);
}

void AudioEngineImpl::setVolume(int audioId, float volume)
{
    AudioPlayer* player = lockedFind(audioId);
    if (!player)
        return;
    if (const ALenum error = player->setVolume(volume); error != AL_NO_ERROR)
        logError("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::setVolume", audioId, error);
}

void AudioEngineImpl::setPitch(int audioId, float pitch)
{
    AudioPlayer* player = lockedFind(audioId);
    if (!player)
        return;
    if (const ALenum error = player->setPitch(pitch); error != AL_NO_ERROR)
        logError("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::setPitch", audioId, error);
}

void AudioEngineImpl::setSourcePosition(int audioId, float x, float z)
{
    AudioPlayer* player = lockedFind(audioId);
    if (!player)
        return;
    const ALuint source = player->getSource();
    // Makes the position an offset from the listener, so (0, 0) is at the listener wherever it
    // stands.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, x, 0.0f, z);
    if (stereoAnglesSupported) {
        // OpenAL does not place stereo sounds by position, so their two channels are turned
        // instead. For x = 0 the angles are 30 and -30 degrees, for x = 1 they are 0 and -60, and
        // for x = -1 they are 60 and 0.
        const ALfloat angles[2] = {(1.0f - x) * kSixthOfPi, -(x + 1.0f) * kSixthOfPi};
        alSourcefv(source, AL_STEREO_ANGLES, angles);
    }
}

void AudioEngineImpl::stop(int audioId)
{
    std::lock_guard lock(threadMutex);
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return;
    player->destroy();
    // Cleans up now, not at the next tick, so the source can be used again by a play that follows
    // directly.
    updatePlayers(true);
}

void AudioEngineImpl::stopAll()
{
    std::lock_guard lock(threadMutex);
    // Stops each player first and then erases in one pass, as updatePlayers changes the map being
    // walked here.
    for (auto& [audioId, player] : audioPlayers)
        player->destroy();
    updatePlayers(true);
}

void AudioEngineImpl::uncacheAll()
{
    {
        std::lock_guard lock(threadMutex);
        // Detaches players that are still there, so none keeps a pointer to a cache about to be
        // deleted.
        for (auto& [audioId, player] : audioPlayers)
            player->setCache(nullptr);
    }
    // Without the engine lock: a decode that is ending still starts its players under it.
    audioCaches.clear();
}

void AudioEngineImpl::update(float)
{
    std::lock_guard lock(threadMutex);
    updatePlayers(false);
}

// Erases the players that are done and frees their sources. The caller must hold threadMutex.
void AudioEngineImpl::updatePlayers(bool forStop)
{
    for (auto it = audioPlayers.begin(); it != audioPlayers.end();) {
        AudioPlayer* player = it->second.get();
        // A player still waiting for its decode is not ready and stays, unless it was marked for
        // removal.
        if (!player->isMarkedForRemoval() && !(player->isReady() && player->isFinished())) {
            ++it;
            continue;
        }
        AudioEngine::remove(it->first);
        // Read before the erase, which deletes the player.
        const ALuint source = player->getSource();
        player->setCache(nullptr);
        it = audioPlayers.erase(it);
        // The source goes back after its player is gone, so the old player cannot touch it once
        // another has taken it.
        unusedSources.push_back(source);
    }
    // After a stop the update stays scheduled, and the next tick removes it if the map is still
    // empty; a play in between finds it running.
    if (!forStop && audioPlayers.empty() && scheduled) {
        scheduler->unscheduleSelector(static_cast<SEL_SCHEDULE>(&AudioEngineImpl::update), this);
        scheduled = false;
    }
}

}
