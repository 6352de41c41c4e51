#pragma once

#include <cstdint>

#include "base/actions/ActionInterval.h"

namespace ax {

// Runs an action a number of times, restarting it (stop, start) between runs.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, uint32_t times);

    ~Repeat() override;

    Repeat* clone() const override;
    Repeat* reverse() override;
    bool isDone() const override { return completed == times; }
    void startWithTarget(Node* newTarget) override;
    void stop() override;
    void update(float t) override;

private:
    Repeat() = default;

    float runShare() const { return inner->getDuration() / duration; }
    void completeRun();
    void runAllAtOnce();

    uint32_t times = 0;
    uint32_t completed = 0;
    // Progress at which the current run ends.
    float nextBoundary = 0.0f;
    bool innerIsInstant = false;
    FiniteTimeAction* inner = nullptr;
};

}
