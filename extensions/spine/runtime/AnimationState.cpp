#include "spine/runtime/AnimationState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>

#include "spine/runtime/Animation.h"
#include "spine/runtime/AnimationStateData.h"
#include "spine/runtime/Event.h"
#include "spine/runtime/SkeletonData.h"

namespace spine {

namespace {

Property kindOf(const Timeline& timeline)
{
    return static_cast<Property>(timeline.getPropertyIds().front() >> 32);
}

// Entries that are only ever added on top of others get no modes.
TrackEntry::TimelineMode modeOf(const std::vector<TrackEntry::TimelineMode>& modes, size_t index)
{
    return index < modes.size() ? modes[index] : TrackEntry::TimelineMode::Subsequent;
}

}

AnimationState::AnimationState(AnimationStateData* data) : data(data) {}

// Entries go without events: the listeners' owner may already be gone, and the data too.
AnimationState::~AnimationState()
{
    std::unordered_set<TrackEntry*> entries;
    for (TrackEntry* current : tracks) {
        for (TrackEntry* entry = current; entry; entry = entry->mixingFrom)
            entries.insert(entry);
        for (TrackEntry* entry = current ? current->next : nullptr; entry; entry = entry->next)
            entries.insert(entry);
    }
    for (TrackEntry* entry : entries)
        delete entry;
    freeDisposed();
}

void AnimationState::freeDisposed()
{
    for (TrackEntry* entry : disposed)
        delete entry;
    disposed.clear();
}

TrackEntry*& AnimationState::track(size_t trackIndex)
{
    if (trackIndex >= tracks.size())
        tracks.resize(trackIndex + 1, nullptr);
    return tracks[trackIndex];
}

void AnimationState::update(float delta)
{
    delta *= timeScale;
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackEntry* current = tracks[i];
        if (!current)
            continue;
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0)
                continue;
            currentDelta = -current->delay;
            current->delay = 0;
        }
        if (TrackEntry* next = current->next) {
            // The queued entry starts once the current one's track time has passed its delay; the
            // time past that point carries over into the new entry.
            const float nextTime = current->trackLast - next->delay;
            if (nextTime >= 0) {
                next->delay = 0;
                next->trackTime += current->timeScale == 0 ? 0 : (nextTime / current->timeScale + delta) * next->timeScale;
                current->trackTime += currentDelta;
                current->next = nullptr;
                setCurrent(i, next, true);
                for (TrackEntry* entry = next; entry->mixingFrom; entry = entry->mixingFrom)
                    entry->mixTime += delta;
                continue;
            }
        } else if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
            tracks[i] = nullptr;
            queue(EventType::End, current);
            disposeNext(current);
            continue;
        }
        if (current->mixingFrom && updateMixingFrom(current, delta)) {
            // The last entry may already have been dropped by the mix update itself.
            TrackEntry* from = current->mixingFrom;
            current->mixingFrom = nullptr;
            if (from)
                from->mixingTo = nullptr;
            for (; from; from = from->mixingFrom)
                queue(EventType::End, from);
        }
        current->trackTime += currentDelta;
    }
    drain();
}

// True when every entry `to` mixes from has finished.
bool AnimationState::updateMixingFrom(TrackEntry* to, float delta)
{
    TrackEntry* from = to->mixingFrom;
    if (!from)
        return true;
    const bool finished = updateMixingFrom(from, delta);
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    // The mix must have been applied at least once at its end, so keys the new entry lacks are back
    // at the setup pose.
    if (to->mixTime > 0 && to->mixTime >= to->mixDuration) {
        if (from->totalAlpha == 0 || to->mixDuration == 0) {
            to->mixingFrom = from->mixingFrom;
            if (from->mixingFrom)
                from->mixingFrom->mixingTo = to;
            to->interruptAlpha = from->interruptAlpha;
            queue(EventType::End, from);
        }
        return finished;
    }
    from->trackTime += delta * from->timeScale;
    to->mixTime += delta;
    return false;
}

