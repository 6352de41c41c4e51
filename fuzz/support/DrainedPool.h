#pragma once

// Drains the autorelease pool when a run ends, as the director's loop does after each frame, so that
// what a run made and autoreleased goes before the next run, whichever way the run returns.

namespace kelvor::fuzz {

class DrainedPool {
public:
    DrainedPool() = default;
    ~DrainedPool();

    DrainedPool(const DrainedPool&) = delete;
    DrainedPool& operator=(const DrainedPool&) = delete;
};

}
