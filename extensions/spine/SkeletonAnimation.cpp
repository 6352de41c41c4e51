/*
 * Drives a skeleton with an animation state and passes the state's events on to listeners. Each
 * update advances the state, applies it to the skeleton and recomputes the world transforms that
 * the base class draws from. Events come back through two static callbacks that find the node in
 * the state's renderer object: one serves the node's own listeners, the other those attached to a
 * single track entry, and both end in the same dispatch function.
 */
#include "spine/SkeletonAnimation.h"

#include "base/Log.h"
#include "spine/runtime/AnimationState.h"
#include "spine/runtime/AnimationStateData.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonData.h"

namespace spine {

namespace {

void dispatch(const SkeletonAnimation::TrackEntryListeners& listeners, TrackEntry* entry, EventType kind, Event* event)
{
    // Unset listeners are empty functions, and calling one would throw.
    auto call = [entry](const SkeletonAnimation::EntryListener& listener) {
        if (listener)
            listener(entry);
    };
    switch (kind) {
    case EventType::Start:
        call(listeners.startListener);
        break;
    case EventType::Interrupt:
        call(listeners.interruptListener);
        break;
    case EventType::End:
        call(listeners.endListener);
        break;
    case EventType::Complete:
        call(listeners.completeListener);
        break;
    case EventType::Dispose:
        call(listeners.disposeListener);
        break;
    case EventType::Event:
        if (listeners.eventListener)
            listeners.eventListener(entry, event);
        break;
    }
}

// Deleter handed to the entry with its listeners, since the entry knows them as a bare pointer.
void deleteTrackEntryListeners(void* listeners)
{
    delete static_cast<SkeletonAnimation::TrackEntryListeners*>(listeners);
}

}

SkeletonAnimation* SkeletonAnimation::createWithData(SkeletonData* data, bool ownsData)
{
    auto* node = new SkeletonAnimation();
    node->initWithData(data, ownsData);
    node->autorelease();
    return node;
}

SkeletonAnimation::~SkeletonAnimation()
{
    // No field keeps the data, so it is reached through the state before the state is deleted.
    if (ownsAnimationStateData)
        delete state->getData();
    delete state;
}

void SkeletonAnimation::initialize()
{
    SkeletonRenderer::initialize();
    ownsAnimationStateData = true;
    updateOnlyIfVisible = false;
    state = new AnimationState(new AnimationStateData(&getSkeleton()->getData()));
    // Both static callbacks cast this pointer back to the node, so it must be set before events
    // can fire.
    state->setRendererObject(this);
    state->setListener(animationStateCallback);
    firstDraw = true;
}

void SkeletonAnimation::animationStateCallback(AnimationState* state, EventType kind, TrackEntry* entry, Event* event)
{
    static_cast<SkeletonAnimation*>(state->getRendererObject())->onAnimationStateEvent(entry, kind, event);
}

void SkeletonAnimation::trackEntryCallback(AnimationState* state, EventType kind, TrackEntry* entry, Event* event)
{
    static_cast<SkeletonAnimation*>(state->getRendererObject())->onTrackEntryEvent(entry, kind, event);
}

void SkeletonAnimation::update(float dt)
{
    if (updateOnlyIfVisible && !isVisible())
        return;
    SkeletonRenderer::update(dt);
    // Read before the listener runs, so a time scale changed there counts from the next update.
    const float scale = getTimeScale();
    if (preUpdateListener)
        preUpdateListener(this);
    const float delta = dt * scale;
    Skeleton* skeleton = getSkeleton();
    // The order matters: time moves first, then the pose is written to the bones, then world
    // transforms are derived from them.
    state->update(delta);
    state->apply(*skeleton);
    skeleton->update(delta);
    skeleton->updateWorldTransform(Physics::Update);
    if (postUpdateListener)
        postUpdateListener(this);
}

void SkeletonAnimation::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    if (firstDraw) {
        firstDraw = false;
        // A node drawn before its first scheduled update would show the setup pose; a step of zero
        // applies the animation without moving time.
        update(0);
    }
    SkeletonRenderer::draw(renderer, transform, flags);
}

Animation* SkeletonAnimation::findAnimation(std::string_view name) const
{
    return getSkeleton()->getData().findAnimation(name);
}

bool SkeletonAnimation::isTrackIndexInRange(int trackIndex)
{
    // Tracks are a dense array: an index far out would allocate every track before it.
    if (trackIndex >= 0 && trackIndex <= kMaxTrackIndex)
        return true;
    ax::logWarn("{}[SkeletonAnimation] track index {} is outside 0 to {}\n", trackIndex, kMaxTrackIndex);
    return false;
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, std::string_view name, bool loop)
{
    if (!isTrackIndexInRange(trackIndex))
        return nullptr;
    Animation* animation = findAnimation(name);
    if (!animation) {
        ax::logWarn("{}Spine: Animation not found: {}\n", name);
        return nullptr;
    }
    // Negative indices were turned away above; cast to size_t, -1 would become a huge track
    // number.
    return state->setAnimation(static_cast<size_t>(trackIndex), animation, loop);
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, std::string_view name, bool loop, float delay)
{
    if (!isTrackIndexInRange(trackIndex))
        return nullptr;
    Animation* animation = findAnimation(name);
    if (!animation) {
        ax::logWarn("{}Spine: Animation not found: {}\n", name);
        return nullptr;
    }
    return state->addAnimation(static_cast<size_t>(trackIndex), animation, loop, delay);
}

void SkeletonAnimation::setMix(std::string_view fromName, std::string_view toName, float duration)
{
    state->getData()->setMix(fromName, toName, duration);
}

void SkeletonAnimation::setTrackEntryListeners(TrackEntry* entry, TrackEntryListeners listeners)
{
    // The renderer object slot of the entry is taken by the listeners, so nothing else may store a
    // pointer there.
    entry->setRendererObject(new TrackEntryListeners(std::move(listeners)), deleteTrackEntryListeners);
    entry->setListener(trackEntryCallback);
}

void SkeletonAnimation::onAnimationStateEvent(TrackEntry* entry, EventType kind, Event* event)
{
    dispatch(listeners, entry, kind, event);
}

void SkeletonAnimation::onTrackEntryEvent(TrackEntry* entry, EventType kind, Event* event)
{
    if (!entry->getRendererObject())
        return;
    dispatch(*static_cast<TrackEntryListeners*>(entry->getRendererObject()), entry, kind, event);
}

}
