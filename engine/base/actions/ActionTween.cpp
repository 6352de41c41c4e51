/*
 * Feeds a named float to a delegate node, from one value to another over the duration. A target
 * that is not a delegate gets a warning at start, and each update then does nothing.
 */
#include "base/actions/ActionTween.h"

#include "base/actions/ActionTweenDelegate.h"
#include "base/Log.h"
#include "base/Node.h"

namespace ax {

ActionTween* ActionTween::create(float seconds, std::string_view key, float from, float to)
{
    auto* tween = new ActionTween();
    tween->initWithDuration(seconds);
    tween->key = key;
    tween->from = from;
    tween->to = to;
    tween->autorelease();
    return tween;
}

ActionTweenDelegate* ActionTween::delegate() const
{
    return dynamic_cast<ActionTweenDelegate*>(target);
}

void ActionTween::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    delta = to - from;
    if (newTarget && !delegate())
        logWarn("{}[ActionTween] Target is not a tween delegate; \"{}\" is left alone\n", key);
}

void ActionTween::update(float t)
{
    // Counted back from the end, so t = 1 gives exactly `to`: from 10 to 30, t = 0.25 gives 30 -
    // 0.75 * 20 = 15.
    if (ActionTweenDelegate* receiver = delegate())
        receiver->applyTweenValue(to - (1.0f - t) * delta, key);
}

}
