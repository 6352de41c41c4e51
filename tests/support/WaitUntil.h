#pragma once

#include <chrono>
#include <concepts>
#include <thread>

namespace ax::test {

// Runs step() until done() holds; false once the timeout has passed. The step is what brings the
// condition about (pumping events, running frames), or a yield where another thread does.
template <typename Done, std::invocable Step>
bool waitUntil(Done&& done, Step&& step, std::chrono::milliseconds timeout = std::chrono::seconds(10))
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
bool waitUntil(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    return waitUntil(done, [] { std::this_thread::yield(); }, timeout);
}

}