bool AnimationState::apply(Skeleton& skeleton)
{
    if (animationsChanged)
        computeTimelineModes();
    bool applied = false;
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackEntry* current = tracks[i];
        if (!current || current->delay > 0)
            continue;
        applied = true;
        const MixBlend blend = i == 0 ? MixBlend::First : current->mixBlend;
        float alpha = current->alpha;
        if (current->mixingFrom)
            alpha *= applyMixingFrom(current, skeleton, blend);
        else if (current->trackTime >= current->trackEnd && !current->next)
            alpha = 0;
        applyTimelines(current, skeleton, alpha, blend);
    }
    drain();
    return applied;
}

void AnimationState::applyTimelines(TrackEntry* entry, Skeleton& skeleton, float alpha, MixBlend blend)
{
    const float animationLast = entry->animationLast;
    const float animationTime = entry->getAnimationTime();
    const auto& timelines = entry->animation->getTimelines();
    // The first track at full weight, or an added track, needs no per-timeline blending.
    const bool uniform = (entry->trackIndex == 0 && alpha == 1) || blend == MixBlend::Add;
    for (size_t i = 0; i < timelines.size(); ++i) {
        const MixBlend timelineBlend = uniform || modeOf(entry->timelineModes, i) == TrackEntry::TimelineMode::Subsequent ? blend : MixBlend::Setup;
        timelines[i]->apply(skeleton, animationLast, animationTime, &firedEvents, alpha, timelineBlend, MixDirection::In);
    }
    queueEvents(entry, animationTime);
    firedEvents.clear();
    entry->nextAnimationLast = animationTime;
    entry->nextTrackLast = entry->trackTime;
}

// Applies the entries `to` mixes from, oldest first, fading them out; returns how far `to` has mixed in.
float AnimationState::applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend)
{
    using Mode = TrackEntry::TimelineMode;
    TrackEntry* from = to->mixingFrom;
    if (from->mixingFrom)
        applyMixingFrom(from, skeleton, blend);

    float mix;
    if (to->mixDuration == 0) {
        mix = 1;
        if (blend == MixBlend::First)
            blend = MixBlend::Setup;
    } else {
        mix = std::min(1.0f, to->mixTime / to->mixDuration);
        if (blend != MixBlend::First)
            blend = from->mixBlend;
    }
    const bool attachments = mix < from->attachmentThreshold;
    const bool drawOrder = mix < from->drawOrderThreshold;
    std::vector<Event*>* events = mix < from->eventThreshold ? &firedEvents : nullptr;
    const float animationLast = from->animationLast;
    const float animationTime = from->getAnimationTime();
    const float alphaHold = from->alpha * to->interruptAlpha;
    const float alphaMix = alphaHold * (1 - mix);
    const auto& timelines = from->animation->getTimelines();

    from->totalAlpha = 0;
    for (size_t i = 0; i < timelines.size(); ++i) {
        Timeline& timeline = *timelines[i];
        MixBlend timelineBlend = blend;
        float alpha = alphaMix;
        const Mode mode = modeOf(from->timelineModes, i);
        if (blend != MixBlend::Add) {
            switch (mode) {
            case Mode::Subsequent:
                break;
            case Mode::First:
                timelineBlend = MixBlend::Setup;
                break;
            case Mode::HoldSubsequent:
                alpha = alphaHold;
                break;
            case Mode::HoldFirst:
                timelineBlend = MixBlend::Setup;
                alpha = alphaHold;
                break;
            case Mode::HoldMix: {
                const TrackEntry* holdMix = from->timelineHoldMix[i];
                timelineBlend = MixBlend::Setup;
                alpha = alphaHold * std::max(0.0f, 1 - holdMix->mixTime / holdMix->mixDuration);
                break;
            }
            }
        }
        from->totalAlpha += alpha;
        MixDirection direction = MixDirection::Out;
        const Property kind = kindOf(timeline);
        if (kind == Property::Attachment && attachments)
            direction = MixDirection::In;
        if (kind == Property::DrawOrder && blend != MixBlend::Add) {
            if (!drawOrder && mode == Mode::Subsequent)
                continue;
            if (drawOrder && timelineBlend == MixBlend::Setup)
                direction = MixDirection::In;
        }
        timeline.apply(skeleton, animationLast, animationTime, events, alpha, timelineBlend, direction);
    }
    if (to->mixDuration > 0)
        queueEvents(from, animationTime);
    firedEvents.clear();
    from->nextAnimationLast = animationTime;
    from->nextTrackLast = from->trackTime;
    return mix;
}

