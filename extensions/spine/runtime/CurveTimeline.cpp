/*
 * Stores keyed values in one flat array, each frame being its time followed by its values, and
 * interpolates between neighbouring frames. Bézier curves are sampled into points once, when they
 * are set, so reading a value only walks straight segments. The entry in `curves` selects the
 * interpolation and, for Bézier frames, also locates the samples.
 */
#include "spine/runtime/CurveTimeline.h"

namespace spine {

CurveTimeline::CurveTimeline(size_t frameCount, size_t valueCount) : Timeline(frameCount, valueCount + 1), curves(frameCount, kLinear) {}

void CurveTimeline::setFrame(size_t frame, float time, const float* values)
{
    float* entry = &frames[frame * frameEntries];
    entry[0] = time;
    for (size_t i = 0; i < getValueCount(); ++i)
        entry[i + 1] = values[i];
}

void CurveTimeline::setStepped(size_t frame)
{
    curves[frame] = kStepped;
}

void CurveTimeline::setBezier(size_t frame, size_t valueIndex, float cx1, float cy1, float cx2, float cy2)
{
    // The last frame has no successor to curve towards, so a curve set on it is ignored.
    if (frame + 1 >= getFrameCount())
        return;
    // The first curve of a frame reserves a block for all its values; later calls for other values
    // reuse it. With two values and 36 floats stored, the block starts at curve 36 / 18 = 2 and
    // the entry becomes 4.
    if (curves[frame] < kBezier) {
        curves[frame] = static_cast<uint32_t>(kBezier + beziers.size() / (kBezierSamples * 2));
        beziers.resize(beziers.size() + getValueCount() * kBezierSamples * 2, 0.0f);
    }
    const float time1 = frameTime(frame), time2 = frameTime(frame + 1);
    const float value1 = frames[frame * frameEntries + 1 + valueIndex];
    const float value2 = frames[(frame + 1) * frameEntries + 1 + valueIndex];
    float* points = &beziers[((curves[frame] - kBezier) + valueIndex) * kBezierSamples * 2];
    for (size_t i = 0; i < kBezierSamples; ++i) {
        // Nine samples fall at t = 0.1 to 0.9; the ends are left out because the keys themselves
        // supply them.
        const float t = static_cast<float>(i + 1) / static_cast<float>(kBezierSamples + 1);
        const float u = 1 - t;
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        points[i * 2] = w0 * time1 + w1 * cx1 + w2 * cx2 + w3 * time2;
        points[i * 2 + 1] = w0 * value1 + w1 * cy1 + w2 * cy2 + w3 * value2;
    }
}

float CurveTimeline::getCurveValue(float time, size_t valueIndex) const
{
    const size_t frame = search(time);
    const float value1 = frames[frame * frameEntries + 1 + valueIndex];
    if (frame + 1 >= getFrameCount() || curves[frame] == kStepped)
        return value1;
    if (curves[frame] >= kBezier)
        return bezierValue(time, frame, valueIndex, curves[frame] - kBezier + valueIndex);
    const float time1 = frameTime(frame), time2 = frameTime(frame + 1);
    const float value2 = frames[(frame + 1) * frameEntries + 1 + valueIndex];
    // Keys sharing a time would divide by zero below, so the later key wins.
    if (time2 <= time1)
        return value2;
    return value1 + (time - time1) / (time2 - time1) * (value2 - value1);
}

float CurveTimeline::bezierValue(float time, size_t frame, size_t valueIndex, size_t bezier) const
{
    const float* points = &beziers[bezier * kBezierSamples * 2];
    float previousX = frameTime(frame);
    float previousY = frames[frame * frameEntries + 1 + valueIndex];
    // One more step than there are samples: the final segment ends at the next key.
    for (size_t i = 0; i <= kBezierSamples; ++i) {
        const bool last = i == kBezierSamples;
        const float x = last ? frameTime(frame + 1) : points[i * 2];
        const float y = last ? frames[(frame + 1) * frameEntries + 1 + valueIndex] : points[i * 2 + 1];
        if (x >= time) {
            // A segment without width has no slope to follow, so its end value is taken.
            if (x <= previousX)
                return y;
            return previousY + (time - previousX) / (x - previousX) * (y - previousY);
        }
        previousX = x;
        previousY = y;
    }
    return previousY;
}

}
