/*
 * Runs two actions one after the other as a single timed action; longer lists become nested pairs.
 * At the start only the split point is worked out, as the first part's share of the total
 * duration. Each update then picks the part that progress falls in, rescales progress to that part
 * and starts or stops parts as the split is crossed. lastIndex records the part that ran last,
 * with -1 for none yet.
 */
#include "base/Sequence.h"

#include <limits>

#include "base/ActionInstant.h"
#include "base/ExtraAction.h"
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
    if (actions.empty())
        return nullptr;
    // A lone action is paired with an ExtraAction, because a sequence needs two parts.
    if (actions.size() == 1)
        return createWithTwoActions(actions[0], ExtraAction::create());
    // Folds from the left: a, b, c, d becomes (((a, b), c), d). A null element makes its pair
    // null, and each later pair then fails too, so the whole result is null.
    FiniteTimeAction* chain = actions[0];
    for (size_t i = 1; i + 1 < actions.size(); ++i)
        chain = createWithTwoActions(chain, actions[i]);
    return createWithTwoActions(chain, actions.back());
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        logError("{}Sequence::initWithTwoActions error: action is nullptr!!\n");
        return false;
    }
    initWithDuration(first->getDuration() + second->getDuration());
    // The parts may be autoreleased, as inner pairs and clones are, so the sequence needs its own
    // references to outlive the pool.
    first->retain();
    second->retain();
    actions = {first, second};
    return true;
}

Sequence::~Sequence()
{
    for (FiniteTimeAction* action : actions) {
        if (action)
            action->release();
    }
}

Sequence* Sequence::clone() const
{
    if (!actions[0] || !actions[1])
        return nullptr;
    return createWithTwoActions(actions[0]->clone(), actions[1]->clone());
}

Sequence* Sequence::reverse()
{
    if (!actions[0] || !actions[1])
        return nullptr;
    // The parts swap places as well as being reversed, so the old ending plays first.
    return createWithTwoActions(actions[1]->reverse(), actions[0]->reverse());
}

bool Sequence::isDone() const
{
    // An instant last part must have run before the sequence counts as done.
    if (dynamic_cast<ActionInstant*>(actions[1]))
        return done && actions[1]->isDone();
    return done;
}

void Sequence::startWithTarget(Node* newTarget)
{
    if (!newTarget) {
        logError("{}Sequence::startWithTarget error: target is nullptr!\n");
        return;
    }
    if (!actions[0] || !actions[1]) {
        logError("{}Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!\n");
        return;
    }
    constexpr float epsilon = std::numeric_limits<float>::epsilon();
    // Durations of 1 and 3 give 1 / 4 = 0.25. An instant first part gives 0, which sends progress
    // 0 straight to the second part.
    if (duration > epsilon)
        splitPoint = actions[0]->getDuration() > epsilon ? actions[0]->getDuration() / duration : 0.0f;
    ActionInterval::startWithTarget(newTarget);
    // Neither part is started here. update starts each one when it is reached, so the second sees
    // the target as the first left it.
    lastIndex = -1;
}

void Sequence::stop()
{
    // Only the part that ran last can still be running; finishFirstPart has already stopped the
    // first by the time the second starts.
    if (lastIndex != -1)
        actions[lastIndex]->stop();
    ActionInterval::stop();
}

void Sequence::finishFirstPart()
{
    // A frame that jumps past the split point, or skips the first part, still ends it at progress 1.
    if (lastIndex == -1)
        actions[0]->startWithTarget(target);
    actions[0]->update(1.0f);
    actions[0]->stop();
}

void Sequence::update(float t)
{
    int32_t found = 0;
    float local = 1.0f;
    // With a split point of 0.25, progress 0.1 runs the first part at 0.1 / 0.25 = 0.4, and
    // progress 0.5 runs the second at 0.25 / 0.75, about 0.33.
    if (t < splitPoint) {
        if (splitPoint != 0.0f)
            local = t / splitPoint;
        // Progress has moved back over the split, so the second part is rewound to its beginning
        // and stopped before the first is started again.
        if (lastIndex == 1) {
            actions[1]->update(0.0f);
            actions[1]->stop();
        }
    } else {
        found = 1;
        // A split point of 1 leaves no time for the second part; local stays 1 and the division by
        // zero is avoided.
        if (splitPoint != 1.0f)
            local = (t - splitPoint) / (1.0f - splitPoint);
        if (lastIndex != 1)
            finishFirstPart();
    }
    // A finished instant part is not run twice.
    if (found == lastIndex && actions[found]->isDone())
        return;
    if (found != lastIndex)
        actions[found]->startWithTarget(target);
    actions[found]->update(local);
    lastIndex = found;
}

}
