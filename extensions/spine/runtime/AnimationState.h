#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "spine/runtime/HasRendererObject.h"
#include "spine/runtime/SpineObject.h"
#include "spine/runtime/TrackEntry.h"

namespace spine {

class Animation;
class AnimationStateData;
class Skeleton;

// Tracks of animations applied to skeletons each frame. Each track plays its current entry, mixing in
// from the entry it replaced over the mix duration, and starts queued entries after their delays. Start,
// interrupt, end, complete, dispose and keyed events go to the state's listener and the entry's own,
// after the call that caused them has finished its work. An entry a call returned stays readable until
// the next call that delivers events, even when a listener disposed it.
class AnimationState : public SpineObject, public HasRendererObject {
public:
    // The data must outlive every call to the state, but not the state itself.
    explicit AnimationState(AnimationStateData* data);
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;
    ~AnimationState() override;

    AnimationStateData* getData() const { return data; }
    const std::vector<TrackEntry*>& getTracks() const { return tracks; }
    TrackEntry* getCurrent(size_t trackIndex) const { return trackIndex < tracks.size() ? tracks[trackIndex] : nullptr; }
    float getTimeScale() const { return timeScale; }
    void setTimeScale(float value) { timeScale = value; }
    void setListener(AnimationStateListener value) { listener = value; }

    // Advances every track by delta seconds (times the state's time scale).
    void update(float delta);
    // Poses the skeleton from every track; false when no track applied anything.
    bool apply(Skeleton& skeleton);

    // Plays the animation on the track now, mixing from the current entry; queued entries are dropped.
    // Null when the skeleton data has no animation of that name.
    TrackEntry* setAnimation(size_t trackIndex, std::string_view animationName, bool loop);
    TrackEntry* setAnimation(size_t trackIndex, Animation* animation, bool loop);
    // Queues the animation after the track's last entry. A delay of 0 or less counts from the end of
    // the previous entry's animation, less the mix duration.
    TrackEntry* addAnimation(size_t trackIndex, std::string_view animationName, bool loop, float delay);
    TrackEntry* addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay);
    void clearTrack(size_t trackIndex);
    void clearTracks();

private:
    struct QueuedEvent {
        EventType type;
        TrackEntry* entry;
        Event* event;
    };

    TrackEntry* newEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last);
    void setCurrent(size_t trackIndex, TrackEntry* current, bool interrupt);
    TrackEntry*& track(size_t trackIndex);
    void disposeNext(TrackEntry* entry);
    bool updateMixingFrom(TrackEntry* to, float delta);
    float applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend);
    void applyTimelines(TrackEntry* entry, Skeleton& skeleton, float alpha, MixBlend blend);
    void queueEvents(TrackEntry* entry, float animationTime);
    void computeTimelineModes();
    void computeHold(TrackEntry* entry);

    void queue(EventType type, TrackEntry* entry, Event* event = nullptr);
    void drain();
    void freeDisposed();

    AnimationStateData* data;
    std::vector<TrackEntry*> tracks;
    std::vector<Event*> firedEvents;
    std::vector<QueuedEvent> queued;
    std::vector<TrackEntry*> disposed;
    std::unordered_set<PropertyId> propertyIds;
    AnimationStateListener listener = nullptr;
    float timeScale = 1;
    bool animationsChanged = false;
    bool draining = false;
};

}
