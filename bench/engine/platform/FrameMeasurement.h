#pragma once

#include <string>

namespace ax::bench {

// The measuring side of the benchmark programs run beside other engines (bench-anchors): warm-up, then
// frames counted over the measuring time, and one RESULT line in the peers' format. CPU is the whole
// process (getrusage RUSAGE_SELF), main the calling thread; XVFB_PID, when set, adds the X server's CPU.
class FrameMeasurement {
public:
    FrameMeasurement(double warmupSeconds, double measureSeconds);

    // Counts one presented frame; true once the RESULT line is printed.
    bool frame(const std::string& engine, const std::string& variant, int n);
    // Some seconds past the planned end: the program gives up without a result.
    bool pastHardStop() const;

private:
    double start;
    double warmup;
    double measure;
    bool measuring = false;
    double measureStart = 0;
    long frames = 0;
    long framesAtStart = 0;
    double cpuAtStart = 0;
    double mainAtStart = 0;
    double xvfbAtStart = -1;
};

}
