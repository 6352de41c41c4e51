#pragma once

#include <cstddef>
#include <vector>

#include "spine/runtime/HasRendererObject.h"
#include "spine/runtime/SpineObject.h"
#include "spine/runtime/Timeline.h"

namespace spine {

class Animation;
class AnimationState;
class Event;
class TrackEntry;

// Numbered as the skeleton nodes dispatch them.
enum class EventType { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };

using AnimationStateListener = void (*)(AnimationState* state, EventType type, TrackEntry* entry, Event* event);

// One animation played on a track: its timing, its mix from the entry it replaced, and the entries
// queued after it. Entries belong to the animation state; one must not be used after its dispose event.
class TrackEntry : public SpineObject, public HasRendererObject {
public:
    // How one of the entry's timelines applies while entries are mixed; chosen by the animation state.
    enum class TimelineMode { Subsequent, First, HoldSubsequent, HoldFirst, HoldMix };

    Animation* getAnimation() const { return animation; }
    int getTrackIndex() const { return trackIndex; }
    bool getLoop() const { return loop; }
    void setLoop(bool value) { loop = value; }

    // Seconds before the entry starts (for a queued entry: of the previous entry's track time).
    float getDelay() const { return delay; }
    void setDelay(float value) { delay = value; }
    float getTrackTime() const { return trackTime; }
    void setTrackTime(float value) { trackTime = value; }
    // The entry ends once its track time reaches this; never by default.
    float getTrackEnd() const { return trackEnd; }
    void setTrackEnd(float value) { trackEnd = value; }
    float getAnimationStart() const { return animationStart; }
    void setAnimationStart(float value) { animationStart = value; }
    // The animation's duration unless changed.
    float getAnimationEnd() const { return animationEnd; }
    void setAnimationEnd(float value) { animationEnd = value; }
    float getAnimationLast() const { return animationLast; }
    // The track time as a time of the animation (wrapped when looping).
    float getAnimationTime() const;
    float getTimeScale() const { return timeScale; }
    void setTimeScale(float value) { timeScale = value; }
    float getAlpha() const { return alpha; }
    void setAlpha(float value) { alpha = value; }

    float getMixTime() const { return mixTime; }
    void setMixTime(float value) { mixTime = value; }
    float getMixDuration() const { return mixDuration; }
    void setMixDuration(float value) { mixDuration = value; }
    MixBlend getMixBlend() const { return mixBlend; }
    void setMixBlend(MixBlend value) { mixBlend = value; }
    // Events, attachment and draw order keys of an entry being mixed away from apply only while the
    // mix is below these fractions.
    float eventThreshold = 0;
    float attachmentThreshold = 0;
    float drawOrderThreshold = 0;
    // The entry keeps the previous entry's pose under its own while mixing instead of fading it out.
    bool holdPrevious = false;

    TrackEntry* getNext() const { return next; }
    TrackEntry* getPrevious() const { return previous; }
    TrackEntry* getMixingFrom() const { return mixingFrom; }
    TrackEntry* getMixingTo() const { return mixingTo; }
    // True once the animation has played to its end at least once.
    bool isComplete() const { return trackTime >= animationEnd - animationStart; }
    // The track time at which the entry would complete next.
    float getTrackComplete() const;

    AnimationStateListener getListener() const { return listener; }
    void setListener(AnimationStateListener value) { listener = value; }

private:
    friend class AnimationState;

    TrackEntry() = default;

    Animation* animation = nullptr;
    TrackEntry* previous = nullptr;
    TrackEntry* next = nullptr;
    TrackEntry* mixingFrom = nullptr;
    TrackEntry* mixingTo = nullptr;
    AnimationStateListener listener = nullptr;
    int trackIndex = 0;
    bool loop = false;
    float delay = 0;
    float trackTime = 0;
    float trackLast = -1;
    float nextTrackLast = -1;
    float trackEnd = 0;
    float animationStart = 0;
    float animationEnd = 0;
    float animationLast = -1;
    float nextAnimationLast = -1;
    float timeScale = 1;
    float alpha = 1;
    float mixTime = 0;
    float mixDuration = 0;
    float interruptAlpha = 1;
    float totalAlpha = 0;
    MixBlend mixBlend = MixBlend::Replace;
    std::vector<TimelineMode> timelineModes;
    std::vector<TrackEntry*> timelineHoldMix;
};

}
