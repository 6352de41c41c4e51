#pragma once

#include <functional>
#include <string_view>

#include "spine/SkeletonRenderer.h"
#include "spine/runtime/TrackEntry.h"

namespace spine {

class Animation;
class AnimationState;
class Event;

// A skeleton node with an animation state: tracks of mixed animations applied every frame, whose
// start, interrupt, end, complete, dispose and keyed events reach the node's listeners. Main thread
// only; listeners run from within the state's update, apply and animation calls.
class SkeletonAnimation : public SkeletonRenderer {
public:
    using EntryListener = std::function<void(TrackEntry*)>;
    using EventListener = std::function<void(TrackEntry*, Event*)>;
    using UpdateListener = std::function<void(SkeletonAnimation*)>;

    // Callables that one track entry carries for itself.
    struct TrackEntryListeners {
        EntryListener startListener;
        EntryListener interruptListener;
        EntryListener endListener;
        EntryListener disposeListener;
        EntryListener completeListener;
        EventListener eventListener;
    };

    // The game shares one skeleton data between its nodes and passes false.
    static SkeletonAnimation* createWithData(SkeletonData* data, bool ownsData = false);

    ~SkeletonAnimation() override;

    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    void update(float dt) override;

    AnimationState* getState() const { return state; }
    Animation* findAnimation(std::string_view name) const;
    static constexpr int kMaxTrackIndex = 1023;

    // Null, with a warning, when the skeleton has no animation of that name or the track index lies
    // outside 0 to kMaxTrackIndex; the tracks stay as they were.
    TrackEntry* setAnimation(int trackIndex, std::string_view name, bool loop);
    TrackEntry* addAnimation(int trackIndex, std::string_view name, bool loop, float delay = 0);
    // Nothing is set when either name is not an animation of the skeleton.
    void setMix(std::string_view fromName, std::string_view toName, float duration);

    void setStartListener(EntryListener listener) { listeners.startListener = std::move(listener); }
    void setInterruptListener(EntryListener listener) { listeners.interruptListener = std::move(listener); }
    void setEndListener(EntryListener listener) { listeners.endListener = std::move(listener); }
    void setDisposeListener(EntryListener listener) { listeners.disposeListener = std::move(listener); }
    void setCompleteListener(EntryListener listener) { listeners.completeListener = std::move(listener); }
    void setEventListener(EventListener listener) { listeners.eventListener = std::move(listener); }
    void setPreUpdateListener(UpdateListener listener) { preUpdateListener = std::move(listener); }
    void setPostUpdateListener(UpdateListener listener) { postUpdateListener = std::move(listener); }
    // The entry keeps the listeners until it is disposed.
    void setTrackEntryListeners(TrackEntry* entry, TrackEntryListeners listeners);

    void setUpdateOnlyIfVisible(bool value) { updateOnlyIfVisible = value; }

    virtual void onAnimationStateEvent(TrackEntry* entry, EventType kind, Event* event);
    virtual void onTrackEntryEvent(TrackEntry* entry, EventType kind, Event* event);

protected:
    SkeletonAnimation() = default;
    void initialize() override;

private:
    static bool isTrackIndexInRange(int trackIndex);
    static void animationStateCallback(AnimationState* state, EventType kind, TrackEntry* entry, Event* event);
    static void trackEntryCallback(AnimationState* state, EventType kind, TrackEntry* entry, Event* event);

    AnimationState* state = nullptr;
    bool ownsAnimationStateData = false;
    bool updateOnlyIfVisible = false;
    bool firstDraw = true;
    TrackEntryListeners listeners;
    UpdateListener preUpdateListener;
    UpdateListener postUpdateListener;
};

}
