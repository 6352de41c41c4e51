/*
 * Plays two actions as one by splitting the progress from 0 to 1 at splitPoint, the first action's
 * share of the total duration. create folds a longer list into nested pairs. startWithTarget only
 * computes the split; update starts, runs and stops the parts as progress reaches them and
 * remembers in lastIndex which one is active. stop relies on that index to end only the part in
 * progress.
 */
#include "base/actions/Sequence.h"

#include <limits>

#include "base/actions/ActionInstant.h"
#include "base/actions/ActionPairChain.h"
#include "base/Log.h"

namespace ax {

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    auto* sequence = new Sequence();
    if (!sequence->initWithTwoActions(first, second)) {
        sequence->release();
        return nullptr;
    }
    sequence->autorelease();
    return sequence;
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    return chainActionPairs<Sequence>(actions);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        logError("{}Sequence::initWithTwoActions error: action is nullptr!!\n");
        return false;
    }
    initWithDuration(first->getDuration() + second->getDuration());
    first->retain();
    second->retain();
    _actions = {first, second};
    return true;
}

Sequence::~Sequence()
{
    for (FiniteTimeAction* action : _actions) {
        // Both entries are still null when initWithTwoActions refused its arguments.
        if (action)
            action->release();
    }
}

Sequence* Sequence::clone() const
{
    if (!_actions[0] || !_actions[1])
        return nullptr;
    return createWithTwoActions(_actions[0]->clone(), _actions[1]->clone());
}

Sequence* Sequence::reverse()
{
    if (!_actions[0] || !_actions[1])
        return nullptr;
    // Played backwards, the second action comes first. A part without a reverse yields null, so
    // the whole reverse fails and returns null.
    return createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse());
}

bool Sequence::isDone() const
{
    // An instant last part must have run before the sequence counts as done.
    if (dynamic_cast<ActionInstant*>(_actions[1]))
        return done && _actions[1]->isDone();
    return done;
}

void Sequence::startWithTarget(Node* newTarget)
{
    if (!newTarget) {
        logError("{}Sequence::startWithTarget error: target is nullptr!\n");
        return;
    }
    if (!_actions[0] || !_actions[1]) {
        logError("{}Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!\n");
        return;
    }
    constexpr float epsilon = std::numeric_limits<float>::epsilon();
    // Durations 1 and 3 give a split at 0.25; progress 0.5 is then (0.5 - 0.25) / 0.75 = 0.333 of
    // the second part.
    if (duration > epsilon)
        splitPoint = _actions[0]->getDuration() > epsilon ? _actions[0]->getDuration() / duration : 0.0f;
    ActionInterval::startWithTarget(newTarget);
    lastIndex = -1;
}

void Sequence::stop()
{
    if (lastIndex != -1)
        _actions[lastIndex]->stop();
    ActionInterval::stop();
}

void Sequence::finishFirstPart()
{
    // A frame that jumps past the split point, or skips the first part, still ends it at progress 1.
    if (lastIndex == -1)
        _actions[0]->startWithTarget(target);
    _actions[0]->update(1.0f);
    _actions[0]->stop();
}

void Sequence::update(float t)
{
    int32_t found = 0;
    float local = 1.0f;
    if (t < splitPoint) {
        if (splitPoint != 0.0f)
            local = t / splitPoint;
        // Progress has gone back across the split: the second part is rewound to its beginning
        // before the first starts again.
        if (lastIndex == 1) {
            _actions[1]->update(0.0f);
            _actions[1]->stop();
        }
    } else {
        found = 1;
        // A split at 1 leaves the second part no time, so local stays 1 and it runs whole.
        if (splitPoint != 1.0f)
            local = (t - splitPoint) / (1.0f - splitPoint);
        if (lastIndex != 1)
            finishFirstPart();
    }
    // A finished instant part is not run twice.
    if (found == lastIndex && _actions[found]->isDone())
        return;
    if (found != lastIndex)
        _actions[found]->startWithTarget(target);
    _actions[found]->update(local);
    lastIndex = found;
}

}
