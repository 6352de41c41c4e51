#pragma once

#include <chrono>
#include <concepts>
#include <thread>

namespace ax::test {

// How long a wait that guards against a hang allows. Waits assert what came, never how fast: a loaded CI
// machine (or one under a sanitizer) may need many times what a quiet one does. Below ctest's limit per test.
inline constexpr std::chrono::milliseconds kHangTimeout = std::chrono::minutes(2);

// Runs step() until done() holds; false once the timeout has passed. The step is what brings the
// condition about (pumping events, running frames), or a yield where another thread does.
template <typename Done, std::invocable Step>
bool waitUntil(Done&& done, Step&& step, std::chrono::milliseconds timeout = kHangTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        step();
    }
    return true;
}

// For conditions that other threads bring about.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::milliseconds timeout = kHangTimeout)
{
    return waitUntil(done, [] { std::this_thread::yield(); }, timeout);
}

}
