/*
 * Maps the progress of the whole action onto repeated runs of an inner one. update compares
 * progress with nextBoundary, finishes each run that was passed through completeRun, then places
 * the current run at its own progress; the count in completed decides isDone.
 */
#include "base/actions/Repeat.h"

#include <cmath>
#include <limits>

#include "base/actions/ActionInstant.h"

namespace ax {

Repeat* Repeat::create(FiniteTimeAction* action, uint32_t times)
{
    if (!action)
        return nullptr;
    auto* repeat = new Repeat();
    repeat->initWithDuration(float(times) * action->getDuration());
    repeat->times = times;
    repeat->inner = action;
    repeat->innerIsInstant = dynamic_cast<ActionInstant*>(action) != nullptr;
    action->retain();
    repeat->autorelease();
    return repeat;
}

Repeat::~Repeat()
{
    if (inner)
        inner->release();
}

Repeat* Repeat::clone() const
{
    return create(inner->clone(), times);
}

Repeat* Repeat::reverse()
{
    return create(inner->reverse(), times);
}

void Repeat::startWithTarget(Node* newTarget)
{
    completed = 0;
    nextBoundary = runShare();
    ActionInterval::startWithTarget(newTarget);
    inner->startWithTarget(newTarget);
}

void Repeat::stop()
{
    inner->stop();
    ActionInterval::stop();
}

void Repeat::completeRun()
{
    inner->update(1.0f);
    ++completed;
    inner->stop();
    inner->startWithTarget(target);
}

void Repeat::runAllAtOnce()
{
    // Runs of zero length have no boundaries to cross: all of them happen in the first update.
    while (completed < times)
        completeRun();
}

void Repeat::update(float t)
{
    if (!(inner->getDuration() > 0.0f)) {
        runAllAtOnce();
        return;
    }
    if (!(t >= nextBoundary)) {
        inner->update(std::fmod(float(times) * t, 1.0f));
        return;
    }
    // A frame that crosses boundaries first completes each run it passed.
    while (completed < times) {
        completeRun();
        // Three runs at progress 0.5: one is completed, the next boundary is 0.667, and the inner
        // action lands at (0.5 - 0.333) / 0.333 = 0.5.
        nextBoundary = runShare() * float(completed + 1);
        if (t < nextBoundary)
            break;
    }
    // Rounding can leave the last boundary just above 1, so the final run is completed here
    // instead of in the loop.
    if (std::fabs(t - 1.0f) < std::numeric_limits<float>::epsilon() && completed < times) {
        inner->update(1.0f);
        ++completed;
    }
    if (innerIsInstant)
        return;
    // completeRun has already started a fresh run, so after the last one it has to be stopped
    // again.
    if (completed == times)
        inner->stop();
    else
        inner->update((t - (nextBoundary - runShare())) / runShare());
}

}