// Keyed events of this apply and the complete event, in time order: when the animation looped, the
// events before the loop point, then complete, then those after it.
void AnimationState::queueEvents(TrackEntry* entry, float animationTime)
{
    const float start = entry->animationStart;
    const float end = entry->animationEnd;
    const float duration = end - start;
    const bool wrapped = entry->loop && entry->animationLast > animationTime;
    bool complete;
    if (entry->loop)
        complete = duration == 0 || std::floor(entry->trackTime / duration) > std::floor(std::max(entry->trackLast, 0.0f) / duration);
    else
        complete = animationTime >= end && entry->animationLast < end;
    auto inRange = [&](const Event* event) { return event->time >= start && event->time <= end; };
    for (Event* event : firedEvents)
        if (inRange(event) && (!wrapped || event->time > animationTime))
            queue(EventType::Event, entry, event);
    if (complete)
        queue(EventType::Complete, entry);
    if (wrapped)
        for (Event* event : firedEvents)
            if (inRange(event) && event->time <= animationTime)
                queue(EventType::Event, entry, event);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, std::string_view animationName, bool loop)
{
    return setAnimation(trackIndex, data->getSkeletonData()->findAnimation(animationName), loop);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, Animation* animation, bool loop)
{
    if (!animation)
        return nullptr;
    bool interrupt = true;
    TrackEntry* current = track(trackIndex);
    if (current) {
        if (current->nextTrackLast == -1) {
            // Never applied: replaced outright, so the new entry mixes from what it mixed from.
            tracks[trackIndex] = current->mixingFrom;
            queue(EventType::Interrupt, current);
            queue(EventType::End, current);
            disposeNext(current);
            current = current->mixingFrom;
            interrupt = false;
        } else
            disposeNext(current);
    }
    TrackEntry* entry = newEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry, interrupt);
    drain();
    return entry;
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, std::string_view animationName, bool loop, float delay)
{
    return addAnimation(trackIndex, data->getSkeletonData()->findAnimation(animationName), loop, delay);
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay)
{
    if (!animation)
        return nullptr;
    TrackEntry* last = track(trackIndex);
    while (last && last->next)
        last = last->next;
    TrackEntry* entry = newEntry(trackIndex, animation, loop, last);
    if (last) {
        last->next = entry;
        entry->previous = last;
        if (delay <= 0)
            delay = std::max(delay + last->getTrackComplete() - entry->mixDuration, 0.0f);
        entry->delay = delay;
        return entry;
    }
    // Set before the listeners hear of the entry: one of them may replace it.
    entry->delay = std::max(delay, 0.0f);
    setCurrent(trackIndex, entry, true);
    drain();
    return entry;
}

void AnimationState::clearTrack(size_t trackIndex)
{
    TrackEntry* current = getCurrent(trackIndex);
    if (!current)
        return;
    queue(EventType::End, current);
    disposeNext(current);
    for (TrackEntry* entry = current; entry->mixingFrom;) {
        TrackEntry* from = entry->mixingFrom;
        queue(EventType::End, from);
        entry->mixingFrom = nullptr;
        entry->mixingTo = nullptr;
        entry = from;
    }
    tracks[trackIndex] = nullptr;
    drain();
}

void AnimationState::clearTracks()
{
    for (size_t i = 0; i < tracks.size(); ++i)
        clearTrack(i);
}

TrackEntry* AnimationState::newEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last)
{
    auto* entry = new TrackEntry();
    entry->trackIndex = static_cast<int>(trackIndex);
    entry->animation = animation;
    entry->loop = loop;
    entry->animationEnd = animation->getDuration();
    entry->trackEnd = FLT_MAX;
    entry->mixDuration = last ? data->getMix(last->animation, animation) : 0;
    return entry;
}

