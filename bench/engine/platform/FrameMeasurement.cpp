/*
 * Turns one call per frame into a single throughput and CPU report. The first call after the
 * warm-up stores baselines for the clock, the CPU times and the frame count, and a call at least
 * the measuring time later prints the differences. The caller has to stop at the first true, as
 * later calls would print again.
 */
#include "FrameMeasurement.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ax::bench {

namespace {

// Monotonic, so a change of the system's date cannot distort a measurement.
double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 + double(usage.ru_stime.tv_sec) +
           double(usage.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds of the X server named by XVFB_PID (set by the peers' wrapper), or -1.
double xvfbSeconds()
{
    const char* pid = std::getenv("XVFB_PID");
    if (!pid || !*pid)
        return -1;
    std::ifstream file(std::string("/proc/") + pid + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one. An unreadable file gives an empty string and ends here with -1.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    unsigned long user = 0;
    unsigned long system = 0;
    // Skips the state and ten numbers to reach the user and system times, which are in clock
    // ticks.
    if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                    &system) != 2)
        return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Each thread has one entry in this folder; if it cannot be opened the result is -1.
int threadCount()
{
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return error ? -1 : count;
}

}

FrameMeasurement::FrameMeasurement(double warmupSeconds, double measureSeconds)
    : start(now()), warmup(warmupSeconds), measure(measureSeconds)
{
}

bool FrameMeasurement::frame(const std::string& engine, const std::string& variant, int n)
{
    ++frames;
    const double t = now();
    // The frame that ends the warm-up is the baseline and is not counted: with the baseline at
    // frame 100 and the end at frame 700, 600 frames are reported.
    if (!measuring) {
        if (t - start < warmup)
            return false;
        measuring = true;
        measureStart = t;
        framesAtStart = frames;
        cpuAtStart = cpuSeconds(RUSAGE_SELF);
        // This follows the calling thread, so every call has to come from the same one.
        mainAtStart = cpuSeconds(RUSAGE_THREAD);
        xvfbAtStart = xvfbSeconds();
        return false;
    }
    if (t - measureStart < measure)
        return false;
    const double wall = t - measureStart;
    // At least 1, because the baseline call returned earlier, so the divisions by it hold.
    const long counted = frames - framesAtStart;
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuAtStart;
    const double mainThread = cpuSeconds(RUSAGE_THREAD) - mainAtStart;
    const double xvfbNow = xvfbSeconds();
    char xvfb[32] = "na";
    if (xvfbAtStart >= 0 && xvfbNow >= 0)
        std::snprintf(xvfb, sizeof xvfb, "%.3f", (xvfbNow - xvfbAtStart) * 1000.0 / double(counted));
    const char* lpThreads = std::getenv("LP_NUM_THREADS");
    std::printf("RESULT engine=%s variant=%s n=%d frames=%ld wall_s=%.3f fps=%.2f cpu_ms_per_frame=%.3f "
                "main_ms_per_frame=%.3f cpu_cores=%.2f xvfb_ms_per_frame=%s threads=%d lp_num_threads=%s\n",
                engine.c_str(), variant.c_str(), n, counted, wall, double(counted) / wall,
                cpu * 1000.0 / double(counted), mainThread * 1000.0 / double(counted), cpu / wall, xvfb,
                threadCount(), lpThreads ? lpThreads : "unset");
    std::fflush(stdout);
    return true;
}

bool FrameMeasurement::pastHardStop() const
{
    return now() > start + warmup + measure + 20;
}

}
