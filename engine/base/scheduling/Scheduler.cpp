/*
 * Drives timed callbacks, per-frame updates and functions posted from other threads, all from
 * update. Timers are grouped in one element per target, while frame updates sit in three lists by
 * the sign of their priority; a table for each kind finds them by target. Callbacks may schedule
 * and unschedule freely during a pass, because removals are then only flagged and freed at its
 * end, and new frame updates wait in a pending list. Only the posted functions are guarded by a
 * mutex; timers and updates are handled without a lock.
 */
#include "base/scheduling/Scheduler.h"

#include <algorithm>

#include "base/scheduling/TimerTargetCallback.h"

namespace ax {

namespace {
constexpr size_t kReservedTimers = 10;
constexpr size_t kReservedMainThreadFunctions = 30;
}

Scheduler::Scheduler()
{
    // Both vectors are reserved because runMainThreadFunctions swaps them, so each takes its turn
    // as the posting queue.
    mainThreadFunctions.reserve(kReservedMainThreadFunctions);
    functionsToRun.reserve(kReservedMainThreadFunctions);
}

Scheduler::~Scheduler()
{
    unscheduleAll();
}

// The key identifies a timer within its target. Scheduling a live key again only resets its
// interval, repeat and delay; the timer keeps its first callback and the new one is dropped.
void Scheduler::scheduleCallback(std::function<void(float)> callback, void* target, float interval, uint32_t repeat,
                                 float delay, bool paused, std::string_view key)
{
    TimerElement* element = findOrCreateElement(target, paused);
    for (Timer* timer : element->timers) {
        auto* keyed = dynamic_cast<TimerTargetCallback*>(timer);
        // An exhausted timer may still be listed while its last call runs; it is passed over and a
        // new timer is added.
        if (keyed && !keyed->isExhausted() && keyed->getKey() == key) {
            keyed->setupTimerWithInterval(interval, repeat, delay);
            return;
        }
    }
    // The element's list owns the reference that comes with new, and gives it up in removeTimerAt
    // or clearElementTimers.
    auto* timer = new TimerTargetCallback(this, target, std::move(callback), key);
    timer->setupTimerWithInterval(interval, repeat, delay);
    addTimer(element, timer);
}

void Scheduler::scheduleCallbackForever(std::function<void(float)> callback, void* target, float interval,
                                        bool paused, std::string_view key)
{
    scheduleCallback(std::move(callback), target, interval, REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::scheduleSelector(SEL_SCHEDULE selector, Object* target, float interval, uint32_t repeat, float delay,
                                 bool paused)
{
    TimerElement* element = findOrCreateElement(target, paused);
    for (Timer* timer : element->timers) {
        auto* member = dynamic_cast<TimerTargetSelector*>(timer);
        if (member && !member->isExhausted() && member->getSelector() == selector) {
            member->setupTimerWithInterval(interval, repeat, delay);
            return;
        }
    }
    auto* timer = new TimerTargetSelector(this, target, selector);
    timer->setupTimerWithInterval(interval, repeat, delay);
    addTimer(element, timer);
}

void Scheduler::scheduleSelectorForever(SEL_SCHEDULE selector, Object* target, float interval, bool paused)
{
    scheduleSelector(selector, target, interval, REPEAT_FOREVER, 0.0f, paused);
}

// A target has at most one live frame update. The same priority again leaves the existing entry as
// it is, with its callback and paused state; another priority replaces the entry.
void Scheduler::scheduleFrameUpdate(std::function<void(float)> callback, void* target, int32_t priority, bool paused)
{
    if (auto found = updateTable.find(target); found != updateTable.end()) {
        if (found->second->priority == priority)
            return;
        unscheduleFrameUpdate(target);
    }
    auto* entry = new UpdateEntry{nullptr, std::move(callback), target, priority, paused, false};
    // Inserting now could reallocate or shift the list that runFrameUpdates is indexing, so the
    // entry waits for the next update and first runs then.
    if (inUpdatePass) {
        entry->list = &pendingUpdates;
        pendingUpdates.push_back(entry);
    } else {
        insertByPriority(entry);
    }
    updateTable[target] = entry;
}

void Scheduler::unscheduleKey(std::string_view key, void* target)
{
    if (!target || key.empty())
        return;
    TimerElement* element = findElement(target);
    if (!element)
        return;
    for (size_t i = 0; i < element->timers.size(); ++i) {
        auto* keyed = dynamic_cast<TimerTargetCallback*>(element->timers[i]);
        if (keyed && keyed->getKey() == key) {
            removeTimerAt(element, i);
            return;
        }
    }
}

void Scheduler::unscheduleSelector(SEL_SCHEDULE selector, Object* target)
{
    if (!target || !selector)
        return;
    TimerElement* element = findElement(target);
    if (!element)
        return;
    for (size_t i = 0; i < element->timers.size(); ++i) {
        auto* member = dynamic_cast<TimerTargetSelector*>(element->timers[i]);
        if (member && member->getSelector() == selector) {
            removeTimerAt(element, i);
            return;
        }
    }
}

void Scheduler::unscheduleTimer(Timer* timer, void* target)
{
    TimerElement* element = findElement(target);
    if (!element)
        return;
    auto found = std::find(element->timers.begin(), element->timers.end(), timer);
    if (found != element->timers.end())
        removeTimerAt(element, size_t(found - element->timers.begin()));
}

void Scheduler::unscheduleFrameUpdate(void* target)
{
    if (!target)
        return;
    auto found = updateTable.find(target);
    if (found == updateTable.end())
        return;
    UpdateEntry* entry = found->second;
    // The table entry goes at once, even during a pass, so the target can be scheduled again while
    // the old entry still awaits deletion.
    updateTable.erase(found);
    if (inUpdatePass) {
        entry->removed = true;
        removedUpdates.push_back(entry);
        return;
    }
    std::erase(*entry->list, entry);
    delete entry;
}

// Safe to pass a target that has only timers, only a frame update, or neither.
void Scheduler::unscheduleAllForTarget(void* target)
{
    if (!target)
        return;
    if (TimerElement* element = findElement(target)) {
        clearElementTimers(element);
        // runTimers still holds the running element, so it is left to that loop to erase, unless a
        // callback has added new timers by then.
        if (element == runningElement)
            runningElementEmptied = true;
        else
            eraseElement(element);
    }
    unscheduleFrameUpdate(target);
}

void Scheduler::unscheduleAll()
{
    // Targets are copied first, since unscheduling changes the very lists being walked.
    std::vector<void*> targets;
    for (TimerElement* element : timerElements) {
        if (!element->erased)
            targets.push_back(element->target);
    }
    for (void* target : targets)
        unscheduleAllForTarget(target);

    targets.clear();
    for (const auto* list : {&pendingUpdates, &negativeUpdates, &zeroUpdates, &positiveUpdates}) {
        for (const UpdateEntry* entry : *list) {
            if (!entry->removed)
                targets.push_back(entry->target);
        }
    }
    for (void* target : targets)
        unscheduleFrameUpdate(target);
}

void Scheduler::pauseTarget(void* target)
{
    if (TimerElement* element = findElement(target))
        element->paused = true;
    if (auto found = updateTable.find(target); found != updateTable.end())
        found->second->paused = true;
}

void Scheduler::resumeTarget(void* target)
{
    if (TimerElement* element = findElement(target))
        element->paused = false;
    if (auto found = updateTable.find(target); found != updateTable.end())
        found->second->paused = false;
}

// The timer element decides when there is one; the frame update is asked only for a target without
// timers.
bool Scheduler::isTargetPaused(void* target) const
{
    if (const TimerElement* element = findElement(target))
        return element->paused;
    if (auto found = updateTable.find(target); found != updateTable.end())
        return found->second->paused;
    return false;
}

void Scheduler::runOnMainThread(std::function<void()> function)
{
    std::lock_guard lock(mainThreadMutex);
    mainThreadFunctions.push_back(std::move(function));
    // Stored under the lock so that the count matches the queue; the release order pairs with the
    // acquire load in runMainThreadFunctions.
    mainThreadFunctionCount.store(mainThreadFunctions.size(), std::memory_order_release);
}

// The order matters. Pending updates join before the pass flag is set, and flagged entries are
// freed only after both loops have finished. Posted functions run last, with the flag cleared, so
// what they schedule or remove takes effect directly. They are not affected by timeScale.
void Scheduler::update(float dt)
{
    movePendingUpdates();
    inUpdatePass = true;
    if (timeScale != 1.0f)
        dt *= timeScale;
    runFrameUpdates(dt);
    runTimers(dt);
    freeRemovedUpdates();
    freeErasedElements();
    inUpdatePass = false;
    runningElement = nullptr;
    runMainThreadFunctions();
}

Scheduler::TimerElement* Scheduler::findOrCreateElement(void* target, bool paused)
{
    if (TimerElement* element = findElement(target))
        return element;
    auto* element = new TimerElement{target, {}};
    // Applies only to a new element; an existing one keeps its own state whatever the caller
    // passed.
    element->paused = paused;
    timerElements.push_back(element);
    timerTable[target] = element;
    return element;
}

Scheduler::TimerElement* Scheduler::findElement(void* target) const
{
    auto found = timerTable.find(target);
    return found == timerTable.end() ? nullptr : found->second;
}

void Scheduler::addTimer(TimerElement* element, Timer* timer)
{
    if (element->timers.empty())
        element->timers.reserve(kReservedTimers);
    element->timers.push_back(timer);
}

// The flag also keeps this from happening twice: a second removal during the same call must not
// add a second reference, as runElement drops just one.
void Scheduler::protectRunningTimer(TimerElement* element)
{
    Timer* running = element->runningTimer;
    if (!running || running->isCancelledWhileRunning())
        return;
    // The running call still uses the timer; the pass drops this reference when the call returns.
    running->retain();
    running->setCancelledWhileRunning(true);
}

void Scheduler::removeTimerAt(TimerElement* element, size_t index)
{
    Timer* timer = element->timers[index];
    if (timer == element->runningTimer)
        protectRunningTimer(element);
    element->timers.erase(element->timers.begin() + std::ptrdiff_t(index));
    timer->release();
    // Keeps the loop in runElement from skipping a timer. With timers A, B, C and B running at
    // index 1, removing A or B lowers the index to 0, and the loop's increment then lands on C at
    // 1. Removing C changes nothing.
    if (element == runningElement && element->runIndex >= int32_t(index))
        --element->runIndex;
    if (!element->timers.empty())
        return;
    if (element == runningElement)
        runningElementEmptied = true;
    else
        eraseElement(element);
}

void Scheduler::clearElementTimers(TimerElement* element)
{
    protectRunningTimer(element);
    // The list is detached before any release, so the element is already empty if a release leads
    // back into the scheduler.
    std::vector<Timer*> released = std::move(element->timers);
    element->timers = {};
    // As if each timer had been removed by itself: the running loop then reaches timers added afterwards.
    if (element == runningElement)
        element->runIndex = -1;
    for (Timer* timer : released)
        timer->release();
}

void Scheduler::eraseElement(TimerElement* element)
{
    // Unlinked from the table first: a callback that schedules the same target again in this pass
    // gets a new element, appended to timerElements.
    timerTable.erase(element->target);
    if (inUpdatePass) {
        element->erased = true;
        erasedElements.push_back(element);
        return;
    }
    // Outside a pass the last element fills the gap, which is quick but does not keep the order of
    // targets.
    auto found = std::find(timerElements.begin(), timerElements.end(), element);
    *found = timerElements.back();
    timerElements.pop_back();
    delete element;
}

void Scheduler::freeErasedElements()
{
    if (erasedElements.empty())
        return;
    // The pointers must leave timerElements before the deletes, since the predicate reads each
    // element's flag.
    std::erase_if(timerElements, [](const TimerElement* element) { return element->erased; });
    for (TimerElement* element : erasedElements)
        delete element;
    erasedElements.clear();
}

void Scheduler::insertByPriority(UpdateEntry* entry)
{
    if (entry->priority == 0) {
        entry->list = &zeroUpdates;
        zeroUpdates.push_back(entry);
        return;
    }
    std::vector<UpdateEntry*>& list = entry->priority < 0 ? negativeUpdates : positiveUpdates;
    // Upper bound puts an entry after those of equal priority, so they run in the order they were
    // inserted. Into 1, 3, 3, 7 a new 3 goes just before 7.
    auto position = std::upper_bound(list.begin(), list.end(), entry->priority,
                                     [](int32_t priority, const UpdateEntry* other) { return priority < other->priority; });
    entry->list = &list;
    list.insert(position, entry);
}

void Scheduler::movePendingUpdates()
{
    for (UpdateEntry* entry : pendingUpdates)
        insertByPriority(entry);
    pendingUpdates.clear();
}

void Scheduler::runFrameUpdates(float dt)
{
    for (const auto* list : {&negativeUpdates, &zeroUpdates, &positiveUpdates}) {
        // Indexed: the arrays do not change during the step, but the callbacks may flag entries.
        for (size_t i = 0; i < list->size(); ++i) {
            UpdateEntry* entry = (*list)[i];
            if (!entry->paused && !entry->removed)
                entry->callback(dt);
        }
    }
}

void Scheduler::runTimers(float dt)
{
    // By index and re-reading the size: callbacks may append elements, which then run in this pass.
    for (size_t i = 0; i < timerElements.size(); ++i) {
        TimerElement* element = timerElements[i];
        if (element->erased)
            continue;
        runningElement = element;
        runningElementEmptied = false;
        if (!element->paused)
            runElement(element, dt);
        // Both tests are needed: a callback may have emptied the element and then scheduled a new
        // timer, in which case it stays.
        if (runningElementEmptied && element->timers.empty())
            eraseElement(element);
    }
    runningElement = nullptr;
}

// The index lives in the element so that removeTimerAt and clearElementTimers can correct it from
// within a callback. The size is read again each round, so timers added to this target meanwhile
// also run.
void Scheduler::runElement(TimerElement* element, float dt)
{
    for (element->runIndex = 0; element->runIndex < int32_t(element->timers.size()); ++element->runIndex) {
        Timer* timer = element->timers[size_t(element->runIndex)];
        element->runningTimer = timer;
        timer->update(dt);
        element->runningTimer = nullptr;
        // Drops the reference taken by protectRunningTimer, which may delete the timer; it must
        // not be used after this.
        if (timer->isCancelledWhileRunning())
            timer->release();
    }
}

void Scheduler::freeRemovedUpdates()
{
    for (UpdateEntry* entry : removedUpdates) {
        // The list pointer may name pendingUpdates, for an entry that was both added and removed
        // within the same pass.
        std::erase(*entry->list, entry);
        delete entry;
    }
    removedUpdates.clear();
}

void Scheduler::runMainThreadFunctions()
{
    // Skips the lock on frames with nothing posted; a function posted just after this check runs
    // in a later update.
    if (mainThreadFunctionCount.load(std::memory_order_acquire) == 0)
        return;
    {
        std::lock_guard lock(mainThreadMutex);
        // functionsToRun is empty here, so the swap takes the whole batch and leaves an empty
        // queue, holding the lock only briefly.
        functionsToRun.swap(mainThreadFunctions);
        mainThreadFunctionCount.store(0, std::memory_order_relaxed);
    }
    // Run after the unlock: a function may post more, which wait for the next pass.
    for (std::function<void()>& function : functionsToRun) {
        if (function)
            function();
    }
    functionsToRun.clear();
}

}
