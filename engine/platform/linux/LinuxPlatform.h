#pragma once

// Stand-ins for the operating-system services the engine needs. Everything else calls these;
// nothing outside engine/platform/linux includes a POSIX header for these jobs.

#include <cstdint>
#include <string_view>

namespace ax::platform {

// Monotonic clock in ticks; the frequency is 1e9 (nanoseconds).
int64_t monotonicTicks();
int64_t monotonicFrequency();
void sleepTicks(int64_t ticks);
// CPU time the calling thread has used, in the same ticks.
int64_t threadCpuTicks();

// Names the calling thread; names are cut to the 15 bytes the kernel keeps.
void setCurrentThreadName(std::string_view name);

uint32_t currentProcessId();
uint64_t currentThreadId();

// Keeps freed heap memory in the process instead of mapping and unmapping it: the GL driver frees and
// takes its per-frame buffers again every frame, and each fresh mapping costs page faults. Blocks
// below 16 MiB come from the heap, and up to 64 MiB free at its top stays. False when the allocator
// (a sanitizer's, say) does not take the settings.
bool keepFreedHeapMemory();

// Ends the process at once: no destructors, no atexit handlers.
[[noreturn]] void exitProcess(int code);

// Writes the whole text in one write (looping only on short writes and EINTR);
// to standard error when toError, otherwise standard output. False when the line could not be written
// whole; a reader that has gone (a closed pipe) loses the line instead of raising SIGPIPE.
bool writeConsole(std::string_view text, bool toError);

}