void AnimationState::setCurrent(size_t trackIndex, TrackEntry* current, bool interrupt)
{
    TrackEntry*& slot = track(trackIndex);
    TrackEntry* from = slot;
    slot = current;
    current->previous = nullptr;
    if (from) {
        if (interrupt)
            queue(EventType::Interrupt, from);
        current->mixingFrom = from;
        from->mixingTo = current;
        current->mixTime = 0;
        // An entry interrupted while still mixing in passes on only as much as it had mixed in.
        if (from->mixingFrom && from->mixDuration > 0)
            current->interruptAlpha *= std::min(1.0f, from->mixTime / from->mixDuration);
    }
    queue(EventType::Start, current);
    animationsChanged = true;
}

void AnimationState::disposeNext(TrackEntry* entry)
{
    for (TrackEntry* next = entry->next; next; next = next->next)
        queue(EventType::Dispose, next);
    entry->next = nullptr;
}

void AnimationState::computeTimelineModes()
{
    animationsChanged = false;
    propertyIds.clear();
    for (TrackEntry* current : tracks) {
        if (!current)
            continue;
        TrackEntry* entry = current;
        while (entry->mixingFrom)
            entry = entry->mixingFrom;
        for (; entry; entry = entry->mixingTo)
            if (!entry->mixingTo || entry->mixBlend != MixBlend::Add)
                computeHold(entry);
    }
}

// The oldest entry on a track claims each property first. A property the entry mixed to also keys is
// held at full weight under it (the newer entry cross-fades over it); others fade to the setup pose.
void AnimationState::computeHold(TrackEntry* entry)
{
    using Mode = TrackEntry::TimelineMode;
    const TrackEntry* to = entry->mixingTo;
    const auto& timelines = entry->animation->getTimelines();
    entry->timelineModes.assign(timelines.size(), Mode::First);
    entry->timelineHoldMix.assign(timelines.size(), nullptr);
    auto claim = [this](const Timeline& timeline) {
        bool claimed = false;
        for (PropertyId id : timeline.getPropertyIds())
            claimed |= propertyIds.insert(id).second;
        return claimed;
    };
    for (size_t i = 0; i < timelines.size(); ++i) {
        const Timeline& timeline = *timelines[i];
        const bool claimed = claim(timeline);
        if (to && to->holdPrevious) {
            entry->timelineModes[i] = claimed ? Mode::HoldFirst : Mode::HoldSubsequent;
            continue;
        }
        const Property kind = kindOf(timeline);
        if (!claimed)
            entry->timelineModes[i] = Mode::Subsequent;
        else if (!to || kind == Property::Attachment || kind == Property::DrawOrder || kind == Property::Event
            || !to->animation->hasTimeline(timeline.getPropertyIds()))
            entry->timelineModes[i] = Mode::First;
        else {
            entry->timelineModes[i] = Mode::HoldFirst;
            // Held until an entry further on, which lacks the property, has mixed in.
            for (TrackEntry* next = to->mixingTo; next; next = next->mixingTo) {
                if (next->animation->hasTimeline(timeline.getPropertyIds()))
                    continue;
                if (next->mixDuration > 0) {
                    entry->timelineModes[i] = Mode::HoldMix;
                    entry->timelineHoldMix[i] = next;
                }
                break;
            }
        }
    }
}

void AnimationState::queue(EventType type, TrackEntry* entry, Event* event)
{
    queued.push_back({type, entry, event});
    if (type != EventType::End)
        return;
    queued.push_back({EventType::Dispose, entry, nullptr});
    // An ended entry leaves the mixing chain; the hold-mix links that point at it must be found again
    // before the next apply reads them, since the entry is freed two drains later.
    animationsChanged = true;
}

// Listeners may call back into the state; what they cause is queued and delivered in this same loop.
// Disposed entries are freed only when the next outermost drain begins, so that the entry a call
// returns, and every entry a listener was handed, stays readable after a listener replaced it.
void AnimationState::drain()
{
    if (draining)
        return;
    draining = true;
    freeDisposed();
    for (size_t i = 0; i < queued.size(); ++i) {
        const QueuedEvent item = queued[i];
        if (item.entry->listener)
            item.entry->listener(this, item.type, item.entry, item.event);
        if (listener)
            listener(this, item.type, item.entry, item.event);
        if (item.type == EventType::Dispose)
            disposed.push_back(item.entry);
    }
    queued.clear();
    draining = false;
}

}
