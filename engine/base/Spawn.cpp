/*
 * Runs two actions side by side as one timed action as long as the longer of them. The shorter is
 * padded with a delay when the pair is built, so start, stop and update can pass the same calls
 * and the same progress to both. Longer lists become nested pairs.
 */
#include "base/Spawn.h"

#include <algorithm>

#include "base/DelayTime.h"
#include "base/ExtraAction.h"
#include "base/Log.h"
#include "base/Sequence.h"

namespace ax {

namespace {

FiniteTimeAction* padTo(FiniteTimeAction* action, float length)
{
    if (action->getDuration() >= length)
        return action;
    // For durations 2 and 5 the shorter becomes a sequence of itself and a delay of 3. At progress
    // 0.2, one second in, that sequence's split point of 0.4 puts the action at 0.5, half of its
    // own 2 seconds.
    return Sequence::createWithTwoActions(action, DelayTime::create(length - action->getDuration()));
}

}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    auto* spawn = new Spawn();
    if (!spawn->initWithTwoActions(first, second)) {
        spawn->release();
        return nullptr;
    }
    spawn->autorelease();
    return spawn;
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    if (actions.empty())
        return nullptr;
    if (actions.size() == 1)
        return createWithTwoActions(actions[0], ExtraAction::create());
    // Three actions a, b, c become ((a, b), c), and the inner pair is padded as a whole if c is
    // longer. A null element makes the result null.
    FiniteTimeAction* chain = actions[0];
    for (size_t i = 1; i + 1 < actions.size(); ++i)
        chain = createWithTwoActions(chain, actions[i]);
    return createWithTwoActions(chain, actions.back());
}

bool Spawn::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        logError("{}Spawn::initWithTwoActions error: action is nullptr!\n");
        return false;
    }
    const float length = std::max(first->getDuration(), second->getDuration());
    initWithDuration(length);
    one = padTo(first, length);
    two = padTo(second, length);
    // Retains the padded parts rather than the arguments: a padding sequence is autoreleased and
    // itself holds the action inside it.
    one->retain();
    two->retain();
    return true;
}

Spawn::~Spawn()
{
    if (one)
        one->release();
    if (two)
        two->release();
}

Spawn* Spawn::clone() const
{
    if (!one || !two)
        return nullptr;
    return createWithTwoActions(one->clone(), two->clone());
}

Spawn* Spawn::reverse()
{
    if (!one || !two)
        return nullptr;
    // A padded part is a sequence, whose reversal puts the delay first, so a short action that
    // began with the spawn now ends with it.
    return createWithTwoActions(one->reverse(), two->reverse());
}

void Spawn::startWithTarget(Node* newTarget)
{
    if (!newTarget) {
        logError("{}Spawn::startWithTarget error: target is nullptr!\n");
        return;
    }
    if (!one || !two) {
        logError("{}Spawn::startWithTarget error: _one or _two is nullptr!\n");
        return;
    }
    ActionInterval::startWithTarget(newTarget);
    // Both parts start from the same target state, unlike in a sequence, where the second waits
    // for the first.
    one->startWithTarget(newTarget);
    two->startWithTarget(newTarget);
}

void Spawn::stop()
{
    if (one)
        one->stop();
    if (two)
        two->stop();
    ActionInterval::stop();
}

void Spawn::update(float t)
{
    // The order matters when both parts set the same property: the second writes last, so its
    // value stands.
    if (one)
        one->update(t);
    if (two)
        two->update(t);
}

}
