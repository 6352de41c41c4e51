/*
 * Runs two actions side by side under one progress value. Padding brings both to the same
 * duration, so update can pass its progress on unchanged. create nests pairs to hold longer lists,
 * and start and stop go to both parts.
 */
#include "base/actions/Spawn.h"

#include <algorithm>

#include "base/actions/ActionPairChain.h"
#include "base/actions/DelayTime.h"
#include "base/Log.h"
#include "base/actions/Sequence.h"

namespace ax {

namespace {

FiniteTimeAction* padTo(FiniteTimeAction* action, float length)
{
    if (action->getDuration() >= length)
        return action;
    // For an action of 2 in a length of 5 a delay of 3 follows it; at progress 0.4 the action is
    // finished.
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
    return chainActionPairs<Spawn>(actions);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        logError("{}Spawn::initWithTwoActions error: action is nullptr!\n");
        return false;
    }
    const float length = std::max(first->getDuration(), second->getDuration());
    initWithDuration(length);
    _one = padTo(first, length);
    _two = padTo(second, length);
    // Held from here on: a part made by padTo is autoreleased and would not outlive its pool
    // otherwise.
    _one->retain();
    _two->retain();
    return true;
}

Spawn::~Spawn()
{
    // A failed init leaves the parts null.
    if (_one)
        _one->release();
    if (_two)
        _two->release();
}

Spawn* Spawn::clone() const
{
    if (!_one || !_two)
        return nullptr;
    return createWithTwoActions(_one->clone(), _two->clone());
}

Spawn* Spawn::reverse()
{
    if (!_one || !_two)
        return nullptr;
    // A padded part is a Sequence, whose reverse puts the delay first, so the shorter action ends
    // together with the longer one.
    return createWithTwoActions(_one->reverse(), _two->reverse());
}

void Spawn::startWithTarget(Node* newTarget)
{
    if (!newTarget) {
        logError("{}Spawn::startWithTarget error: target is nullptr!\n");
        return;
    }
    if (!_one || !_two) {
        logError("{}Spawn::startWithTarget error: _one or _two is nullptr!\n");
        return;
    }
    ActionInterval::startWithTarget(newTarget);
    _one->startWithTarget(newTarget);
    _two->startWithTarget(newTarget);
}

void Spawn::stop()
{
    if (_one)
        _one->stop();
    if (_two)
        _two->stop();
    ActionInterval::stop();
}

void Spawn::update(float t)
{
    if (_one)
        _one->update(t);
    if (_two)
        _two->update(t);
}

}
