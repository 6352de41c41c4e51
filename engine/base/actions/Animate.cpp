/*
 * Turns the progress of an interval action into sprite frames. Setting the animation precomputes
 * the fraction of a loop at which each frame starts; update then shows, in order, the frames whose
 * start has been reached, with `nextFrame` marking where to go on. Finite animations take their
 * timing from the base class, while endless ones keep their own clock in step and wrap it. The
 * animation, the saved frame and the event are held by reference until replaced or destroyed.
 */
#include "base/actions/Animate.h"

#include <cmath>

#include "2d/Animation.h"
#include "2d/AnimationFrame.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrame.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/Log.h"

namespace ax {

namespace {

// Retains the new value before releasing the old one, so storing the object already held cannot
// free it. Null just empties the field.
template <typename T>
void retainAndStore(T*& field, T* value)
{
    if (value)
        value->retain();
    if (field)
        field->release();
    field = value;
}

}

Animate* Animate::create(Animation* animation)
{
    auto* animate = new Animate();
    if (!animate->initWithAnimation(animation)) {
        animate->release();
        return nullptr;
    }
    animate->autorelease();
    return animate;
}

Animate::~Animate()
{
    if (animation)
        animation->release();
    if (savedFrame)
        savedFrame->release();
    if (frameEvent)
        frameEvent->release();
}

bool Animate::initWithAnimation(Animation* newAnimation)
{
    if (!newAnimation) {
        logError("{}Animate::initWithAnimation: argument Animation must be non-nullptr\n");
        return false;
    }
    // Must come first: loopsPerRun and computeFrameStarts both read the stored animation.
    retainAndStore(animation, newAnimation);
    initWithDuration(float(loopsPerRun()) * newAnimation->getDuration());
    nextFrame = 0;
    retainAndStore(savedFrame, static_cast<SpriteFrame*>(nullptr));
    loopsDone = 0;
    computeFrameStarts();
    return true;
}

uint32_t Animate::loopsPerRun() const
{
    return animation->isEndless() ? 1 : animation->getLoops();
}

bool Animate::isDone() const
{
    return !animation->isEndless() && ActionInterval::isDone();
}

// Finite animations use the base timing. Endless ones are timed here, starting at 0 on the first
// tick whatever its dt.
void Animate::step(float dt)
{
    if (!animation->isEndless()) {
        ActionInterval::step(dt);
        return;
    }
    if (firstTick) {
        firstTick = false;
        elapsed = 0.0f;
    } else {
        elapsed += dt;
    }
    // A loop without length shows its last frame and stays there.
    if (!(duration > 0.0f)) {
        update(1.0f);
        return;
    }
    // With a duration of 1, an elapsed time of 2.3 wraps to 0.3 and the frames start over. Frames
    // of the old loop not yet shown by then are skipped.
    if (elapsed >= duration) {
        elapsed = std::fmod(elapsed, duration);
        nextFrame = 0;
    }
    update(elapsed / duration);
}

void Animate::computeFrameStarts()
{
    const float loopLength = animation->getDuration();
    const float totalUnits = animation->getTotalDelayUnits();
    frameStarts.clear();
    frameStarts.reserve(animation->getFrames().size());
    float unitsSoFar = 0.0f;
    for (const AnimationFrame* frame : animation->getFrames()) {
        // Without any delay there is no time to spread the frames over: all of them start at 0.
        const bool timed = loopLength > 0.0f && totalUnits > 0.0f;
        // Delay units 1, 2, 1 with a total of 4 give starts 0, 0.25 and 0.75.
        frameStarts.push_back(timed ? (loopLength / totalUnits * unitsSoFar) / loopLength : 0.0f);
        unitsSoFar += frame->getDelayUnits();
    }
}

Animate* Animate::clone() const
{
    return create(animation->clone());
}

Animate* Animate::reverse()
{
    std::vector<AnimationFrame*> reversed;
    const RetainedVector<AnimationFrame>& frames = animation->getFrames();
    reversed.reserve(frames.size());
    for (auto frame = frames.end(); frame != frames.begin();)
        reversed.push_back((*--frame)->clone());
    // The factory takes only frames, delay and loops, so the restore and endless flags are copied
    // separately below.
    Animation* backwards =
        Animation::createWithAnimationFrames(reversed, animation->getDelayPerUnit(), animation->getLoops());
    backwards->setRestoreOriginalFrame(animation->getRestoreOriginalFrame());
    backwards->setEndless(animation->isEndless());
    return create(backwards);
}

Sprite* Animate::targetSprite() const
{
    return dynamic_cast<Sprite*>(target);
}

void Animate::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    Sprite* sprite = targetSprite();
    if (newTarget && !sprite)
        logWarn("{}[Animate] Target is not a sprite; no frames are shown\n");
    // Lets go of the frame saved by an earlier run, so that stop cannot bring it back on another
    // start.
    retainAndStore(savedFrame, static_cast<SpriteFrame*>(nullptr));
    if (animation->getRestoreOriginalFrame() && sprite)
        retainAndStore(savedFrame, sprite->getSpriteFrame());
    loopsDone = 0;
    nextFrame = 0;
}

