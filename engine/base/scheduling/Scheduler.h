#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Object.h"
#include "base/scheduling/TimerTargetSelector.h"

namespace ax {

class Timer;

// Runs the main thread's time-driven work once per frame: per-frame updates by priority, timers, and
// functions other threads post. Targets are opaque keys, never retained. Nothing registered or removed
// during a pass touches the arrays being walked: additions wait for the next pass, removals are flagged
// and applied when the pass ends.
class Scheduler : public Object {
public:
    static constexpr uint32_t REPEAT_FOREVER = 0xFFFFFFFEu;
    static constexpr int32_t PRIORITY_SYSTEM = std::numeric_limits<int32_t>::min();

    Scheduler();
    ~Scheduler() override;

    void scheduleCallback(std::function<void(float)> callback, void* target, float interval, uint32_t repeat,
                          float delay, bool paused, std::string_view key);
    void scheduleCallbackForever(std::function<void(float)> callback, void* target, float interval, bool paused,
                                 std::string_view key);
    void scheduleSelector(SEL_SCHEDULE selector, Object* target, float interval, uint32_t repeat, float delay,
                          bool paused);
    void scheduleSelectorForever(SEL_SCHEDULE selector, Object* target, float interval, bool paused);
    void scheduleFrameUpdate(std::function<void(float)> callback, void* target, int32_t priority, bool paused);

    // Registers target->update(dt) as the target's per-frame update.
    template <typename T>
    void scheduleUpdate(T* target, int32_t priority, bool paused)
    {
        scheduleFrameUpdate([target](float dt) { target->update(dt); }, target, priority, paused);
    }

    void unscheduleKey(std::string_view key, void* target);
    void unscheduleSelector(SEL_SCHEDULE selector, Object* target);
    void unscheduleFrameUpdate(void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    // Removes exactly this timer; a timer's own cancel uses it.
    void unscheduleTimer(Timer* timer, void* target);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Any thread. The function runs on the main thread at the end of the next update.
    void runOnMainThread(std::function<void()> function);

    void update(float dt);

    float getTimeScale() const { return timeScale; }
    void setTimeScale(float scale) { timeScale = scale; }

private:
    struct UpdateEntry {
        std::vector<UpdateEntry*>* list;
        std::function<void(float)> callback;
        void* target;
        int32_t priority;
        bool paused;
        bool removed;
    };

    struct TimerElement {
        void* target;
        std::vector<Timer*> timers;
        int32_t runIndex = 0;
        Timer* runningTimer = nullptr;
        bool paused = false;
        // Erased during a pass: off the index already, freed when the pass ends.
        bool erased = false;
    };

    // Pointers are aligned, so the low bits carry nothing; mix before the power-of-two table takes them.
    struct PointerHash {
        size_t operator()(const void* pointer) const
        {
            const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(pointer)) * 0x9E3779B97F4A7C15ull;
            return size_t(bits ^ (bits >> 32));
        }
    };

    TimerElement* findOrCreateElement(void* target, bool paused);
    TimerElement* findElement(void* target) const;
    void addTimer(TimerElement* element, Timer* timer);
    void removeTimerAt(TimerElement* element, size_t index);
    void clearElementTimers(TimerElement* element);
    void eraseElement(TimerElement* element);
    void freeErasedElements();
    void protectRunningTimer(TimerElement* element);

    void insertByPriority(UpdateEntry* entry);
    void movePendingUpdates();
    void runFrameUpdates(float dt);
    void runTimers(float dt);
    void runElement(TimerElement* element, float dt);
    void freeRemovedUpdates();
    void runMainThreadFunctions();

    float timeScale = 1.0f;
    std::vector<UpdateEntry*> negativeUpdates;
    std::vector<UpdateEntry*> zeroUpdates;
    std::vector<UpdateEntry*> positiveUpdates;
    std::vector<UpdateEntry*> pendingUpdates;
    tsl::robin_map<void*, UpdateEntry*, PointerHash> updateTable;
    std::vector<UpdateEntry*> removedUpdates;

    // Elements are walked through the vector by index; the map only finds them.
    std::vector<TimerElement*> timerElements;
    tsl::robin_map<void*, TimerElement*, PointerHash> timerTable;
    std::vector<TimerElement*> erasedElements;
    TimerElement* runningElement = nullptr;
    bool runningElementEmptied = false;
    bool inUpdatePass = false;

    std::vector<std::function<void()>> mainThreadFunctions;
    std::vector<std::function<void()>> functionsToRun;
    std::atomic<size_t> mainThreadFunctionCount{0};
    std::mutex mainThreadMutex;
};

}
