/*
 * Keeps a timed action's clock: starting rewinds it, and each step turns elapsed time into
 * progress for update().
 */
#include "base/actions/ActionInterval.h"

#include <algorithm>

namespace ax {

bool ActionInterval::initWithDuration(float seconds)
{
    duration = seconds;
    elapsed = 0.0f;
    firstTick = true;
    done = false;
    return true;
}

void ActionInterval::startWithTarget(Node* newTarget)
{
    FiniteTimeAction::startWithTarget(newTarget);
    elapsed = 0.0f;
    firstTick = true;
    done = false;
}

void ActionInterval::step(float dt)
{
    if (firstTick) {
        firstTick = false;
        // This step's dt is dropped: with duration 1 and steps of 0.5, progress runs 0, 0.5, 1.
        elapsed = 0.0f;
    } else {
        elapsed += dt;
    }
    float progress = elapsed / duration;
    // Also catches 0 / 0: a zero-length action goes straight to its end.
    if (!(progress < 1.0f))
        progress = 1.0f;
    update(std::max(progress, 0.0f));
    done = elapsed >= duration;
}

}