void Animate::restoreSavedFrame(Sprite* sprite)
{
    // The blend function is put back after the frame change, so the sprite keeps the one it had
    // whatever setSpriteFrame does to it.
    const BlendFunc blend = sprite->getBlendFunc();
    sprite->setSpriteFrame(savedFrame);
    sprite->setBlendFunc(blend);
}

void Animate::stop()
{
    Sprite* sprite = targetSprite();
    if (animation->getRestoreOriginalFrame() && sprite)
        restoreSavedFrame(sprite);
    ActionInterval::stop();
}

void Animate::update(float t)
{
    Sprite* sprite = targetSprite();
    if (!sprite)
        return;
    if (t < 1.0f) {
        // With 3 loops, t = 0.5 gives 1.5: the second loop begins, `nextFrame` returns to 0 and t
        // becomes 0.5 within that loop. At t = 1 this is skipped, so the last loop runs out to its
        // final frame instead of wrapping to 0.
        const float loopProgress = float(loopsPerRun()) * t;
        if (uint32_t(loopProgress) > loopsDone) {
            nextFrame = 0;
            ++loopsDone;
        }
        t = std::fmod(loopProgress, 1.0f);
    }
    // Sizes are re-read: a frame listener may have changed the animation.
    for (size_t i = size_t(nextFrame); i < frameStarts.size() && i < animation->getFrames().size(); ++i) {
        // A long tick passes several starts at once; each of those frames is still shown and
        // announced in turn.
        if (!(frameStarts[i] <= t))
            break;
        showFrame(sprite, i);
        nextFrame = int32_t(i + 1);
    }
}

void Animate::showFrame(Sprite* sprite, size_t index)
{
    AnimationFrame* frame = animation->getFrames()[index];
    const BlendFunc blend = sprite->getBlendFunc();
    currentFrame = int32_t(index);
    sprite->setSpriteFrame(frame->getSpriteFrame());
    sprite->setBlendFunc(blend);
    if (frame->getUserInfo().empty())
        return;
    // The listener may drop the animation's frames; the event still points into this one.
    frame->retain();
    announceFrame(sprite, frame->getUserInfo());
    frame->release();
}

void Animate::announceFrame(Sprite* sprite, const ValueMap& userInfo)
{
    // Created at the first announcement and reused for later ones. Its user data points at a
    // member that the next announcement overwrites, so listeners should copy what they want to
    // keep.
    if (!frameEvent)
        frameEvent = new EventCustom(FRAME_DISPLAYED_EVENT);
    frameEventInfo.target = sprite;
    frameEventInfo.frameUserInfo = &userInfo;
    frameEvent->setUserData(&frameEventInfo);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(frameEvent);
}

}
