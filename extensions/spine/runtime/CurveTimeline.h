#pragma once

#include "spine/runtime/Timeline.h"

namespace spine {

// A timeline of numeric values, each frame interpolated to the next linearly, stepped or along a cubic
// Bézier curve whose control points are given in time and value units.
class CurveTimeline : public Timeline {
public:
    CurveTimeline(size_t frameCount, size_t valueCount);

    size_t getValueCount() const { return frameEntries - 1; }
    void setFrame(size_t frame, float time, const float* values);
    void setStepped(size_t frame);
    // The curve of one value from `frame` to the next; the next frame must already be set.
    void setBezier(size_t frame, size_t valueIndex, float cx1, float cy1, float cx2, float cy2);

    // Value `valueIndex` at `time`, which must not come before the first key.
    float getCurveValue(float time, size_t valueIndex) const;

private:
    static constexpr uint32_t kLinear = 0;
    static constexpr uint32_t kStepped = 1;
    static constexpr uint32_t kBezier = 2;
    // Points sampled on each curve between its two ends.
    static constexpr size_t kBezierSamples = 9;

    float bezierValue(float time, size_t frame, size_t valueIndex, size_t bezier) const;

    // Per frame: linear, stepped or kBezier + the index of its first curve in `beziers`.
    std::vector<uint32_t> curves;
    // Per frame and value with a curve: kBezierSamples x, y pairs.
    std::vector<float> beziers;
};

}
